# Karvex Render: `make test` installs what is missing, builds and runs the whole suite (also
# under AddressSanitizer and UndefinedBehaviorSanitizer); `make demo` runs the filter tool.
# `make install PREFIX=...` installs the build; `make package` writes the Debian packages into
# build-package/ and `make package-test` checks them (as root it installs, upgrades, uses and
# removes them in a clean Debian root) and the static library's CMake package.
# `make test-drivers` runs the native suite on zink over lavapipe and on softpipe as well.

# Every folder a target builds in; `make clean` removes them all, and the demo's pictures.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
PACKAGE_DIR ?= build-package
STATIC_DIR ?= build-static
ARM32_DIR ?= build-arm32
FUZZ_DIR ?= build-fuzz
DEMO_DIR ?= out
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DKARVEX_WERROR=ON
PREFIX ?= /usr/local

.PHONY: all deps configure build test test-native test-asan test-drivers demo bench install \
        package package-test clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: test-native test-asan

test-native: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The native suite again on two more OpenGL ES implementations: zink over lavapipe (Mesa's GL
# on Vulkan) and softpipe; the slow guard-page tests stay on llvmpipe, where test-native runs.
test-drivers: build
	bash scripts/test-drivers.sh $(BUILD_DIR) $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVEX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

demo: build
	$(BUILD_DIR)/karvex-filter --demo $(DEMO_DIR)

# Google Benchmark timings of both roads, then the packed road side by side with ffmpeg's lut3d.
bench: build
	$(BUILD_DIR)/karvex-bench $(BENCH_ARGS)
	bash tools/bench/compare-lut3d.sh $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The packages are built as a distribution builds them: plain CMake with the prefix /usr, debug
# information for the debug-symbol packages, no -Werror and no tests, in a folder of their own.
package: deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	    -DKARVEX_TESTS=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cmake --build $(PACKAGE_DIR) --target package

package-test: package
	bash tests/install/package-test.sh $(PACKAGE_DIR)
	bash tests/install/static-library-test.sh $(STATIC_DIR) $(PACKAGE_DIR)/luts

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(PACKAGE_DIR) $(STATIC_DIR) $(ARM32_DIR) \
	    $(FUZZ_DIR) $(DEMO_DIR)

# 32-bit ARM (armhf): `make build-arm32` installs the cross compiler, the emulator and the armhf
# libraries and cross-builds the library, its tools and its tests; `make test-arm32` runs the
# tests through the user-mode emulator.
ARM32_TOOLCHAIN ?= $(CURDIR)/cmake/toolchain-arm-linux-gnueabihf.cmake

.PHONY: build-arm32 test-arm32

build-arm32:
	bash scripts/install-deps-arm32.sh
	cmake -S . -B $(ARM32_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(ARM32_TOOLCHAIN) $(CMAKE_FLAGS)
	cmake --build $(ARM32_DIR) -j $(JOBS)

test-arm32: build-arm32
	ctest --test-dir $(ARM32_DIR) --output-on-failure -j $(JOBS)

# Fuzzing (clang and libFuzzer, in a configuration of its own): `make fuzz` runs the fuzz target
# of every reader of outside data for a fixed number of executions, `make fuzz-smoke` for a few
# seconds each; any finding fails. Findings land in $(FUZZ_DIR)/fuzz/artifacts.

.PHONY: fuzz-build fuzz fuzz-smoke

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKARVEX_FUZZ=ON -DKARVEX_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target karvex-fuzzers

fuzz: fuzz-build
	bash fuzz/run-fuzzers.sh $(FUZZ_DIR) full

fuzz-smoke: fuzz-build
	bash fuzz/run-fuzzers.sh $(FUZZ_DIR) smoke

# Robustness: `make soak` runs the engine's lifecycle cycles of the robust suite 1000 times
# (SOAK_CYCLES) on the native build; `make test-tsan` builds the robust suite with
# ThreadSanitizer and runs its thread test, with Mesa's own internals suppressed
# (tests/tsan.supp). The ordinary suite runs a few cycles only.
SOAK_CYCLES ?= 1000

.PHONY: soak test-tsan

soak: build
	KARVEX_SOAK_CYCLES=$(SOAK_CYCLES) MESA_SHADER_CACHE_DIR=$(abspath $(BUILD_DIR))/mesa-shader-cache \
	    $(BUILD_DIR)/tests/karvex-tests-robust --gtest_filter='LifecycleSoakTest.*'

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVEX_TSAN=ON \
	    -DKARVEX_TOOLS=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target karvex-tests-robust
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp" \
	    MESA_SHADER_CACHE_DIR=$(abspath $(TSAN_DIR))/mesa-shader-cache \
	    $(TSAN_DIR)/tests/karvex-tests-robust --gtest_filter='ThreadsTest.*'
