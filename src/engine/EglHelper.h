#pragma once

#include "KarvexRender.h"

#include <EGL/egl.h>

// An offscreen OpenGL ES context on a 1 x 1 pbuffer, made current only while an engine
// call runs. Several helpers may live at once: the display is terminated only when the
// last of them is destroyed.
class EglHelper {
public:
    // Creates the context and leaves it current on the calling thread; always returns 0.
    int eglInit(int width, int height);
    void eglResume();
    void eglPause();
    void eglDestroy();

    EGLSurface surface = nullptr;
    EGLContext context = nullptr;
    EGLDisplay display = nullptr;
};

// Creates an offscreen context of the caller's own (kept in file-scope handles) and leaves
// it current; always returns 0. The engine does not use it.
KARVEX_EXPORT int eglInit(int width, int height);
