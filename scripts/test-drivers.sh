#!/usr/bin/env bash
# Runs the native suite of a build on two more OpenGL ES implementations than llvmpipe, where
# `make test` runs it: zink over lavapipe (Mesa's GL on Vulkan) and softpipe. The guard-page
# tests, which take minutes each off llvmpipe, run on llvmpipe only. softpipe, which shades
# on one core, also leaves out what checks no pass: the GStreamer pipelines of hundreds of
# frames, and the agreement of the packed programs and of their grain values on frames of
# folded rows (its pixels are checked against the reference there, the agreement on the other
# layouts). zink leaves out the soak of own-context engines without a display anchor: with its
# display initialised anew in every cycle, zink's resident size wanders by tens of MiB between
# two samples of the same loop, with or without the engine, so no bound per cycle says anything
# there (the anchored soak measures the engine against the same loop without it).
#
# Usage: test-drivers.sh BUILD_DIR [JOBS]
set -euo pipefail

build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}

icd=/usr/share/vulkan/icd.d/lvp_icd.$(uname -m).json
if [ ! -f "$icd" ]; then
    echo "test-drivers: no lavapipe at $icd (package mesa-vulkan-drivers)" >&2
    exit 1
fi

# zink's window-system loader asks for a runtime folder and complains on stderr without one,
# which the tool tests read.
runtime="$build/drivers-runtime"
mkdir -p "$runtime"
chmod 700 "$runtime"

guard_pages='*GuardPageTest.*'
declare -A drivers=(
    [zink]="MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1 VK_ICD_FILENAMES=$icd"
    [softpipe]="GALLIUM_DRIVER=softpipe"
)
declare -A left_out=(
    [zink]="-$guard_pages:LifecycleSoakTest.OwnContextCyclesWithoutAnAnchor"
    [softpipe]="-$guard_pages:*PackedProgramsTest.*/Nv21FoldedRowsCropped:\
*PositionValuesTest.*/Nv21FoldedRowsCropped"
)
declare -A left_out_tests=(
    [softpipe]='^gst-(launch|twice|file|gl-launch)$'
)
failed=()
for driver in zink softpipe; do
    echo "== the suite on $driver"
    start=$SECONDS
    exclude=()
    if [ -n "${left_out_tests[$driver]:-}" ]; then
        exclude=(-E "${left_out_tests[$driver]}")
    fi
    # shellcheck disable=SC2086 # the driver's variables are words of their own
    if ! env ${drivers[$driver]} XDG_RUNTIME_DIR="$runtime" GTEST_FILTER="${left_out[$driver]}" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" "${exclude[@]}"; then
        failed+=("$driver")
    fi
    echo "== $driver: $((SECONDS - start)) s"
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "test-drivers: the suite failed on ${failed[*]}" >&2
    exit 1
fi
