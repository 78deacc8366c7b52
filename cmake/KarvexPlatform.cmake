# Everything that differs between the platforms the engine builds for lives here:
# Android (the NDK links log, EGL and GLESv3 by name) and Debian-style Linux hosts and
# cross builds (Mesa's EGL and GLESv2 libraries, Debian's port of the Android log library
# in the multiarch "android" folder, which needs a RUNPATH). KARVEX_DEPENDENT_LIBRARIES names
# the libraries for the installed CMake package, which looks them up on the client's machine.

add_library(karvex_platform INTERFACE)

if(ANDROID)
    target_link_libraries(karvex_platform INTERFACE log EGL GLESv3)
    set(KARVEX_RUNPATH "")
    set(KARVEX_DEPENDENT_LIBRARIES log EGL GLESv3)
else()
    find_path(KARVEX_GLES3_INCLUDE_DIR GLES3/gl3.h REQUIRED)
    find_path(KARVEX_EGL_INCLUDE_DIR EGL/egl.h REQUIRED)
    find_library(KARVEX_EGL_LIBRARY NAMES EGL REQUIRED)
    find_library(KARVEX_GLES_LIBRARY NAMES GLESv2 REQUIRED)

    # Debian ships the Android log headers under <include>/android/android/log.h and the
    # library under <lib>/<multiarch>/android, with no pkg-config file.
    find_path(KARVEX_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android REQUIRED)
    find_library(KARVEX_LOG_LIBRARY NAMES log PATH_SUFFIXES android REQUIRED)
    get_filename_component(KARVEX_RUNPATH "${KARVEX_LOG_LIBRARY}" DIRECTORY)
    set(KARVEX_DEPENDENT_LIBRARIES EGL GLESv2 log)

    target_include_directories(karvex_platform SYSTEM INTERFACE
        ${KARVEX_GLES3_INCLUDE_DIR} ${KARVEX_EGL_INCLUDE_DIR} ${KARVEX_LOG_INCLUDE_DIR})
    target_link_libraries(karvex_platform INTERFACE
        ${KARVEX_LOG_LIBRARY} ${KARVEX_EGL_LIBRARY} ${KARVEX_GLES_LIBRARY})
endif()
