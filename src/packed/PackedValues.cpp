/*
 * Keeps a float texture of per-position values and redraws it only when its inputs change. The
 * constructor finds out whether the implementation can render to such a texture; if it cannot, the
 * framebuffer stays 0, which makes update return false and release do nothing. In update, a key of
 * floats copied from the state, the luma row count and the texture size together decide whether
 * the last drawing still holds. release shrinks the storage and clears the drawn flag, so the next
 * update draws again.
 */
#include "packed/PackedValues.h"

#include "base/Log.h"
#include "gl/GLStateGuard.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/PackedPrograms.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

namespace {

// Allocates the bound texture as `width` x `height` 32-bit float texels.
void allocate(int width, int height) {
    // The contents are undefined until a draw fills them. A texel takes 16 bytes, so 1000 x 1500
    // texels take 24,000,000 bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
}

// Copies the floats given into a key, one after another.
class KeyWriter {
public:
    // Nothing checks the room left, so the counts of one chain must add up to at most the 32
    // places of the key.
    KeyWriter& add(const float* values, size_t count) {
        std::copy(values, values + count, key.begin() + used);
        used += count;
        return *this;
    }
    KeyWriter& add(float value) { return add(&value, 1); }
    KeyWriter& add(int value) { return add(static_cast<float>(value)); }
    template <size_t N> KeyWriter& add(const float (&values)[N]) { return add(values, N); }
    PackedValues::Key key{};

private:
    size_t used = 0;
};

} // namespace

// Each setting the grain values depend on has to be in this chain: with one left out, update would
// keep old values after it changed. The order is free, because a key is compared only with keys
// from the same function.
PackedValues::Key grainValuesKey(const KvRenderState& state) {
    return KeyWriter()
        .add(state.size)
        .add(state.offset)
        .add(state.textureSize)
        .add(state.grainTextureSize)
        .add(state.globalScreenRotation)
        .add(state.grain_size)
        .add(state.grain_roughness)
        .key;
}

PackedValues::Key vignetteRampsKey(const KvRenderState& state) {
    return KeyWriter()
        .add(state.size)
        .add(state.offset)
        .add(state.textureSize)
        .add(state.crop)
        .add(state.rotationMatrix)
        .add(state.vignette_feather)
        .add(state.vignette_roundness)
        .add(state.vignette_size)
        .add(state.isAdjustHeight)
        .key;
}

PackedValues::PackedValues(KvRenderState* renderState, const char* programSource, KeyOf keyOf)
    : state(renderState), keyOf(keyOf) {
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
        // One texel is enough to ask whether the format can be rendered to.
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
        program.reset(createRenderer(state, s_vertex, programSource, parameters));
    }
    // available() looks at the framebuffer alone, so a program that did not build has to end with
    // framebuffer 0 too.
    if (!program) {
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
}

PackedValues::~PackedValues() {
    // The renderer compares contexts itself before it deletes its program, so this needs no test
    // here.
    program.reset();
    // Elsewhere they die with their context.
    if (context.isCurrent()) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture.id);
    }
}

void PackedValues::release() {
    if (!available() || (texture.width == 1 && texture.height == 1)) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    allocate(1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.width = 1;
    texture.height = 1;
    // Otherwise an update for a 1 x 1 target with an unchanged key would take the emptied texture
    // for a drawn one.
    drawn = false;
}

bool PackedValues::update(int width, int lumaRows, int rows) {
    if (!available()) {
        return false;
    }
    const Key wanted = keyOf(*state);
    if (drawn && wanted == key && lumaRows == drawnLumaRows &&
        texture.width == static_cast<uint32_t>(width) &&
        texture.height == static_cast<uint32_t>(rows)) {
        return true;
    }
    // Allocating again under the same texture name keeps the texture attached to the framebuffer.
    // When only the key changed, the storage is drawn over as it is.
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
    // The constructor's check was made at 1 x 1, so it is repeated for the real size. A failure
    // leaves the flag false, and the next update tries again.
    drawn = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (drawn) {
        glViewport(0, 0, width, rows);
        drawPackedFrame(*state, *program, *program, width, lumaRows, rows);
        key = wanted;
        drawnLumaRows = lumaRows;
    } else {
        KLOGE("The position values of a %d x %d packed frame cannot be drawn; the general "
              "program draws the frame",
              width, rows);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glViewport(0, 0, width, rows);
    return drawn;
}
