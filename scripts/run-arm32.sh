#!/bin/sh
# Runs an armhf program on this machine through the user-mode emulator:
#   run-arm32.sh PROGRAM [ARGUMENTS...]
# The emulator uses the armhf loader and C library of the multiarch folders (libc6:armhf), the
# ones every armhf library there was built against; the cross toolchain's copies under
# /usr/arm-linux-gnueabihf come from another build of the C library, and pairing that loader
# with the multiarch C library crashes Mesa's driver, so the library prefix is the root.
#
# The program sees this script as its argv[0]. A program that runs itself again through
# argv[0] (GoogleTest's death tests re-execute the test binary) so comes back here and through
# the emulator: the machine has no binfmt registration, and the kernel alone cannot start ARM
# code. The program's path travels to those runs in the environment.
set -e
if [ -n "${KARVEX_ARM32_PROGRAM:-}" ]; then
    program=$KARVEX_ARM32_PROGRAM
else
    program=$1
    shift
    KARVEX_ARM32_PROGRAM=$program
    export KARVEX_ARM32_PROGRAM
fi
exec qemu-arm-static -L / -0 "$0" "$program" "$@"
