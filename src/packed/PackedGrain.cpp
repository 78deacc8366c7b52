/*
 * Draws the grain of a packed frame into a float texture and reuses it while its inputs stay the
 * same. The constructor probes whether the context can render to such a texture; a zero
 * framebuffer name afterwards means it cannot. update() compares a key of the inputs with that of
 * the last draw, and resizes or redraws as needed. release() shrinks the texture and clears
 * `drawn`, which forces the next update() to draw.
 */
#include "packed/PackedGrain.h"

#include "base/Log.h"
#include "gl/GLStateGuard.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/PackedPrograms.h"

#include <GLES3/gl3.h>

#include <vector>

namespace {

// Allocates the bound texture as `width` x `height` 32-bit float texels.
void allocate(int width, int height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
}

} // namespace

PackedGrain::PackedGrain(KvRenderState* renderState) : state(renderState) {
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Every read lands on a texel centre: nearest filtering returns the texel as it is.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // OpenGL ES 2 has no float textures: there the texture stays without storage, and the
    // framebuffer incomplete.
    if (GLStateGuard::isEs3Context()) {
        allocate(1, 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    std::vector<StateParameter> parameters = packedLutParameters(*state);
    if (complete) {
        program.reset(createRenderer(state, s_vertex, s_packed_grain_values, parameters));
    }
    // A missing program covers both an incomplete framebuffer and a failed build. Zeroing the name
    // makes available() false, so update() and release() return early.
    if (!program) {
        KLOGW("No float render target for the grain values; the packed programs look the grain "
              "up per sample");
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
}

PackedGrain::~PackedGrain() {
    program.reset();
    // Elsewhere they die with their context.
    if (context.isCurrent()) {
        // GL ignores the name 0, so a framebuffer given up in the constructor needs no test.
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture.id);
    }
}

// grain_amount and grain_highlights are left out because grainMasked applies them later, when the
// values are read: going from amount 0.3 to 0.5 redraws nothing. At amount 0 grainAt returns
// zeros, so update() expects a nonzero amount.
PackedGrain::Key PackedGrain::keyOf(int width, int lumaRows, int rows) const {
    return {static_cast<float>(width),
            static_cast<float>(lumaRows),
            static_cast<float>(rows),
            state->size[0],
            state->size[1],
            state->offset,
            state->textureSize[0],
            state->textureSize[1],
            state->grainTextureSize[0],
            state->grainTextureSize[1],
            static_cast<float>(state->globalScreenRotation),
            state->grain_size,
            state->grain_roughness};
}

void PackedGrain::release() {
    if (!available() || (texture.width == 1 && texture.height == 1)) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    allocate(1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.width = 1;
    texture.height = 1;
    drawn = false;
}

bool PackedGrain::update(int width, int lumaRows, int rows) {
    if (!available()) {
        return false;
    }
    const Key wanted = keyOf(width, lumaRows, rows);
    if (drawn && wanted == key) {
        return true;
    }
    // New storage goes under the same texture name, so the framebuffer attachment and copies of
    // the id stay usable. Its contents are undefined until the draw below.
    if (texture.width != static_cast<uint32_t>(width) ||
        texture.height != static_cast<uint32_t>(rows)) {
        glBindTexture(GL_TEXTURE_2D, texture.id);
        allocate(width, rows);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture.width = static_cast<uint32_t>(width);
        texture.height = static_cast<uint32_t>(rows);
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    drawn = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (drawn) {
        glViewport(0, 0, width, rows);
        // One program serves both row kinds, as it picks locY per fragment; the two draws are
        // still needed because each fixes its own grain level.
        drawPackedFrame(*state, *program, *program, width, lumaRows, rows);
        key = wanted;
    } else {
        KLOGE("The grain values of a %d x %d packed frame cannot be drawn; the general program "
              "draws the frame",
              width, rows);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glViewport(0, 0, width, rows);
    return drawn;
}
