#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Does nothing when every package is already installed.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri mesa-vulkan-drivers
    zlib1g-dev rapidjson-dev
    libgtest-dev libbenchmark-dev
    libpng-dev libjpeg62-turbo-dev
    ffmpeg
    clang libclang-rt-14-dev clang-format
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    gstreamer1.0-libav
    # GStreamer's GL library (its development files come with the base plugins' ones) and GL
    # elements; its GL contexts need a native display, so the GL element's tests run in Xvfb.
    libgstreamer-gl1.0-0 gstreamer1.0-gl xvfb xauth
    default-jdk-headless junit4
    dpkg-dev file
    debootstrap lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
