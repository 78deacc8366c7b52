#pragma once

#include <EGL/egl.h>

namespace karvex::test {

// A surfaceless EGL context of the test's own, made current on the calling thread for the
// object's lifetime. It stands for the caller's context of init(false). The display is
// initialised but never terminated, so engines with contexts of their own may come and go.
class TestContext {
public:
    // An OpenGL ES context of the given major client version (1 has no programmable stages),
    // in the share group of `shareWith` when one is given.
    explicit TestContext(int clientVersion = 3, EGLContext shareWith = EGL_NO_CONTEXT);
    ~TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    bool valid() const { return context != EGL_NO_CONTEXT; }
    // Whether EGL made it current.
    bool makeCurrent();
    EGLContext handle() const { return context; }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

} // namespace karvex::test
