#include "engine/ContextScope.h"

ContextScope::ContextScope(const RenderInternal& render, const char* operation) {
    if (!render.isInitialized) {
        return;
    }
    // The own context holds nothing but the engine's state, which its operations leave as
    // they need it.
    if (render.ownsContext) {
        ownContext = &render.egl;
        ownContext->eglResume();
        return;
    }
    callerState.emplace(operation);
}

ContextScope::~ContextScope() {
    if (ownContext) {
        ownContext->eglPause();
    }
}
