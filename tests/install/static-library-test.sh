#!/usr/bin/env bash
# The library built static with plain CMake (BUILD_SHARED_LIBS=OFF) into BUILD_DIR and
# installed under a prefix there: a client finds it through the CMake package and through
# pkg-config --static, carries the engine in its own binary, and filters with the tables of
# TABLES_DIR.
#
#   tests/install/static-library-test.sh BUILD_DIR TABLES_DIR
set -euo pipefail

mkdir -p "${1:?usage: static-library-test.sh BUILD_DIR TABLES_DIR}"
build_dir=$(cd "$1" && pwd)
tables=$(cd "${2:?usage: static-library-test.sh BUILD_DIR TABLES_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$build_dir/prefix"
client="$source_dir/tests/install/client"

fail() {
    echo "static-library-test: $*" >&2
    exit 1
}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DKARVEX_TESTS=OFF -DKARVEX_TOOLS=OFF -DKARVEX_GST=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" >/dev/null
rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libKarvexRender.a)")
[ -f "$libdir/libKarvexRender.a" ] || fail "no static library is installed"
[ -z "$(find "$prefix" -name 'libKarvexRender.so*')" ] || fail "a shared library is installed"

cmake -S "$client" -B "$build_dir/client-cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build_dir/client-cmake" >/dev/null
PKG_CONFIG_PATH="$libdir/pkgconfig" g++ -std=c++17 -O2 -o "$build_dir/client-pkg-config" \
    "$client/InstallClient.cpp" $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --static \
    --cflags --libs karvex-render)
for binary in "$build_dir/client-cmake/install-client" "$build_dir/client-pkg-config"; do
    ! readelf -d "$binary" | grep 'libKarvexRender' >/dev/null || fail "$binary needs a shared library"
    MESA_SHADER_CACHE_DIR="$build_dir/mesa-shader-cache" "$binary" "$tables" ||
        fail "$binary failed"
done
echo "static-library-test: the static library's CMake package and pkg-config file work"
