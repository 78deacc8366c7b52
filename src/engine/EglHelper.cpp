#include "engine/EglHelper.h"

#include "base/Log.h"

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
    EGLDisplay display = EGL_NO_DISPLAY;
    bool countsReferences = false; // eglTerminate undoes one eglInitialize only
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

struct Offscreen {
    OpenedDisplay opened;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // The EGL call that failed and the error it left; null and EGL_SUCCESS after a success.
    const char* failedStep = nullptr;
    EGLint error = EGL_SUCCESS;
};

// EGL itself does not count eglInitialize and eglTerminate per display (Mesa does not): one
// eglTerminate ends every context on the display, the caller's included, since the process
// shares one display per platform. A display is therefore terminated only where
// EGL_KHR_display_reference makes eglTerminate undo one eglInitialize; otherwise it stays
// initialised for the life of the process, and later engines reuse it.
void releaseDisplay(const OpenedDisplay& opened) {
    if (opened.countsReferences) {
        const std::lock_guard<std::mutex> lock(gDisplayMutex);
        eglTerminate(opened.display);
    }
}

// Undoes what a creation that failed half-way made; none of it is current.
void releaseOffscreen(Offscreen& offscreen) {
    const EGLDisplay display = offscreen.opened.display;
    if (offscreen.context != EGL_NO_CONTEXT) {
        eglDestroyContext(display, offscreen.context);
    }
    if (offscreen.surface != EGL_NO_SURFACE) {
        eglDestroySurface(display, offscreen.surface);
    }
    releaseDisplay(offscreen.opened);
    offscreen.opened = OpenedDisplay();
    offscreen.config = nullptr;
    offscreen.surface = EGL_NO_SURFACE;
    offscreen.context = EGL_NO_CONTEXT;
}

// Every step is checked: a display, config, surface or context that cannot be made, or a
// context that cannot be made current, ends the creation with the step and its EGL error.
Offscreen createOffscreen(int width, int height) {
    const EGLenum api = EglHelper::bindEsApi();
    Offscreen result;
    const auto fail = [&](const char* step) {
        result.failedStep = step;
        result.error = eglGetError();
        releaseOffscreen(result);
        EglHelper::restoreApi(api);
        return result;
    };
    bool initialised = false;
    {
        // Engines on different threads open and initialise the display one at a time.
        const std::lock_guard<std::mutex> lock(gDisplayMutex);
        result.opened = openDisplay();
        if (result.opened.display != EGL_NO_DISPLAY) {
            EGLint major = 0;
            EGLint minor = 0;
            initialised = eglInitialize(result.opened.display, &major, &minor) == EGL_TRUE;
        }
    }
    if (result.opened.display == EGL_NO_DISPLAY) {
        return fail("eglGetDisplay");
    }
    if (!initialised) {
        // Nothing to undo on a display that did not initialise.
        result.opened.countsReferences = false;
        return fail("eglInitialize");
    }
    const EGLDisplay display = result.opened.display;
    EGLint count = 0;
    if (eglChooseConfig(display, skConfigAttributes, &result.config, 1, &count) != EGL_TRUE ||
        count < 1) {
        return fail("eglChooseConfig");
    }
    const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    result.surface = eglCreatePbufferSurface(display, result.config, pbufferAttributes);
    if (result.surface == EGL_NO_SURFACE) {
        return fail("eglCreatePbufferSurface");
    }
    result.context = eglCreateContext(display, result.config, EGL_NO_CONTEXT, skContextAttributes);
    if (result.context == EGL_NO_CONTEXT) {
        return fail("eglCreateContext");
    }
    if (eglMakeCurrent(display, result.surface, result.surface, result.context) != EGL_TRUE) {
        return fail("eglMakeCurrent");
    }
    EglHelper::restoreApi(api);
    return result;
}

EGLDisplay sDisplay = nullptr;
EGLConfig sConfig = nullptr;
EGLSurface sSurface = nullptr;
EGLContext sContext = nullptr;

} // namespace

int EglHelper::eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    failedStep = offscreen.failedStep;
    if (failedStep) {
        return offscreen.error;
    }
    display = offscreen.opened.display;
    countsReferences = offscreen.opened.countsReferences;
    surface = offscreen.surface;
    context = offscreen.context;
    return 0;
}

bool EglHelper::eglResume() const {
    return context && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

void EglHelper::eglPause() const {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglHelper::eglDestroy() {
    if (display) {
        const EGLenum api = bindEsApi();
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
        releaseDisplay({display, countsReferences});
        restoreApi(api);
    }
    countsReferences = false;
    surface = nullptr;
    context = nullptr;
    display = nullptr;
}

EGLenum EglHelper::bindEsApi() {
    const EGLenum api = eglQueryAPI();
    if (api != EGL_OPENGL_ES_API) {
        eglBindAPI(EGL_OPENGL_ES_API);
    }
    return api;
}

void EglHelper::restoreApi(EGLenum api) {
    if (api != EGL_OPENGL_ES_API && api != EGL_NONE) {
        eglBindAPI(api);
    }
}

int eglInit(int width, int height) {
    const Offscreen offscreen = createOffscreen(width, height);
    if (offscreen.failedStep) {
        KLOGE("eglInit(): %s failed with EGL error 0x%04x", offscreen.failedStep,
              static_cast<unsigned>(offscreen.error));
        return offscreen.error;
    }
    sDisplay = offscreen.opened.display;
    sConfig = offscreen.config;
    sSurface = offscreen.surface;
    sContext = offscreen.context;
    return 0;
}
