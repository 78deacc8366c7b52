#pragma once

#include "KarvexRender.h"

#include <EGL/egl.h>

// An offscreen OpenGL ES context on a 1 x 1 pbuffer, made current only while an engine
// call runs. Several helpers, and the caller's own contexts, may share the display: it is
// terminated only where EGL counts its initialisations (EGL_KHR_display_reference), and
// otherwise stays initialised for the life of the process.
class EglHelper {
public:
    // Creates the context and leaves it current on the calling thread. Returns 0, or the EGL
    // error of the first step that failed (named by failedStep); then nothing the helper made
    // is left and the thread's current context is as it was.
    int eglInit(int width, int height);
    // False when EGL could not make the context current (it is current on another thread, or
    // was never made).
    bool eglResume() const;
    void eglPause() const;
    void eglDestroy();

    // The engine's EGL calls are OpenGL ES calls, whichever client API the caller bound for its
    // own: binds the ES API and returns the API that was bound, for restoreApi.
    static EGLenum bindEsApi();
    static void restoreApi(EGLenum api);

    EGLSurface surface = nullptr;
    EGLContext context = nullptr;
    EGLDisplay display = nullptr;
    // Whether eglTerminate undoes this helper's eglInitialize alone.
    bool countsReferences = false;
    // The EGL call that failed in the last eglInit; null after a success.
    const char* failedStep = nullptr;
};

// Creates an offscreen context of the caller's own (kept in file-scope handles) and leaves it
// current. Returns 0, or the EGL error of the step that failed, which it logs. The engine does
// not use it.
KARVEX_EXPORT int eglInit(int width, int height);
