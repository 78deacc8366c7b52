#!/usr/bin/env bash
# The packages of BUILD_DIR (version VERSION) as a new user meets them, in a clean Debian root of
# the machine's own release made with `debootstrap --variant=minbase` (kept in
# BUILD_DIR/package-root between runs, with the packages apt downloads into it; each run
# works on a fresh copy):
# - libkarvexrender1 alone brings the GL driver it recommends, and no compiler headers; the
#   ldconfig trigger puts the library into the linker cache;
# - the packages of the build before this one (this build folder with the build number one
#   lower, restored afterwards) are installed, then upgraded with apt-get to these;
# - as a new user, a CMake client and a pkg-config client are built and run (neither has a
#   RUNPATH), both tools run (karvex-filter --demo included), a GStreamer pipeline runs
#   through the plugin in the system's plugin folder on its default tables, and the Java
#   binding's JNI library finds the libraries it needs;
# - remove, then purge, leave no file, no dpkg record and no linker cache entry behind.
# The root's mounts live in a mount namespace of their own and vanish with it.
#
#   tests/install/package-root-test.sh BUILD_DIR VERSION        (as root)
set -euo pipefail

inside=
if [ "${1:-}" = --inside ]; then
    inside=1
    shift
fi
build_dir=$(cd "${1:?usage: package-root-test.sh BUILD_DIR VERSION}" && pwd)
version=${2:?usage: package-root-test.sh BUILD_DIR VERSION}
release=${version%-*}
build=${version##*-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cache="$build_dir/package-root"
pristine="$cache/minbase"
archives="$cache/archives"
work="$build_dir/package-test"
root="$work/root"
previous_dir="$work/previous"

say() {
    echo "package-root-test: $*"
}
fail() {
    echo "package-root-test: $*" >&2
    exit 1
}

# Outside the namespace: the earlier build's packages, then the namespace, then the root's
# removal once no mount is left in it.
if [ -z "$inside" ]; then
    [ "$build" -gt 0 ] || fail "build number 0 has no earlier build to upgrade from"
    restore() {
        cmake -DKARVEX_BUILD_NUMBER="$build" "$build_dir" >/dev/null
        cmake --build "$build_dir" -j "$(nproc)" >/dev/null
    }
    trap restore EXIT
    say "the packages of build $((build - 1))"
    rm -rf "$previous_dir"
    cmake -DKARVEX_BUILD_NUMBER=$((build - 1)) "$build_dir" >/dev/null
    cmake --build "$build_dir" -j "$(nproc)" >/dev/null
    cpack --config "$build_dir/CPackConfig.cmake" -B "$previous_dir" >"$work/previous.log" 2>&1 ||
        fail "cpack failed for the earlier build: $(tail -20 "$work/previous.log")"
    restore
    trap - EXIT

    status=0
    unshare --mount --propagation private -- bash "$0" --inside "$build_dir" "$version" || status=$?
    if [ -d "$root" ]; then
        ! findmnt -rn -o TARGET | grep -F "$root" >/dev/null || fail "mounts are left under $root"
        rm -rf --one-file-system "$root"
    fi
    exit $status
fi

previous_version="$release-$((build - 1))"
arch=$(dpkg --print-architecture)
packages=(libkarvexrender1 libkarvexrender-dev karvex-render-tools)
debug_packages=(libkarvexrender1-dbgsym karvex-render-tools-dbgsym)
gst=
if [ -f "$build_dir/gstreamer1.0-karvex_${version}_$arch.deb" ]; then
    gst=1
    packages+=(gstreamer1.0-karvex)
    debug_packages+=(gstreamer1.0-karvex-dbgsym)
fi
java=
if [ -f "$build_dir/libkarvexrender-java_${version}_$arch.deb" ]; then
    java=1
    packages+=(libkarvexrender-java)
    debug_packages+=(libkarvexrender-java-dbgsym)
fi
started=$SECONDS
elapsed() {
    echo "$((SECONDS - started)) s"
}

# The clean root of the machine's release, from the mirror the machine's apt uses.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ ! -e "$pristine/.complete" ]; then
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Release: $suite" \
        'Identifier: Packages' | sed -n 1p)
    [ -n "$mirror" ] || fail "apt knows no mirror of $suite"
    say "debootstrap --variant=minbase $suite from $mirror"
    mkdir -p "$cache"
    # One more try rides out a mirror's passing failure.
    for attempt in 1 2; do
        rm -rf --one-file-system "$pristine"
        if debootstrap --variant=minbase "$suite" "$pristine" "$mirror" \
            >"$cache/debootstrap.log" 2>&1; then
            break
        fi
        [ "$attempt" -lt 2 ] || fail "debootstrap failed: $(tail -20 "$cache/debootstrap.log")"
    done
    touch "$pristine/.complete"
    say "clean root made in $(elapsed)"
fi
rm -rf --one-file-system "$root"
cp -a "$pristine" "$root"
rm "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
cp /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list "$root/etc/apt/sources.list.d/" \
    2>/dev/null || true
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$root/etc/apt/sources.list"
mount -t proc proc "$root/proc"
mkdir -p "$archives/partial"
mount --bind "$archives" "$root/var/cache/apt/archives"
mkdir -p "$root/tmp/packages/new" "$root/tmp/packages/previous"
for package in "${packages[@]}"; do
    cp "$build_dir/${package}_${version}_$arch.deb" "$root/tmp/packages/new/"
    cp "$previous_dir/${package}_${previous_version}_$arch.deb" "$root/tmp/packages/previous/"
done
for package in "${debug_packages[@]}"; do
    cp "$build_dir/${package}_${version}_$arch.ddeb" "$root/tmp/packages/new/"
done

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
apt_get() {
    local log="$work/apt.log"
    echo "apt-get $*" >>"$log"
    in_root apt-get -y -q -o Dpkg::Use-Pty=0 -o APT::Keep-Downloaded-Packages=true \
        -o Acquire::Retries=3 "$@" \
        >>"$log" 2>&1 || fail "apt-get $* failed: $(tail -30 "$log")"
}
installed() {
    in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | sed -n 's/^ii *//p' | sort
}
version_of() {
    in_root dpkg-query -W -f '${Version}' "$1"
}
in_cache() {
    in_root ldconfig -p | grep -F "libKarvexRender.so.1 " >/dev/null
}
rm -f "$work/apt.log"
apt_get update

# The library alone, with what it recommends, as apt installs it by default.
before=$(installed)
apt_get install "/tmp/packages/new/libkarvexrender1_${version}_$arch.deb"
brought=$(comm -13 <(echo "$before") <(installed))
size=$(in_root dpkg-query -W -f '${Installed-Size}\n' $brought | awk '{ s += $1 } END { print int(s / 1024) }')
say "libkarvexrender1 alone brings $(wc -l <<<"$brought") packages, $size MB installed"
grep -qx libgl1-mesa-dri <<<"$brought" || fail "libkarvexrender1 brings no GL driver"
compilers=$(grep -E -- '-dev$|^(gcc|g\+\+|cpp|clang)(-[0-9.]+)?$|^binutils' <<<"$brought" || true)
[ -z "$compilers" ] || fail "libkarvexrender1 brings compilers or headers: $compilers"
headers=$(find "$root/usr/include" -type f 2>/dev/null | sed -n 1,5p || true)
[ -z "$headers" ] || fail "libkarvexrender1 brings headers: $headers"
in_cache || fail "the trigger did not put the library into the linker cache"
apt_get purge libkarvexrender1
! in_cache || fail "the library is still in the linker cache after its purge"
say "library alone checked ($(elapsed))"

# The earlier build with what a user builds and runs with, then the upgrade to this one.
previous_debs=()
new_debs=()
for package in "${packages[@]}"; do
    previous_debs+=("/tmp/packages/previous/${package}_${previous_version}_$arch.deb")
    new_debs+=("/tmp/packages/new/${package}_${version}_$arch.deb")
done
apt_get install "${previous_debs[@]}" g++ make cmake pkg-config \
    gstreamer1.0-tools gstreamer1.0-plugins-base
for package in "${packages[@]}"; do
    [ "$(version_of "$package")" = "$previous_version" ] ||
        fail "$package $previous_version is not installed"
done
in_root karvex-filter --version |
    grep -x "karvex-filter, Karvex Render ${release}_b$((build - 1))" >/dev/null ||
    fail "the earlier build's karvex-filter does not report build $((build - 1))"
apt_get install "${new_debs[@]}"
for package in "${packages[@]}"; do
    [ "$(version_of "$package")" = "$version" ] || fail "$package was not upgraded to $version"
done
debug_debs=()
for package in "${debug_packages[@]}"; do
    debug_debs+=("/tmp/packages/new/${package}_${version}_$arch.ddeb")
done
in_root dpkg -i "${debug_debs[@]}" >>"$work/apt.log" 2>&1 ||
    fail "the debug-symbol packages do not install: $(tail -20 "$work/apt.log")"
say "upgraded from $previous_version to $version ($(elapsed))"

# A new user builds clients and runs the tools and a pipeline.
in_root useradd --create-home tester
uid=$(in_root id -u tester)
gid=$(in_root id -g tester)
cp -r "$source_dir/tests/install/client" "$root/home/tester/client"
chown -R "$uid:$gid" "$root/home/tester/client"
as_user() {
    chroot --userspec="$uid:$gid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin \
        HOME=/home/tester LANG=C.UTF-8 /bin/sh -ec "cd; $1" >>"$work/user.log" 2>&1 ||
        fail "as a user: $1: $(tail -30 "$work/user.log")"
}
rm -f "$work/user.log"
tables=/usr/share/karvex-render/luts
as_user "cmake -S client -B cmake-client -DCMAKE_BUILD_TYPE=Release && cmake --build cmake-client &&
    cmake-client/install-client $tables"
as_user "g++ -std=c++17 -O2 -o pkg-config-client client/InstallClient.cpp \
    \$(pkg-config --cflags --libs karvex-render) && ./pkg-config-client $tables"
for client in cmake-client/install-client pkg-config-client; do
    ! in_root readelf -d "/home/tester/$client" | grep -E 'RPATH|RUNPATH' ||
        fail "the client $client has a RUNPATH"
done
as_user "karvex-filter --version | grep -qx 'karvex-filter, Karvex Render ${release}_b$build'"
as_user "karvex-lut --version | grep -qx 'karvex-lut, Karvex Render ${release}_b$build'"
as_user "karvex-filter -i /usr/share/karvex-render/samples/coffee.png -o mono.png \
    --filter mono.cube.rgb.bin && test -s mono.png"
as_user "karvex-filter --demo demo && test -s demo/index.html && test -s demo/before.png"
as_user "printf 'LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n' >tiny.cube &&
    karvex-lut tiny.cube tiny.bin && test -s tiny.bin"
if [ -n "$gst" ]; then
    as_user "gst-inspect-1.0 karvexfilter >inspect.txt &&
        grep -qE '^ +Filename +(/usr)?/lib/(.*/)?gstreamer-1\.0/libgstkarvex\.so\$' inspect.txt &&
        grep -qF 'Default: \"$tables\"' inspect.txt"
    pipeline="videotestsrc num-buffers=3 ! video/x-raw,format=NV12,width=64,height=48 !"
    pipeline+=" karvexfilter filter=warm.cube.rgb.bin ! fakesink"
    as_user "gst-launch-1.0 $pipeline >launch.txt 2>&1 && ! grep -E '^(WARNING|ERROR)' launch.txt"
    # The same plugin file holds glkarvexfilter where it was built with GStreamer's GL library.
    if readelf -d "$build_dir/libgstkarvex.so" | grep -q 'libgstgl-1\.0'; then
        as_user "gst-inspect-1.0 glkarvexfilter >inspect-gl.txt &&
            grep -qE '^ +Filename +(/usr)?/lib/(.*/)?gstreamer-1\.0/libgstkarvex\.so\$' inspect-gl.txt"
    fi
fi
if [ -n "$java" ]; then
    # The root has no JVM; the binding's JNI library finds every library it needs.
    jni=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/jni/libkarvexrender_jni.so
    as_user "ldd $jni >ldd.txt && grep -q 'libKarvexRender.so.1 => /' ldd.txt &&
        ! grep -q 'not found' ldd.txt"
fi
say "clients, tools and pipeline run as a user ($(elapsed))"

# Removal leaves only what other packages own; purging leaves no record.
ours=("${packages[@]}" "${debug_packages[@]}")
files=$(in_root dpkg -L "${ours[@]}" | grep '^/' | grep -vx '/\.' | sort -u)
left() {
    local path
    while IFS= read -r path; do
        if [ -e "$root$path" ] || [ -L "$root$path" ]; then
            in_root dpkg-query -S "$path" >/dev/null 2>&1 || echo "$path"
        fi
    done <<<"$files"
}
apt_get remove "${ours[@]}"
remaining=$(left)
[ -z "$remaining" ] || fail "remove leaves: $remaining"
! in_cache || fail "the library is still in the linker cache after its removal"
# apt knows packages from files only while they are installed: dpkg purges.
in_root dpkg --purge "${ours[@]}" >>"$work/apt.log" 2>&1 || fail "dpkg --purge failed"
remaining=$(left)
[ -z "$remaining" ] || fail "purge leaves: $remaining"
for package in "${ours[@]}"; do
    status=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [ -z "$status" ] || [ "$status" = "un " ] || fail "$package is left as \"$status\""
    records=$(find "$root/var/lib/dpkg/info" -name "$package.*" -o -name "$package:*")
    [ -z "$records" ] || fail "purge leaves dpkg records: $records"
done
say "removed and purged without a trace ($(elapsed))"
