#include "engine/ContextScope.h"

ContextScope::ContextScope(const RenderInternal& render, const char* operation) {
    if (!render.isInitialized) {
        return;
    }
    // The own context holds nothing but the engine's state, which its operations leave as
    // they need it: it takes no guard.
    if (render.ownsContext) {
        ownContext = &render.egl;
        previousContext = eglGetCurrentContext();
        if (previousContext != EGL_NO_CONTEXT && previousContext != ownContext->context) {
            previousDisplay = eglGetCurrentDisplay();
            previousDraw = eglGetCurrentSurface(EGL_DRAW);
            previousRead = eglGetCurrentSurface(EGL_READ);
        } else {
            previousContext = EGL_NO_CONTEXT;
        }
        // init takes the scope before it makes the context.
        if (ownContext->context) {
            ownContext->eglResume();
        }
        return;
    }
    callerState.emplace(operation);
}

ContextScope::~ContextScope() {
    if (!ownContext) {
        return;
    }
    if (previousContext != EGL_NO_CONTEXT) {
        eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
    } else {
        ownContext->eglPause();
    }
}
