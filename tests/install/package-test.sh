#!/usr/bin/env bash
# The Debian packages that `make package` wrote into BUILD_DIR, checked as a distribution
# checks a library's packages:
# - each package holds its files in their Debian places (libraries, CMake and pkg-config files
#   under the multiarch folder), with the fields of its kind (Multi-Arch, section, shlibs and
#   the ldconfig trigger, dependencies) and no maintainer script;
# - they were built without -Werror, and lintian reports no error and no warning on any
#   package;
# - no ELF file links the Android log library, every ELF file's RUNPATH is empty or
#   $ORIGIN-relative, the library has none, and no file (control files and compressed files
#   included) names the source or the build folder;
# - each debug-symbol package holds the debug file of every binary of its package;
# - the pkg-config file and the CMake package name no library folder and no dependent
#   library.
# Then, as root, package-root-test.sh installs, upgrades, uses and removes them in a clean
# Debian root.
#
#   tests/install/package-test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work="$build_dir/package-test"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib="usr/lib/$multiarch"
packages=(libkarvexrender1 libkarvexrender-dev karvex-render-tools)
debug_packages=(libkarvexrender1-dbgsym karvex-render-tools-dbgsym)
if [ -f "$build_dir/libgstkarvex.so" ]; then
    packages+=(gstreamer1.0-karvex)
    debug_packages+=(gstreamer1.0-karvex-dbgsym)
fi
if [ -f "$build_dir/jni/libkarvexrender_jni.so" ]; then
    packages+=(libkarvexrender-java)
    debug_packages+=(libkarvexrender-java-dbgsym)
fi

shopt -s nullglob
deb_of() {
    local files=("$build_dir/$1"_*.deb "$build_dir/$1"_*.ddeb)
    [ ${#files[@]} -eq 1 ] || fail "expected one package $1 in $build_dir, found ${#files[@]}"
    echo "${files[0]}"
}
field() {
    dpkg-deb -f "$(deb_of "$1")" "$2"
}
version=$(field libkarvexrender1 Version)
release=$(sed -n 's/^project(KarvexRender VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ $version =~ ^${release//./\\.}-[0-9]+$ ]] ||
    fail "the version $version is not <release $release>-<build number>"
echo "package-test: packages $version"

werror=$(grep -rlF --include=flags.make -e -Werror "$build_dir" || true)
[ -z "$werror" ] || fail "the packages were built with -Werror: $werror"

rm -rf "$work"
mkdir -p "$work"
all_files=()
for package in "${packages[@]}" "${debug_packages[@]}"; do
    deb=$(deb_of "$package")
    all_files+=("$deb")
    mkdir -p "$work/data" "$work/control"
    dpkg-deb -x "$deb" "$work/data/$package"
    dpkg-deb -e "$deb" "$work/control/$package"
    [ "$(field "$package" Version)" = "$version" ] || fail "$package is not version $version"
    maintainer=$(field "$package" Maintainer)
    [[ $maintainer =~ ^[^@]+\ \<[^@]+@[^@]+\>$ && $maintainer != *@localhost* ]] ||
        fail "$package has the maintainer \"$maintainer\""
    for script in preinst postinst prerm postrm config; do
        [ ! -e "$work/control/$package/$script" ] || fail "$package has a $script script"
    done
done

# Files: each package's own, and nothing in /usr/lib outside the multiarch folder but the
# debug files.
expect_files() {
    local package=$1 file
    shift
    for file in "$@" usr/share/doc/$package/copyright usr/share/doc/$package/changelog.Debian.gz; do
        [ -e "$work/data/$package/$file" ] || [ -L "$work/data/$package/$file" ] ||
            fail "$package holds no $file"
    done
}
expect_files libkarvexrender1 "$lib/libKarvexRender.so.1" "$lib/libKarvexRender.so.$release"
expect_files libkarvexrender-dev usr/include/KarvexRender.h "$lib/libKarvexRender.so" \
    "$lib/cmake/KarvexRender/KarvexRenderConfig.cmake" \
    "$lib/cmake/KarvexRender/KarvexRenderConfigVersion.cmake" \
    "$lib/cmake/KarvexRender/KarvexRenderTargets.cmake" "$lib/pkgconfig/karvex-render.pc"
expect_files karvex-render-tools usr/bin/karvex-filter usr/bin/karvex-lut \
    usr/share/man/man1/karvex-filter.1.gz usr/share/man/man1/karvex-lut.1.gz \
    usr/share/karvex-render/luts/mono.cube.rgb.bin usr/share/karvex-render/luts/warm.cube.rgb.bin \
    usr/share/karvex-render/samples/coffee.png usr/share/karvex-render/samples/README.md
if [ -d "$work/data/gstreamer1.0-karvex" ]; then
    expect_files gstreamer1.0-karvex "$lib/gstreamer-1.0/libgstkarvex.so"
fi
if [ -d "$work/data/libkarvexrender-java" ]; then
    expect_files libkarvexrender-java usr/share/java/karvex-render.jar \
        "usr/share/java/karvex-render-$release.jar" "$lib/jni/libkarvexrender_jni.so"
fi
misplaced=$(cd "$work/data" && find . \( -type f -o -type l \) -path './*/usr/lib/*' \
    ! -path "./*/$lib/*" ! -path './*/usr/lib/debug/*')
[ -z "$misplaced" ] || fail "files outside the multiarch folder: $misplaced"
others=$(cd "$work/data/libkarvexrender1" && find . \( -type f -o -type l \) \
    ! -path "./$lib/libKarvexRender.so.*" ! -path './usr/share/doc/libkarvexrender1/*')
[ -z "$others" ] || fail "libkarvexrender1 holds more than the library: $others"

# Fields.
expect_field() {
    local package=$1 name=$2 pattern=$3 value
    value=$(field "$package" "$name")
    [[ $value =~ $pattern ]] || fail "$package: $name \"$value\" does not match $pattern"
}
expect_field libkarvexrender1 Multi-Arch '^same$'
expect_field libkarvexrender1 Section '^libs$'
expect_field libkarvexrender1 Recommends 'libgl1-mesa-dri'
expect_field libkarvexrender1 Depends '(^|, )libegl1(,|$| )'
expect_field libkarvexrender1 Depends '(^|, )libgles2(,|$| )'
expect_field libkarvexrender-dev Multi-Arch '^same$'
expect_field libkarvexrender-dev Section '^libdevel$'
for dependency in "libkarvexrender1 \\(= ${version//./\\.}\\)" libegl-dev libgles-dev zlib1g-dev; do
    expect_field libkarvexrender-dev Depends "(^|, )$dependency(,|\$| )"
done
expect_field karvex-render-tools Multi-Arch '^foreign$'
expect_field karvex-render-tools Section '^graphics$'
expect_field karvex-render-tools Depends "(^|, )libkarvexrender1 \\(>= ${release//./\\.}\\)"
if [ -d "$work/data/gstreamer1.0-karvex" ]; then
    expect_field gstreamer1.0-karvex Multi-Arch '^same$'
    expect_field gstreamer1.0-karvex Section '^video$'
    dependencies=("libkarvexrender1 \\(>= ${release//./\\.}\\)" libgstreamer1.0-0
        libgstreamer-plugins-base1.0-0 libglib2.0-0)
    # glkarvexfilter, built where GStreamer's GL library was found, brings its library.
    if readelf -d "$build_dir/libgstkarvex.so" | grep -q 'libgstgl-1\.0'; then
        dependencies+=(libgstreamer-gl1.0-0)
    fi
    for dependency in "${dependencies[@]}"; do
        expect_field gstreamer1.0-karvex Depends "(^|, )$dependency(,|\$| )"
    done
fi
if [ -d "$work/data/libkarvexrender-java" ]; then
    expect_field libkarvexrender-java Section '^java$'
    expect_field libkarvexrender-java Multi-Arch '^no$'
    expect_field libkarvexrender-java Depends "(^|, )libkarvexrender1 \\(>= ${release//./\\.}\\)"
    [ "$(readlink "$work/data/libkarvexrender-java/usr/share/java/karvex-render.jar")" = \
        "karvex-render-$release.jar" ] || fail "karvex-render.jar is no link to the release's jar"
fi
for package in "${packages[@]}"; do
    description=$(field "$package" Description)
    [ "$(wc -l <<<"$description")" -ge 5 ] || fail "$package has no real description"
done
[ "$(cat "$work/control/libkarvexrender1/shlibs")" = \
    "libKarvexRender 1 libkarvexrender1 (>= $release)" ] || fail "libkarvexrender1's shlibs"
grep -qx 'activate-noawait ldconfig' "$work/control/libkarvexrender1/triggers" ||
    fail "libkarvexrender1 does not trigger ldconfig"

# The development files lead to the library alone.
pc="$work/data/libkarvexrender-dev/$lib/pkgconfig/karvex-render.pc"
! grep -E -- '-L|android' "$pc" | grep -v -- '-L${libdir} ' ||
    fail "the pkg-config file names a library folder"
cmake_package="$work/data/libkarvexrender-dev/$lib/cmake/KarvexRender"
! grep -rE 'android|IMPORTED_LINK_(DEPENDENT|INTERFACE)_LIBRARIES|INTERFACE_LINK_LIBRARIES' \
    "$cmake_package" || fail "the CMake package names other libraries"
grep -rh 'IMPORTED_LOCATION' "$cmake_package" | grep -v '"${_IMPORT_PREFIX}/' >/dev/null &&
    fail "the CMake package's library lies outside its prefix"

# ELF files: RUNPATH, and the debug file of each binary.
for package in "${packages[@]}"; do
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
        name=${file#"$work/data/$package/"}
        runpath=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
        if [[ $name == */libKarvexRender.so.* && -n $runpath ]]; then
            fail "$name has a RUNPATH: $runpath"
        fi
        IFS=: read -r -a entries <<<"$runpath"
        for entry in "${entries[@]}"; do
            [[ $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ]] ||
                fail "$name has the RUNPATH entry \"$entry\" ($runpath)"
        done
        [[ $runpath != *: && $runpath != :* && $runpath != *::* ]] ||
            fail "$name has an empty RUNPATH entry ($runpath)"
        ! readelf -d "$file" | grep -F 'Shared library: [liblog.so' >/dev/null ||
            fail "$name links the Android log library"
        id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
        debug="$work/data/$package-dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
        [ -n "$id" ] && [ -f "$debug" ] || fail "no debug file for $name (build ID \"$id\")"
        ! readelf -S "$file" | grep '\.debug_info' >/dev/null || fail "$name is not stripped"
    done < <(find "$work/data/$package" -type f -print0)
done

# No build path, in the files as they lie and in the compressed ones.
for folder in "$source_dir" "$build_dir" "$(realpath "$source_dir")" "$(realpath "$build_dir")"; do
    found=$(grep -rlaF "$folder" "$work/data" "$work/control" || true)
    [ -z "$found" ] || fail "files that name $folder: $found"
    while IFS= read -r -d '' file; do
        ! zcat "$file" | grep -aF "$folder" >/dev/null || fail "$file names $folder"
    done < <(find "$work/data" -name '*.gz' -print0)
done

# lintian: no error and no warning (information and pedantic notes are shown).
lintian --fail-on error,warning --display-info --pedantic "${all_files[@]}" ||
    fail "lintian reports errors or warnings"
echo "package-test: lintian reports no error and no warning"

if [ "$(id -u)" -ne 0 ]; then
    echo "package-test: not root, so the packages are checked but not installed"
    exit 0
fi
bash "$source_dir/tests/install/package-root-test.sh" "$build_dir" "$version"
echo "package-test: passed"
