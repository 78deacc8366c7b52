#include "gl/ContextTag.h"

EGLContext ContextTag::currentContext() {
    // EGL answers for the thread's bound API, which a caller may have set to desktop OpenGL.
    const EGLenum api = eglQueryAPI();
    if (api == EGL_OPENGL_ES_API) {
        return eglGetCurrentContext();
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLContext context = eglGetCurrentContext();
    eglBindAPI(api);
    return context;
}
