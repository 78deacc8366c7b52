/*
 * Opens an EGL display, picks a pbuffer config for the requested ES version, creates a surface and
 * a context and makes them current. Each step needs the one before it, and an early return leaves
 * the context handle empty, which is how valid() reports the failure. Destruction unbinds first,
 * then releases the context and the surface.
 */
#include "TestContext.h"

#include <EGL/eglext.h>

#include <cstring>

namespace karvex::test {
namespace {

EGLDisplay openDisplay() {
    // Without a display this asks for the client extensions; the result is null where EGL cannot
    // answer that, hence the check before strstr.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

} // namespace

TestContext::TestContext(int clientVersion, EGLContext shareWith) {
    display = openDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        return;
    }
    const EGLint renderable = clientVersion >= 3   ? EGL_OPENGL_ES3_BIT
                              : clientVersion == 2 ? EGL_OPENGL_ES2_BIT
                                                   : EGL_OPENGL_ES_BIT;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no matching config, so the count is checked too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, clientVersion, EGL_NONE};
    context = eglCreateContext(display, config, shareWith, contextAttributes);
    makeCurrent();
}

TestContext::~TestContext() {
    if (display == EGL_NO_DISPLAY) {
        return;
    }
    // Unbinds only its own context, so another one made current since then stays bound.
    if (eglGetCurrentContext() == context) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context != EGL_NO_CONTEXT) {
        eglDestroyContext(display, context);
    }
    if (surface != EGL_NO_SURFACE) {
        eglDestroySurface(display, surface);
    }
}

bool TestContext::makeCurrent() {
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

} // namespace karvex::test
