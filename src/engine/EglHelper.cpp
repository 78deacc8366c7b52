#include "engine/EglHelper.h"

#include <EGL/eglext.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

const EGLint skConfigAttributes[] = {
    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RED_SIZE, 8,
    EGL_GREEN_SIZE, 8,
    EGL_BLUE_SIZE, 8,
    EGL_DEPTH_SIZE, 24,
    EGL_NONE,
};
const EGLint skContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// EGL does not count eglInitialize/eglTerminate per display: one terminate invalidates the
// contexts of every other user. The users of each display are counted here instead.
std::mutex gDisplayMutex;
std::map<EGLDisplay, int> gDisplayUsers;

// Without a display server the default display fails on Mesa; its surfaceless platform
// needs none. Elsewhere (Android) the default display is the right one.
EGLDisplay openDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                     nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

EGLDisplay acquireDisplay() {
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) {
        return display;
    }
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    EGLint major = 0;
    EGLint minor = 0;
    eglInitialize(display, &major, &minor);
    ++gDisplayUsers[display];
    return display;
}

void releaseDisplay(EGLDisplay display) {
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    auto user = gDisplayUsers.find(display);
    if (user == gDisplayUsers.end() || --user->second > 0) {
        return;
    }
    gDisplayUsers.erase(user);
    eglTerminate(display);
}

struct Offscreen {
    EGLDisplay display;
    EGLConfig config;
    EGLSurface surface;
    EGLContext context;
};

Offscreen createOffscreen(int width, int height) {
    Offscreen result{acquireDisplay(), nullptr, EGL_NO_SURFACE, EGL_NO_CONTEXT};
    EGLint count = 0;
    eglChooseConfig(result.display, skConfigAttributes, &result.config, 1, &count);
    const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    result.surface = eglCreatePbufferSurface(result.display, result.config, pbufferAttributes);
    if (result.surface == EGL_NO_SURFACE) {
        eglGetError();
    }
    result.context =
        eglCreateContext(result.display, result.config, EGL_NO_CONTEXT, skContextAttributes);
    if (result.context == EGL_NO_CONTEXT) {
        eglGetError();
    }
    eglMakeCurrent(result.display, result.surface, result.surface, result.context);
    return result;
}

EGLDisplay sDisplay = nullptr;
EGLConfig sConfig = nullptr;
EGLSurface sSurface = nullptr;
EGLContext sContext = nullptr;

} // namespace

int EglHelper::eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    display = offscreen.display;
    surface = offscreen.surface;
    context = offscreen.context;
    return 0;
}

void EglHelper::eglResume() {
    eglMakeCurrent(display, surface, surface, context);
}

void EglHelper::eglPause() {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglHelper::eglDestroy() {
    if (display) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context) {
            eglDestroyContext(display, context);
        }
        if (surface) {
            eglDestroySurface(display, surface);
        }
        releaseDisplay(display);
    }
    surface = nullptr;
    context = nullptr;
    display = nullptr;
}

int eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    sDisplay = offscreen.display;
    sConfig = offscreen.config;
    sSurface = offscreen.surface;
    sContext = offscreen.context;
    return 0;
}
