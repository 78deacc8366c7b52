#pragma once

#include <EGL/egl.h>

// The OpenGL ES context an owner of GL names made them in. Framebuffers and vertex arrays exist
// in that context alone, even within a share group, and every name dies with its context: the
// owner uses and deletes its names only while isCurrent(), and otherwise leaves them to that
// context, alive or gone.
class ContextTag {
public:
    // Tags the context current on the calling thread (none when none is).
    ContextTag() : context(currentContext()) {}
    explicit ContextTag(EGLContext tagged) : context(tagged) {}

    EGLContext handle() const { return context; }
    // The tagged context is a context and is current on the calling thread.
    bool isCurrent() const { return context != EGL_NO_CONTEXT && currentContext() == context; }

    // The OpenGL ES context current on the calling thread, whatever client API the thread has
    // bound for its own EGL calls.
    static EGLContext currentContext();

private:
    EGLContext context;
};
