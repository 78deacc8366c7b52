#include "gl/GLStateGuard.h"

#include "base/Log.h"

#include <iterator>

namespace {

struct Capability {
    GLenum name;
    GLboolean engineValue;
};

// The switches that decide what a draw writes, with the value of a fresh context that the
// engine's draws need.
constexpr Capability skCapabilities[] = {
    {GL_BLEND, GL_FALSE},
    {GL_SCISSOR_TEST, GL_FALSE},
    {GL_DEPTH_TEST, GL_FALSE},
    {GL_STENCIL_TEST, GL_FALSE},
    {GL_CULL_FACE, GL_FALSE},
    {GL_DITHER, GL_TRUE},
    {GL_POLYGON_OFFSET_FILL, GL_FALSE},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, GL_FALSE},
    {GL_SAMPLE_COVERAGE, GL_FALSE},
    {GL_RASTERIZER_DISCARD, GL_FALSE},
};

struct PixelStore {
    GLenum name;
    GLint initialValue;
};

// Every upload and read-back of the engine (frames, tables, images) assumes these; a caller's
// rows padded to 8 bytes, row lengths or skips would move them outside their bytes.
constexpr PixelStore skPixelStore[] = {
    {GL_UNPACK_ALIGNMENT, 4},   {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SKIP_ROWS, 0},  {GL_UNPACK_SKIP_IMAGES, 0},
    {GL_PACK_ALIGNMENT, 4},     {GL_PACK_ROW_LENGTH, 0},   {GL_PACK_SKIP_PIXELS, 0},
    {GL_PACK_SKIP_ROWS, 0},
};

// A context that keeps reporting errors (a lost one) does not hold the call up for ever.
constexpr int kMostPendingErrors = 32;

void setCapability(GLenum name, GLboolean on) {
    if (on) {
        glEnable(name);
    } else {
        glDisable(name);
    }
}

// Errors the caller left pending would be taken for the engine's own by its checks.
void clearPendingErrors(const char* operation) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) {
        return;
    }
    int count = 1;
    while (count < kMostPendingErrors && glGetError() != GL_NO_ERROR) {
        ++count;
    }
    KLOGD("%s: cleared %d GL error(s) left pending by the caller, the first 0x%x", operation, count,
          first);
}

// A program deleted while current stays a program, flagged, until it is current nowhere.
bool isDeletedProgram(GLuint name) {
    if (!glIsProgram(name)) {
        return false;
    }
    GLint flagged = GL_FALSE;
    glGetProgramiv(name, GL_DELETE_STATUS, &flagged);
    return flagged == GL_TRUE;
}

} // namespace

GLStateGuard::GLStateGuard(const char* operation) : operation(operation) {
    static_assert(std::size(skCapabilities) == kCapabilities, "one saved flag per capability");
    static_assert(std::size(skPixelStore) == kPixelStoreNames, "one saved value per name");
    clearPendingErrors(operation);

    // Program changes and draws fail while a transform feedback is running, and a draw
    // would be captured into the caller's buffers.
    GLboolean feedbackActive = GL_FALSE;
    GLboolean feedbackAlreadyPaused = GL_FALSE;
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &feedbackActive);
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, &feedbackAlreadyPaused);
    feedbackPaused = feedbackActive && !feedbackAlreadyPaused;
    if (feedbackPaused) {
        glPauseTransformFeedback();
    }

    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    programDeleted = program != 0 && isDeletedProgram(static_cast<GLuint>(program));
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // The noise of the vignette and the jitter of the bloom hash gl_FragCoord.z.
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glDepthRangef(0.0f, 1.0f);

    for (int i = 0; i < kCapabilities; ++i) {
        capabilities[i] = glIsEnabled(skCapabilities[i].name);
        if (capabilities[i] != skCapabilities[i].engineValue) {
            setCapability(skCapabilities[i].name, skCapabilities[i].engineValue);
        }
    }
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSourceRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDestinationRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestinationAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The engine's quads are client arrays, which only the default vertex array takes.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    saveVertexAttributes();

    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int i = 0; i < kPixelStoreNames; ++i) {
        glGetIntegerv(skPixelStore[i].name, &pixelStore[i]);
        glPixelStorei(skPixelStore[i].name, skPixelStore[i].initialValue);
    }
}

GLStateGuard::~GLStateGuard() {
    for (int i = 0; i < kPixelStoreNames; ++i) {
        glPixelStorei(skPixelStore[i].name, pixelStore[i]);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));

    glBindVertexArray(0);
    restoreVertexAttributes();
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glBlendEquationSeparate(static_cast<GLenum>(blendEquationRgb),
                            static_cast<GLenum>(blendEquationAlpha));
    glBlendFuncSeparate(
        static_cast<GLenum>(blendSourceRgb), static_cast<GLenum>(blendDestinationRgb),
        static_cast<GLenum>(blendSourceAlpha), static_cast<GLenum>(blendDestinationAlpha));
    for (int i = 0; i < kCapabilities; ++i) {
        setCapability(skCapabilities[i].name, capabilities[i]);
    }

    glDepthRangef(depthRange[0], depthRange[1]);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));

    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        glBindSampler(unit, static_cast<GLuint>(samplers[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glUseProgram(programToRestore());
    // With the program it was begun with current again.
    if (feedbackPaused) {
        glResumeTransformFeedback();
    }
}

GLuint GLStateGuard::programToRestore() const {
    const GLuint name = static_cast<GLuint>(program);
    // A new program of the engine may carry the name by now, but it is not flagged.
    if (programDeleted && !isDeletedProgram(name)) {
        KLOGD("%s: the caller's current program %u, deleted while current, ended when the engine "
              "used its own; no program is current",
              operation, name);
        return 0;
    }
    return name;
}

void GLStateGuard::saveVertexAttributes() {
    for (GLuint i = 0; i < kVertexAttributes; ++i) {
        VertexAttribute& a = attributes[i];
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
        if (a.divisor != 0) {
            glVertexAttribDivisor(i, 0);
        }
    }
}

// The arrays of the default vertex array, which the engine's draws point at their quads.
void GLStateGuard::restoreVertexAttributes() const {
    for (GLuint i = 0; i < kVertexAttributes; ++i) {
        const VertexAttribute& a = attributes[i];
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
        if (a.integer) {
            glVertexAttribIPointer(i, a.size, static_cast<GLenum>(a.type), a.stride, a.pointer);
        } else {
            glVertexAttribPointer(i, a.size, static_cast<GLenum>(a.type),
                                  a.normalized ? GL_TRUE : GL_FALSE, a.stride, a.pointer);
        }
        glVertexAttribDivisor(i, static_cast<GLuint>(a.divisor));
        if (a.enabled) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
}
