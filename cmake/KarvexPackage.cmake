# `make package`: Debian packages laid out as Debian lays out a library, one per install
# component (KarvexInstall.cmake):
#
#   libkarvexrender1      runtime     the shared library
#   libkarvexrender-dev   dev         header, .so link, CMake package, pkg-config file
#   karvex-render-tools   tools       karvex-filter, karvex-lut, their manual pages, the sample
#                                     tables and the demo photo
#   gstreamer1.0-karvex   gstreamer   the GStreamer plugin
#   libkarvexrender-java  java        the Java binding: its jar and its JNI library
#
# and <package>-dbgsym, the debug symbols of each package that holds binaries (from a build
# with debug information, RelWithDebInfo). Each package carries the copyright file and the
# changelog in /usr/share/doc/<package>/. Its version is <release>-<build number>. A new
# package is one more install component and one karvex_debian_package() call below.
#
# CPack writes no Multi-Arch field and calls ldconfig from maintainer scripts where a trigger
# does it: DebianFinish.cmake mends both once CPack has written the packages.

set(KARVEX_DEBIAN_VERSION ${PROJECT_VERSION}-${KARVEX_BUILD_NUMBER})
set(KARVEX_MAINTAINER
    "${KARVEX_CONTACT}")
set(KARVEX_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)
set(KARVEX_DEBIAN_BUILD_DIR ${CMAKE_BINARY_DIR}/debian)
set(KARVEX_RUNTIME_PACKAGE libkarvexrender${PROJECT_VERSION_MAJOR})
# What every package says of the engine, after its own first paragraph.
set(KARVEX_DEBIAN_ABOUT
    "Karvex Render filters camera frames in place on the GPU with OpenGL ES:
YUV 4:2:0 frames (NV21, NV12, YV12) of any row stride, in one buffer or two.
It applies 3D colour lookup tables with vignette, film-grain and overlay
presets in one pass over the packed YUV bytes, effect filters (bloom,
chromatic aberration, glitch blocks) as a chain of passes, and animated
sprites whose seeds let a capture frame show the picture of a preview frame.")

# The changelog, compressed without name or time stamp so that every architecture's copy is
# the same file (Multi-Arch: same).
configure_file(${KARVEX_DEBIAN_DIR}/changelog.in ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian
               @ONLY)
add_custom_command(
    OUTPUT ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian.gz
    COMMAND ${KARVEX_GZIP} -9nkf ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian
    DEPENDS ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian
    VERBATIM)
add_custom_target(karvex-debian-changelog ALL
                  DEPENDS ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian.gz)

#   karvex_debian_package(<component> NAME <package> SECTION <section>
#                         [MULTI_ARCH same|foreign] SUMMARY <line> DESCRIPTION <text>
#                         [DEPENDS <relation>...] [RECOMMENDS <relation>...]
#                         [CONTROL_EXTRA <file>...])
#
# makes the install component <component> the Debian package <package>: DESCRIPTION is its
# first paragraph (the engine's own follows), DEPENDS come before what dpkg-shlibdeps finds,
# CONTROL_EXTRA files join its control files. The package's documents are installed with it.
set(KARVEX_DEBIAN_COMPONENTS)
set(KARVEX_DEBIAN_MULTI_ARCH)
macro(karvex_debian_package component)
    cmake_parse_arguments(package "" "NAME;SECTION;MULTI_ARCH;SUMMARY;DESCRIPTION"
                          "DEPENDS;RECOMMENDS;CONTROL_EXTRA" ${ARGN})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package_NAME})
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${package_SECTION})
    set(CPACK_DEBIAN_${upper}_DESCRIPTION
        "${package_SUMMARY}\n${package_DESCRIPTION}\n\n${KARVEX_DEBIAN_ABOUT}")
    list(JOIN package_DEPENDS ", " CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS)
    list(JOIN package_RECOMMENDS ", " CPACK_DEBIAN_${upper}_PACKAGE_RECOMMENDS)
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${package_CONTROL_EXTRA})
    if(package_MULTI_ARCH)
        list(APPEND KARVEX_DEBIAN_MULTI_ARCH ${package_NAME}=${package_MULTI_ARCH})
    endif()
    install(FILES ${KARVEX_DEBIAN_DIR}/copyright ${KARVEX_DEBIAN_BUILD_DIR}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_NAME} COMPONENT ${component})
    list(APPEND KARVEX_DEBIAN_COMPONENTS ${component})
endmacro()

# The library's shlibs file (clients depend on this release or later) and its trigger, which
# has libc-bin's ldconfig refresh the cache once per dpkg run.
file(CONFIGURE OUTPUT ${KARVEX_DEBIAN_BUILD_DIR}/runtime/shlibs CONTENT
     "libKarvexRender ${PROJECT_VERSION_MAJOR} ${KARVEX_RUNTIME_PACKAGE} (>= ${PROJECT_VERSION})\n")
file(CONFIGURE OUTPUT ${KARVEX_DEBIAN_BUILD_DIR}/runtime/triggers CONTENT
     "activate-noawait ldconfig\n")
set(KARVEX_RUNTIME_DEPENDENCY "${KARVEX_RUNTIME_PACKAGE} (>= ${PROJECT_VERSION})")

if(NOT KARVEX_STATIC)
    karvex_debian_package(runtime
        NAME ${KARVEX_RUNTIME_PACKAGE} SECTION libs MULTI_ARCH same
        SUMMARY "real-time camera filter engine for YUV 4:2:0 frames"
        DESCRIPTION "This package contains the shared library. It renders through EGL and
OpenGL ES 3.0 and needs a driver for them: Mesa's (libgl1-mesa-dri) renders on
any machine, on the CPU where there is no GPU."
        RECOMMENDS libgl1-mesa-dri
        CONTROL_EXTRA ${KARVEX_DEBIAN_BUILD_DIR}/runtime/shlibs
                      ${KARVEX_DEBIAN_BUILD_DIR}/runtime/triggers)
    set(KARVEX_DEV_DEPENDS "${KARVEX_RUNTIME_PACKAGE} (= ${KARVEX_DEBIAN_VERSION})")
else()
    set(KARVEX_RUNTIME_DEPENDENCY)
    set(KARVEX_DEV_DEPENDS)
endif()
# The pkg-config file requires egl, glesv2 and zlib.
karvex_debian_package(dev
    NAME libkarvexrender-dev SECTION libdevel MULTI_ARCH same
    SUMMARY "real-time camera filter engine for YUV 4:2:0 frames - development files"
    DESCRIPTION "This package contains what a program needs to build with the library: the
header KarvexRender.h, the CMake package (find_package(KarvexRender), target
KarvexRender::KarvexRender) and the pkg-config file karvex-render.pc."
    DEPENDS ${KARVEX_DEV_DEPENDS} libegl-dev libgles-dev zlib1g-dev)
if(TARGET karvex-filter)
    karvex_debian_package(tools
        NAME karvex-render-tools SECTION graphics MULTI_ARCH foreign
        SUMMARY "command-line tools of the Karvex Render camera filter engine"
        DESCRIPTION "karvex-filter filters photos (PNG, JPEG), raw YUV frames and YUV4MPEG2 streams
with the engine, and writes a demo gallery of every look and effect
(karvex-filter --demo). karvex-lut converts .cube tables and HaldCLUT images
into the engine's table files. The package also contains the sample lookup
tables and the demo photo."
        DEPENDS ${KARVEX_RUNTIME_DEPENDENCY})
endif()
if(TARGET gstkarvex)
    karvex_debian_package(gstreamer
        NAME gstreamer1.0-karvex SECTION video MULTI_ARCH same
        SUMMARY "GStreamer plugin of the Karvex Render camera filter engine"
        DESCRIPTION "The element karvexfilter filters NV12, NV21, YV12 and I420 video in place with
the engine, with every filter, effect and seed of the library as a property.
By default it reads the sample tables of karvex-render-tools."
        DEPENDS ${KARVEX_RUNTIME_DEPENDENCY}
        RECOMMENDS karvex-render-tools)
endif()

# No Multi-Arch field: each architecture's package builds its jar anew, with its own time
# stamps, so the packages of two architectures could not share /usr/share/java.
if(TARGET karvex_java)
    karvex_debian_package(java
        NAME libkarvexrender-java SECTION java
        SUMMARY "Java binding of the Karvex Render camera filter engine"
        DESCRIPTION "The package org.karvex.render (/usr/share/java/karvex-render.jar) filters
frames held in direct ByteBuffers in place: one buffer, Y and chroma buffers,
or three planes with strides of their own, as camera images give them. Its
JNI library lies in the JVM's JNI folder of the architecture and reaches the
engine through its public interface."
        DEPENDS ${KARVEX_RUNTIME_DEPENDENCY})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KARVEX_DEBIAN_COMPONENTS})
set(CPACK_PACKAGE_NAME karvex-render)
set(CPACK_PACKAGE_VENDOR "Karvex Render")
set(CPACK_PACKAGE_CONTACT ${KARVEX_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KARVEX_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SOURCE karvex-render)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools and the plugin link the library of the runtime package, which is not installed
# where the packages are made: dpkg-shlibdeps finds it in the build, and the dependency on it
# is written out above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_KARVEX_DEBIAN_MULTI_ARCH ${KARVEX_DEBIAN_MULTI_ARCH})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianFinish.cmake)
include(CPack)
