# What `cmake --install` puts under the prefix, by component (one Debian package each, see
# KarvexPackage.cmake). <libdir> is lib/<multiarch> under /usr on Debian, otherwise lib:
#
#   runtime    <libdir>/libKarvexRender.so.<major>.<minor>.<patch> and its SONAME link
#   dev        include/KarvexRender.h, the <libdir>/libKarvexRender.so link (or, with
#              BUILD_SHARED_LIBS=OFF, the static library), <libdir>/cmake/KarvexRender/ (the
#              CMake package: KarvexRender::KarvexRender), <libdir>/pkgconfig/karvex-render.pc
#   tools      bin/karvex-filter, bin/karvex-lut and their manual pages, the sample lookup
#              tables (share/karvex-render/luts/) and the demo photo with its note
#              (share/karvex-render/samples/)
#   gstreamer  the plugin libgstkarvex.so in GStreamer's plugin folder, relative to its prefix
#              (<libdir>/gstreamer-1.0)
#   java       the Java binding (java/): share/java/karvex-render-<version>.jar and its link
#              karvex-render.jar, and <libdir>/jni/libkarvexrender_jni.so, which finds the
#              library one folder up (under /usr, the folder Debian's JVM searches)
#
# Every installed file finds the others relative to its own folder, so the tree works under
# any prefix: a temporary one, /usr/local, and the packages' /usr.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Manual pages and changelogs are compressed as Debian compresses them.
find_program(KARVEX_GZIP gzip REQUIRED)

set(KARVEX_DESCRIPTION "Real-time camera filters for YUV 4:2:0 frames, rendered with OpenGL ES")
set(KARVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KarvexRender)
set(KARVEX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KARVEX_SHARE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/karvex-render)
set(KARVEX_LUT_INSTALL_DIR ${KARVEX_SHARE_INSTALL_DIR}/luts)
set(KARVEX_SAMPLE_INSTALL_DIR ${KARVEX_SHARE_INSTALL_DIR}/samples)

# The library needs only the system's libraries: it carries no RUNPATH.
install(TARGETS KarvexRender EXPORT KarvexRenderTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/include/KarvexRender.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# A static library's client links what the library links: EGL and OpenGL ES by name (the
# platform target) and zlib, which the CMake package finds again.
set(KARVEX_STATIC OFF)
if(KARVEX_LIBRARY_TYPE STREQUAL STATIC)
    set(KARVEX_STATIC ON)
    install(TARGETS karvex_platform EXPORT KarvexRenderTargets)
endif()
install(EXPORT KarvexRenderTargets NAMESPACE KarvexRender:: DESTINATION ${KARVEX_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KarvexRenderConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KarvexRenderConfig.cmake INSTALL_DESTINATION ${KARVEX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KarvexRenderConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KarvexRenderConfig.cmake
              ${CMAKE_BINARY_DIR}/KarvexRenderConfigVersion.cmake
        DESTINATION ${KARVEX_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the folder of the .pc file. The libraries the library
# links itself are private requirements.
file(RELATIVE_PATH KARVEX_PC_TO_PREFIX /${KARVEX_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" KARVEX_PC_TO_PREFIX "${KARVEX_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/karvex-render.pc.in
               ${CMAKE_BINARY_DIR}/karvex-render.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/karvex-render.pc DESTINATION ${KARVEX_PKGCONFIG_DIR}
        COMPONENT dev)

# The binaries that link the library find it through a RUNPATH relative to their own folder,
# the same in the build tree (the library beside them) and installed (in the prefix's library
# folder), so it is set when they are linked: a build-tree RUNPATH that CMake edits at
# installation ends in the empty entries it reserves room with, and the loader takes an empty
# entry for the current directory.
function(karvex_runpath_to_library target to_library)
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN;$ORIGIN/${to_library}")
endfunction()

# The tools find the library in the prefix's library folder through their RUNPATH, and the
# tables and the demo photo installed with them from their own folder.
if(TARGET karvex-filter)
    file(RELATIVE_PATH KARVEX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    file(RELATIVE_PATH KARVEX_BIN_TO_LUTS /${CMAKE_INSTALL_BINDIR} /${KARVEX_LUT_INSTALL_DIR})
    file(RELATIVE_PATH KARVEX_BIN_TO_SAMPLES /${CMAKE_INSTALL_BINDIR}
         /${KARVEX_SAMPLE_INSTALL_DIR})
    if(NOT KARVEX_STATIC)
        karvex_runpath_to_library(karvex-filter ${KARVEX_BIN_TO_LIB})
    endif()
    target_compile_definitions(karvex-filter PRIVATE
        KARVEX_FILTER_INSTALLED_LUT_DIR="${KARVEX_BIN_TO_LUTS}"
        KARVEX_FILTER_INSTALLED_SAMPLE_DIR="${KARVEX_BIN_TO_SAMPLES}")
    install(TARGETS karvex-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/samples/coffee.png
                  ${CMAKE_SOURCE_DIR}/resources/samples/README.md
            DESTINATION ${KARVEX_SAMPLE_INSTALL_DIR} COMPONENT tools)
endif()
if(TARGET karvex-lut)
    install(TARGETS karvex-lut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
if(KARVEX_TOOLS AND TARGET karvex-luts)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/luts/ DESTINATION ${KARVEX_LUT_INSTALL_DIR}
            COMPONENT tools FILES_MATCHING PATTERN "*.bin")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/KarvexManPages.cmake)

# The GStreamer plugin goes where GStreamer keeps its plugins, taken relative to GStreamer's
# own prefix, so that under the package's /usr it lies in the folder GStreamer scans. It finds
# the library in the prefix's library folder and defaults to the installed tables.
if(TARGET gstkarvex)
    pkg_get_variable(KARVEX_GST_PREFIX gstreamer-1.0 prefix)
    pkg_get_variable(KARVEX_GST_PLUGINS_DIR gstreamer-1.0 pluginsdir)
    # A plugin folder outside GStreamer's prefix has no place under ours: the usual one then.
    set(KARVEX_GST_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0)
    if(KARVEX_GST_PREFIX AND KARVEX_GST_PLUGINS_DIR)
        cmake_path(IS_PREFIX KARVEX_GST_PREFIX "${KARVEX_GST_PLUGINS_DIR}" NORMALIZE inside)
        if(inside)
            cmake_path(RELATIVE_PATH KARVEX_GST_PLUGINS_DIR BASE_DIRECTORY ${KARVEX_GST_PREFIX}
                       OUTPUT_VARIABLE KARVEX_GST_PLUGIN_INSTALL_DIR)
        endif()
    endif()
    set(KARVEX_GST_TO_LIB ${CMAKE_INSTALL_LIBDIR})
    set(KARVEX_GST_TO_LUTS ${KARVEX_LUT_INSTALL_DIR})
    cmake_path(RELATIVE_PATH KARVEX_GST_TO_LIB BASE_DIRECTORY ${KARVEX_GST_PLUGIN_INSTALL_DIR})
    cmake_path(RELATIVE_PATH KARVEX_GST_TO_LUTS BASE_DIRECTORY ${KARVEX_GST_PLUGIN_INSTALL_DIR})
    if(NOT KARVEX_STATIC)
        karvex_runpath_to_library(gstkarvex ${KARVEX_GST_TO_LIB})
    endif()
    target_compile_definitions(karvex_gst_element PRIVATE
        KARVEX_GST_INSTALLED_LUT_DIR="${KARVEX_GST_TO_LUTS}")
    install(TARGETS gstkarvex LIBRARY DESTINATION ${KARVEX_GST_PLUGIN_INSTALL_DIR}
            COMPONENT gstreamer)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KarvexPackage.cmake)
