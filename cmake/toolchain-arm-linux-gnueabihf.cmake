# Cross build for 32-bit ARM Linux with hard-float calling convention (Debian's armhf), with
# Debian's cross compiler and the armhf libraries installed next to the host's through
# multiarch (scripts/install-deps-arm32.sh installs both).
#
#   cmake -S . -B build-arm32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
#
# Built programs run on the build machine through the user-mode emulator: CMake puts
# CMAKE_CROSSCOMPILING_EMULATOR in front of the build's own generators and of every test.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KARVEX_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KARVEX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KARVEX_CROSS_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${KARVEX_CROSS_TRIPLE}-gcc)

# Multiarch: the target's libraries live in /usr/lib/<triple> (and the Android log library in
# its "android" subfolder), the headers in /usr/include and /usr/include/<triple>. There is no
# separate sysroot; naming the library architecture keeps every find_library() and
# find_package() on the armhf folders and away from the host's.
set(CMAKE_LIBRARY_ARCHITECTURE ${KARVEX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KARVEX_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The emulator runs through scripts/run-arm32.sh, which picks the armhf loader and libraries
# and lets programs that re-execute themselves (death tests) come back through the emulator.
find_program(KARVEX_QEMU_ARM qemu-arm-static REQUIRED)
get_filename_component(KARVEX_ARM32_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/run-arm32.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KARVEX_ARM32_RUN})
