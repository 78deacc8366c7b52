#pragma once

#include "engine/RenderInternal.h"
#include "gl/GLStateGuard.h"

#include <EGL/egl.h>

#include <optional>

// One engine operation's hold on the GL context it renders with. The engine's own context is
// made current for the operation, and afterwards the context the caller had current on the
// thread (none, usually) is current again; a caller's context keeps its state, which a
// GLStateGuard saves and restores around the operation. An engine without GL objects (before
// init) touches no context at all.
class ContextScope {
public:
    ContextScope(const RenderInternal& render, const char* operation);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    // The engine's own context, current for the operation; null on a caller's context.
    const EglHelper* ownContext = nullptr;
    // What was current on the thread before the operation took the own context.
    EGLDisplay previousDisplay = EGL_NO_DISPLAY;
    EGLSurface previousDraw = EGL_NO_SURFACE;
    EGLSurface previousRead = EGL_NO_SURFACE;
    EGLContext previousContext = EGL_NO_CONTEXT;
    std::optional<GLStateGuard> callerState;
};
