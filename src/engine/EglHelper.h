#pragma once

#include "KarvexRender.h"

#include <EGL/egl.h>

// An offscreen OpenGL ES context on a 1 x 1 pbuffer, made current only while an engine
// call runs. Several helpers, and the caller's own contexts, may share the display: it is
// terminated only where EGL counts its initialisations (EGL_KHR_display_reference), and
// otherwise stays initialised for the life of the process.
class EglHelper {
public:
    // Creates the context and leaves it current on the calling thread; always returns 0.
    int eglInit(int width, int height);
    void eglResume() const;
    void eglPause() const;
    void eglDestroy();

    EGLSurface surface = nullptr;
    EGLContext context = nullptr;
    EGLDisplay display = nullptr;
    // Whether eglTerminate undoes this helper's eglInitialize alone.
    bool countsReferences = false;
};

// Creates an offscreen context of the caller's own (kept in file-scope handles) and leaves
// it current; always returns 0. The engine does not use it.
KARVEX_EXPORT int eglInit(int width, int height);
