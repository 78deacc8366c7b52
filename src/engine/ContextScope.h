#pragma once

#include "engine/RenderInternal.h"
#include "gl/GLStateGuard.h"

#include <EGL/egl.h>

#include <optional>

// One engine operation's hold on the GL context it renders with. The engine's own context is
// made current for the operation, with the OpenGL ES API bound, and afterwards the context
// the caller had current on the thread (none, usually) and the API the caller had bound are
// current again; a caller's context keeps its state, which a GLStateGuard saves and restores
// around the operation. An engine without GL objects (before init) touches no context at all.
//
// An operation is refused, with one line in the log, when the engine's GL objects are out of
// reach: its own context cannot be made current, or another context than the caller's one it
// was initialised on is current (or none is). A refused operation makes no GL call.
class ContextScope {
public:
    ContextScope(const RenderInternal& render, const char* operation);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

    bool refused() const { return isRefused; }

private:
    void takeOwnContext(const EglHelper& egl, const char* operation);

    bool isRefused = false;
    // The engine's own context, made current by this scope; null on a caller's context and
    // inside an operation that already holds the own context.
    const EglHelper* ownContext = nullptr;
    // What was current on the thread before the operation took the own context.
    EGLDisplay previousDisplay = EGL_NO_DISPLAY;
    EGLSurface previousDraw = EGL_NO_SURFACE;
    EGLSurface previousRead = EGL_NO_SURFACE;
    EGLContext previousContext = EGL_NO_CONTEXT;
    bool apiBound = false;
    EGLenum previousApi = EGL_OPENGL_ES_API;
    std::optional<GLStateGuard> callerState;
};
