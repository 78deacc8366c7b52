# The release is project(VERSION); the build number tells builds of one release apart. Both make
# the engine's version line, <release>_b<build> ("1.4.9_b116"), which init() logs and the tools
# print, and the packages' version, <release>-<build>, so that a later build of a release
# upgrades an earlier one.

set(KARVEX_BUILD_NUMBER 116 CACHE STRING
    "Build number of the release: the engine's version line and the packages' release field")
if(NOT KARVEX_BUILD_NUMBER MATCHES "^(0|[1-9][0-9]*)$")
    message(FATAL_ERROR "KARVEX_BUILD_NUMBER must be a whole number, not \"${KARVEX_BUILD_NUMBER}\"")
endif()
set(KARVEX_VERSION_TEXT ${PROJECT_VERSION}_b${KARVEX_BUILD_NUMBER})

# Only the file that defines the version line sees it, so a new build number recompiles that
# file alone.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/engine/KarvexRenderInternal.cpp APPEND
             PROPERTY COMPILE_DEFINITIONS KARVEX_VERSION_TEXT="${KARVEX_VERSION_TEXT}")
