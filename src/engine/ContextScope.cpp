#include "engine/ContextScope.h"

#include "base/Log.h"

ContextScope::ContextScope(const RenderInternal& render, const char* operation) {
    if (!render.isInitialized) {
        return;
    }
    // The own context holds nothing but the engine's state, which its operations leave as
    // they need it: it takes no guard.
    if (render.ownsContext) {
        takeOwnContext(render.egl, operation);
        return;
    }
    // The engine's names exist on its context alone (its framebuffers and vertex arrays even
    // within a share group), and another context's names are the caller's.
    if (!render.context.isCurrent()) {
        KLOGE("%s: the GL context the engine was initialised on is not current on this thread; "
              "the call makes no GL call",
              operation);
        isRefused = true;
        return;
    }
    callerState.emplace(operation);
}

void ContextScope::takeOwnContext(const EglHelper& egl, const char* operation) {
    previousApi = EglHelper::bindEsApi();
    apiBound = true;
    const EGLContext current = eglGetCurrentContext();
    // An operation inside another one: the outer scope gives the thread back.
    if (egl.context && current == egl.context) {
        return;
    }
    if (current != EGL_NO_CONTEXT) {
        previousContext = current;
        previousDisplay = eglGetCurrentDisplay();
        previousDraw = eglGetCurrentSurface(EGL_DRAW);
        previousRead = eglGetCurrentSurface(EGL_READ);
    }
    // init takes the scope before it makes the context.
    if (egl.context && !egl.eglResume()) {
        KLOGE("%s: the engine's own GL context could not be made current (EGL error 0x%04x); "
              "the call makes no GL call",
              operation, static_cast<unsigned>(eglGetError()));
        // The thread keeps what it had current.
        isRefused = true;
        return;
    }
    ownContext = &egl;
}

ContextScope::~ContextScope() {
    if (ownContext) {
        if (previousContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
        } else if (ownContext->context) {
            ownContext->eglPause();
        }
    }
    if (apiBound) {
        EglHelper::restoreApi(previousApi);
    }
}
