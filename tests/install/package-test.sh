#!/usr/bin/env bash
# The Debian package that `make package` wrote into BUILD_DIR: its files and its dependencies
# are checked; as root, it is installed with apt-get, a client is built against it through the
# CMake package and through pkg-config, the installed filter tool is run (and, when the build
# made the GStreamer plugin, a pipeline through the plugin in the system's plugin folder), and
# the package is removed again, whatever happened in between. A package that was installed
# before the test is left alone and the test does not install over it.
#
#   tests/install/package-test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package=karvex-render

shopt -s nullglob
debs=("$build_dir"/${package}_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "package-test: expected one ${package}_*.deb in $build_dir, found ${#debs[@]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "package-test: $deb"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

# The plugin is packaged when the build made it.
gst_plugin=
if [ -f "$build_dir/libgstkarvex.so" ]; then
    gst_plugin='usr/lib/(.*/)?gstreamer-1\.0/libgstkarvex\.so'
fi

contents=$(dpkg-deb -c "$deb")
for file in 'usr/lib/(.*/)?libKarvexRender\.so\.1' 'usr/lib/(.*/)?libKarvexRender\.so' \
    'usr/include/KarvexRender\.h' \
    'usr/lib/(.*/)?cmake/KarvexRender/KarvexRenderConfig\.cmake' \
    'usr/lib/(.*/)?cmake/KarvexRender/KarvexRenderConfigVersion\.cmake' \
    'usr/lib/(.*/)?cmake/KarvexRender/KarvexRenderTargets\.cmake' \
    'usr/lib/(.*/)?pkgconfig/karvex-render\.pc' 'usr/bin/karvex-filter' 'usr/bin/karvex-lut' \
    'usr/share/karvex-render/luts/mono\.cube\.rgb\.bin' \
    'usr/share/karvex-render/luts/p4_1\.cube\.rgb\.bin' ${gst_plugin:+"$gst_plugin"}; do
    grep -Eq "\./${file}( -> .*)?\$" <<<"$contents" || fail "the package holds no $file"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "package-test: Depends: $depends"
for dependency in libc6 libegl1 libgles2 zlib1g libpng16-16 libjpeg62-turbo \
    libstdc\\+\\+6 ${gst_plugin:+libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
    libglib2.0-0}; do
    grep -Eq "(^|, )${dependency}( |,|\$)" <<<"$depends" || fail "Depends lacks $dependency"
done

if [ "$(id -u)" -ne 0 ]; then
    echo "package-test: not root, so the package is checked but not installed"
    exit 0
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "package-test: $package is already installed; it is not installed over"
    exit 0
fi

apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y "$@"
}
work="$build_dir/package-test"
remove() {
    apt purge "$package" >/dev/null || echo "package-test: could not remove $package" >&2
    rm -rf "$work"
}
trap remove EXIT
apt install --no-install-recommends "$deb"

rm -rf "$work"
mkdir -p "$work"
export MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache"
tables=/usr/share/karvex-render/luts
for way in find-package pkg-config; do
    option=OFF
    [ "$way" = pkg-config ] && option=ON
    cmake -S "$source_dir/tests/install/client" -B "$work/client-$way" -DCMAKE_BUILD_TYPE=Release \
        -DKARVEX_CLIENT_PKG_CONFIG=$option >/dev/null
    cmake --build "$work/client-$way" >/dev/null
    "$work/client-$way/install-client" "$tables"
done
karvex-filter --version
karvex-filter -i "$source_dir/resources/samples/coffee.png" -o "$work/coffee-mono.png" \
    --filter mono.cube.rgb.bin
[ -s "$work/coffee-mono.png" ] || fail "the installed filter tool wrote no picture"
if [ -n "$gst_plugin" ]; then
    # GStreamer finds the plugin in its own folder (which it may name through the /lib link),
    # and the plugin its default tables.
    export GST_REGISTRY="$work/gst-registry.bin"
    unset GST_PLUGIN_PATH GST_PLUGIN_PATH_1_0
    gst-inspect-1.0 karvexfilter |
        grep -E "^ +Filename +(/usr)?/lib/(.*/)?gstreamer-1\.0/libgstkarvex\.so\$" ||
        fail "gst-inspect-1.0 finds no karvexfilter in the system's plugin folder"
    gst-launch-1.0 videotestsrc num-buffers=3 ! video/x-raw,format=NV12,width=64,height=48 ! \
        karvexfilter filter=warm.cube.rgb.bin ! fakesink >"$work/gst-launch.log" 2>&1 || {
        cat "$work/gst-launch.log"
        fail "the pipeline through the installed plugin failed"
    }
    if grep -E '^(WARNING|ERROR)' "$work/gst-launch.log"; then
        fail "the pipeline through the installed plugin reported a problem"
    fi
fi
echo "package-test: installed, used and removed"
