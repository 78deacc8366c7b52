# Everything that differs between the platforms the engine builds for lives here: Android
# (the NDK links log, EGL and GLESv3 by name) and Linux hosts and cross builds (the system's EGL
# and GLESv2 libraries; the engine's log lines go to its own sink, src/base/Log.cpp).

add_library(karvex_platform INTERFACE)

if(ANDROID)
    target_link_libraries(karvex_platform INTERFACE log EGL GLESv3)
else()
    find_path(KARVEX_GLES3_INCLUDE_DIR GLES3/gl3.h REQUIRED)
    find_path(KARVEX_EGL_INCLUDE_DIR EGL/egl.h REQUIRED)
    find_library(KARVEX_EGL_LIBRARY NAMES EGL REQUIRED)
    find_library(KARVEX_GLES_LIBRARY NAMES GLESv2 REQUIRED)

    # Installed (a static library's CMake package carries this target), the libraries are
    # named for the client's linker to find, as the pkg-config file names them.
    target_include_directories(karvex_platform SYSTEM INTERFACE
        $<BUILD_INTERFACE:${KARVEX_GLES3_INCLUDE_DIR}> $<BUILD_INTERFACE:${KARVEX_EGL_INCLUDE_DIR}>)
    target_link_libraries(karvex_platform INTERFACE
        $<BUILD_INTERFACE:${KARVEX_EGL_LIBRARY}> $<BUILD_INTERFACE:${KARVEX_GLES_LIBRARY}>
        $<INSTALL_INTERFACE:EGL> $<INSTALL_INTERFACE:GLESv2>)
endif()
