#pragma once

#include <GLES3/gl3.h>

// The engine as a guest in a caller's GL context. On construction it clears the errors the
// caller left pending, backs up every piece of state the engine changes and sets the state
// the engine's draws and transfers rely on, which is the state of a fresh context; on
// destruction it puts back what the caller had, whatever path the operation leaves by.
//
// Set on entry: blending, scissor test, depth test, stencil test, face culling, polygon
// offset, coverage and rasterizer discard off, dithering on; all colour channels written;
// the depth range (0, 1); texture unit 0 active, no sampler objects on the engine's units; no
// vertex array object and no array buffer, no instancing divisor on the engine's attribute
// arrays; pixel store at its initial values and no pixel buffers; a transform feedback the
// caller left active and running is paused (and resumed on exit). The engine sets the rest
// itself per draw (program, textures, framebuffer, viewport, clear colour).
//
// On an OpenGL ES 2 context only the state ES 2 has is saved, set and restored: no ES 3 name is
// queried or set there.
//
// A program the caller deleted while it was current lives as long as it stays current: the
// engine's first program ends it, and the caller gets no program back (0) instead of a name
// that may be the engine's by then.
class GLStateGuard {
public:
    // The texture units whose bindings the engine changes.
    static constexpr int kTextureUnits = 4;
    // The vertex attribute arrays the engine's programs read (locations 0 to 3).
    static constexpr int kVertexAttributes = 4;

    // `operation` names the engine call in the line that reports cleared errors.
    explicit GLStateGuard(const char* operation);
    ~GLStateGuard();
    GLStateGuard(const GLStateGuard&) = delete;
    GLStateGuard& operator=(const GLStateGuard&) = delete;

    // Whether the current context is OpenGL ES 3 or later (read from its version string).
    static bool isEs3Context();

private:
    static constexpr int kCapabilities = 10;
    static constexpr int kPixelStoreNames = 10;

    struct VertexAttribute {
        GLint enabled = 0;
        GLint size = 4;
        GLint type = GL_FLOAT;
        GLint normalized = 0;
        GLint integer = 0;
        GLint stride = 0;
        GLint buffer = 0;
        GLint divisor = 0;
        void* pointer = nullptr;
    };

    void saveVertexAttributes();
    void restoreVertexAttributes() const;
    // The caller's program, or 0 when it was deleted and is gone now.
    GLuint programToRestore() const;

    const char* operation;
    bool es3;
    GLint program = 0;
    bool programDeleted = false; // flagged for deletion while current
    bool feedbackPaused = false; // the caller's running transform feedback, paused on entry
    GLfloat depthRange[2] = {0.0f, 1.0f};
    GLint activeTexture = GL_TEXTURE0;
    GLint textures[kTextureUnits] = {};
    GLint samplers[kTextureUnits] = {};
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {};
    GLint scissorBox[4] = {};
    GLfloat clearColour[4] = {};
    GLboolean capabilities[kCapabilities] = {};
    GLint blendSourceRgb = GL_ONE;
    GLint blendDestinationRgb = GL_ZERO;
    GLint blendSourceAlpha = GL_ONE;
    GLint blendDestinationAlpha = GL_ZERO;
    GLint blendEquationRgb = GL_FUNC_ADD;
    GLint blendEquationAlpha = GL_FUNC_ADD;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    VertexAttribute attributes[kVertexAttributes];
    GLint packBuffer = 0;
    GLint unpackBuffer = 0;
    GLint pixelStore[kPixelStoreNames] = {};
};
