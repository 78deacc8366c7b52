#include "engine/EglHelper.h"

#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace {

// clang-format off
const EGLint skConfigAttributes[] = {
    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RED_SIZE, 8,
    EGL_GREEN_SIZE, 8,
    EGL_BLUE_SIZE, 8,
    EGL_DEPTH_SIZE, 24,
    EGL_NONE,
};
// clang-format on
const EGLint skContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

std::mutex gDisplayMutex;

// Whether the space-separated extension string names the extension.
bool offers(const char* extensions, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

struct OpenedDisplay {
    EGLDisplay display;
    bool countsReferences; // eglTerminate undoes one eglInitialize only
};

// Without a display server the default display fails on Mesa; its surfaceless platform
// needs none. Elsewhere (Android) the default display is the right one. The platform entry
// point is looked up rather than linked, so that the library loads on EGL 1.4 systems
// (Android before API level 29), which do not have it.
OpenedDisplay openDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions) {
        eglGetError(); // EGL 1.4 without client extensions: EGL_BAD_DISPLAY
    }
    if (offers(extensions, "EGL_EXT_platform_base") &&
        offers(extensions, "EGL_MESA_platform_surfaceless")) {
        const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            const bool counted = offers(extensions, "EGL_KHR_display_reference");
            const EGLint counting[] = {EGL_TRACK_REFERENCES_KHR, EGL_TRUE, EGL_NONE};
            const EGLDisplay display = getPlatformDisplay(
                EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, counted ? counting : nullptr);
            if (display != EGL_NO_DISPLAY) {
                return {display, counted};
            }
        }
    }
    return {eglGetDisplay(EGL_DEFAULT_DISPLAY), false};
}

// EGL itself does not count eglInitialize and eglTerminate per display (Mesa does not): one
// eglTerminate ends every context on the display, the caller's included, since the process
// shares one display per platform. A display is therefore terminated only where
// EGL_KHR_display_reference makes eglTerminate undo one eglInitialize; otherwise it stays
// initialised for the life of the process, and later engines reuse it.
OpenedDisplay acquireDisplay() {
    // Engines on different threads open and initialise the display one at a time.
    const std::lock_guard<std::mutex> lock(gDisplayMutex);
    const OpenedDisplay opened = openDisplay();
    if (opened.display != EGL_NO_DISPLAY) {
        EGLint major = 0;
        EGLint minor = 0;
        eglInitialize(opened.display, &major, &minor);
    }
    return opened;
}

struct Offscreen {
    OpenedDisplay opened;
    EGLConfig config;
    EGLSurface surface;
    EGLContext context;
};

Offscreen createOffscreen(int width, int height) {
    Offscreen result{acquireDisplay(), nullptr, EGL_NO_SURFACE, EGL_NO_CONTEXT};
    const EGLDisplay display = result.opened.display;
    EGLint count = 0;
    eglChooseConfig(display, skConfigAttributes, &result.config, 1, &count);
    const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    result.surface = eglCreatePbufferSurface(display, result.config, pbufferAttributes);
    if (result.surface == EGL_NO_SURFACE) {
        eglGetError();
    }
    result.context = eglCreateContext(display, result.config, EGL_NO_CONTEXT, skContextAttributes);
    if (result.context == EGL_NO_CONTEXT) {
        eglGetError();
    }
    eglMakeCurrent(display, result.surface, result.surface, result.context);
    return result;
}

EGLDisplay sDisplay = nullptr;
EGLConfig sConfig = nullptr;
EGLSurface sSurface = nullptr;
EGLContext sContext = nullptr;

} // namespace

int EglHelper::eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    display = offscreen.opened.display;
    countsReferences = offscreen.opened.countsReferences;
    surface = offscreen.surface;
    context = offscreen.context;
    return 0;
}

void EglHelper::eglResume() const {
    eglMakeCurrent(display, surface, surface, context);
}

void EglHelper::eglPause() const {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglHelper::eglDestroy() {
    if (display) {
        // Another context current on the thread (the caller's) stays current.
        if (context && eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (context) {
            eglDestroyContext(display, context);
        }
        if (surface) {
            eglDestroySurface(display, surface);
        }
        if (countsReferences) {
            const std::lock_guard<std::mutex> lock(gDisplayMutex);
            eglTerminate(display);
        }
    }
    countsReferences = false;
    surface = nullptr;
    context = nullptr;
    display = nullptr;
}

int eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    sDisplay = offscreen.opened.display;
    sConfig = offscreen.config;
    sSurface = offscreen.surface;
    sContext = offscreen.context;
    return 0;
}
