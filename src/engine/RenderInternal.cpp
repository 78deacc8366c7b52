#include "engine/RenderInternal.h"

#include "engine/ContextScope.h"

#include <GLES3/gl3.h>

RenderInternal::~RenderInternal() {
    if (!isInitialized) {
        return;
    }
    {
        const ContextScope scope(*this, "~KarvexRender()");
        // A program in use outlives glDeleteProgram: release the last frame's program first.
        if (!scope.refused()) {
            glUseProgram(0);
        }
        // Out of reach of the context, their owners delete no name either.
        renderer.reset();
        packedPrograms.reset();
        effectRenderer.reset();
        textureRoad.reset();
        if (!scope.refused()) {
            glDeleteFramebuffers(1, &framebuffer);
            const GLuint textures[] = {state.frameTexture.id,   state.targetTexture.id,
                                       state.yuv_texture.id,    state.lut_texture.id,
                                       state.overlayTexture.id, state.grainTexture.id};
            glDeleteTextures(6, textures);
            glFlush();
        }
    }
    if (ownsContext) {
        egl.eglDestroy();
    }
    isInitialized = false;
    ownsContext = false;
}
