# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#
#   lib/libKarvexRender.so.<major>         the library (with the versioned file and the link)
#   include/KarvexRender.h                 the public header
#   lib/cmake/KarvexRender/                the CMake package: KarvexRender::KarvexRender
#   lib/pkgconfig/karvex-render.pc         pkg-config
#   bin/karvex-filter, bin/karvex-lut      the tools
#   share/karvex-render/luts/              the sample lookup tables
#   lib/<multiarch>/gstreamer-1.0/         the GStreamer plugin libgstkarvex.so (where built):
#                                          GStreamer's plugin folder, relative to its prefix
#
# Every installed file finds the others relative to its own folder, so the tree works under
# any prefix: a temporary one, /usr/local, and the package's /usr.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KARVEX_DESCRIPTION "Real-time camera filters for YUV 4:2:0 frames, rendered with OpenGL ES")
set(KARVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KarvexRender)
set(KARVEX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KARVEX_LUT_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/karvex-render/luts)

# The library links only the system's libraries and carries no RUNPATH.
install(TARGETS KarvexRender EXPORT KarvexRenderTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/KarvexRender.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT KarvexRenderTargets NAMESPACE KarvexRender:: DESTINATION ${KARVEX_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KarvexRenderConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KarvexRenderConfig.cmake INSTALL_DESTINATION ${KARVEX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KarvexRenderConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KarvexRenderConfig.cmake
              ${CMAKE_BINARY_DIR}/KarvexRenderConfigVersion.cmake
        DESTINATION ${KARVEX_CMAKE_DIR})

# pkg-config: the prefix is found from the folder of the .pc file. The libraries the library
# links itself are private requirements.
file(RELATIVE_PATH KARVEX_PC_TO_PREFIX /${KARVEX_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" KARVEX_PC_TO_PREFIX "${KARVEX_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/karvex-render.pc.in
               ${CMAKE_BINARY_DIR}/karvex-render.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/karvex-render.pc DESTINATION ${KARVEX_PKGCONFIG_DIR})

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

# The tools: the filter tool finds the library in the prefix's library folder through its
# RUNPATH; its default table folder is the installed one.
if(TARGET karvex-filter)
    file(RELATIVE_PATH KARVEX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    file(RELATIVE_PATH KARVEX_BIN_TO_LUTS /${CMAKE_INSTALL_BINDIR} /${KARVEX_LUT_INSTALL_DIR})
    karvex_runpath_to_library(karvex-filter ${KARVEX_BIN_TO_LIB})
    target_compile_definitions(karvex-filter PRIVATE
        KARVEX_FILTER_INSTALLED_LUT_DIR="${KARVEX_BIN_TO_LUTS}")
    install(TARGETS karvex-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET karvex-lut)
    install(TARGETS karvex-lut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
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
    karvex_runpath_to_library(gstkarvex ${KARVEX_GST_TO_LIB})
    target_compile_definitions(karvex_gst_element PRIVATE
        KARVEX_GST_INSTALLED_LUT_DIR="${KARVEX_GST_TO_LUTS}")
    install(TARGETS gstkarvex LIBRARY DESTINATION ${KARVEX_GST_PLUGIN_INSTALL_DIR})
endif()
if(TARGET karvex-luts)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/luts/ DESTINATION ${KARVEX_LUT_INSTALL_DIR}
            FILES_MATCHING PATTERN "*.bin")
endif()

# `make package`: a Debian package whose dependencies dpkg-shlibdeps reads from the libraries
# the installed files link (with the plugin, GStreamer's own libraries). The package also
# carries the header, the CMake package and the .pc file, whose use needs the development
# files of the private requirements.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karvex-render)
set(CPACK_PACKAGE_VENDOR "Karvex Render")
set(CPACK_PACKAGE_CONTACT "${KARVEX_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${KARVEX_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-dev, libgles-dev, zlib1g-dev")
include(CPack)
