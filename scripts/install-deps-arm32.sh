#!/usr/bin/env bash
# Installs what the 32-bit ARM (armhf) cross build and its emulated test run need: the cross
# compiler, the user-mode emulator, and the armhf builds of the engine's libraries next to
# the host's. Does nothing when everything is already installed.
set -euo pipefail

arch=armhf
host_packages=(
    cmake make pkg-config g++-arm-linux-gnueabihf qemu-user-static
    rapidjson-dev libgtest-dev
)
target_packages=(
    libc6 libstdc++6
    libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
    zlib1g-dev libpng-dev libjpeg62-turbo-dev
)
# Optional: the benchmark is built only when its armhf library is there.
optional_target_packages=(libbenchmark-dev)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${host_packages[@]}"; do
    installed "$p" || missing+=("$p")
done
for p in "${target_packages[@]}" "${optional_target_packages[@]}"; do
    installed "$p:$arch" || missing+=("$p:$arch")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "adding the $arch architecture"
    $sudo dpkg --add-architecture "$arch"
fi
$sudo apt-get update -qq

required=()
optional=()
for p in "${missing[@]}"; do
    if [[ " ${optional_target_packages[*]/%/:$arch} " == *" $p "* ]]; then
        optional+=("$p")
    else
        required+=("$p")
    fi
done

apt_install=($sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends)
if [ ${#required[@]} -gt 0 ]; then
    echo "installing: ${required[*]}"
    "${apt_install[@]}" "${required[@]}"
fi
for p in "${optional[@]}"; do
    if apt-cache show "$p" >/dev/null 2>&1; then
        echo "installing: $p"
        "${apt_install[@]}" "$p" ||
            echo "could not install $p; the cross build skips what needs it"
    else
        echo "$p is not available; the cross build skips what needs it"
    fi
done
