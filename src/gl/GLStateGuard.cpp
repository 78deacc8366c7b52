/*
 * Lends a caller's GL context to the engine for the lifetime of one object: the constructor saves
 * state and puts the engine's values in place, and the destructor writes the saved values back.
 * Two tables pair GL names with the values the engine needs, and the saved values sit in member
 * arrays under the same indices. The ES version is settled first, because it decides which names
 * may be queried or set at all. Both ends act on whatever context the thread has current, so the
 * same one must be current at construction and destruction.
 */
#include "gl/GLStateGuard.h"

#include "base/Log.h"

#include <cstring>
#include <iterator>

namespace {

// One row per switch: engineValue is what holds while the guard lives, and es3Only keeps the name
// away from ES 2, where querying it would raise GL_INVALID_ENUM.
struct Capability {
    GLenum name;
    GLboolean engineValue;
    bool es3Only;
};

// The switches that decide what a draw writes, with the value of a fresh context that the
// engine's draws need.
constexpr Capability skCapabilities[] = {
    {GL_BLEND, GL_FALSE, false},
    {GL_SCISSOR_TEST, GL_FALSE, false},
    {GL_DEPTH_TEST, GL_FALSE, false},
    {GL_STENCIL_TEST, GL_FALSE, false},
    {GL_CULL_FACE, GL_FALSE, false},
    {GL_DITHER, GL_TRUE, false},
    {GL_POLYGON_OFFSET_FILL, GL_FALSE, false},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, GL_FALSE, false},
    {GL_SAMPLE_COVERAGE, GL_FALSE, false},
    {GL_RASTERIZER_DISCARD, GL_FALSE, true},
};

// One row per glPixelStorei name, with the value that holds while the guard lives.
struct PixelStore {
    GLenum name;
    GLint initialValue;
    bool es3Only;
};

// Every upload and read-back of the engine (frames, tables, images) assumes these; a caller's
// rows padded to 8 bytes, row lengths or skips would move them outside their bytes.
constexpr PixelStore skPixelStore[] = {
    {GL_UNPACK_ALIGNMENT, 4, false},   {GL_UNPACK_ROW_LENGTH, 0, true},
    {GL_UNPACK_IMAGE_HEIGHT, 0, true}, {GL_UNPACK_SKIP_PIXELS, 0, true},
    {GL_UNPACK_SKIP_ROWS, 0, true},    {GL_UNPACK_SKIP_IMAGES, 0, true},
    {GL_PACK_ALIGNMENT, 4, false},     {GL_PACK_ROW_LENGTH, 0, true},
    {GL_PACK_SKIP_PIXELS, 0, true},    {GL_PACK_SKIP_ROWS, 0, true},
};

// The version string of an OpenGL ES context reads "OpenGL ES N.M ...".
constexpr char skVersionPrefix[] = "OpenGL ES ";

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
    // glGetError hands out one recorded error and clears it, so emptying the record can take
    // several calls.
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) {
        return;
    }
    // Starts at 1 for the error already taken, so at most 32 are cleared in total.
    int count = 1;
    while (count < kMostPendingErrors && glGetError() != GL_NO_ERROR) {
        ++count;
    }
    KLOGD("%s: cleared %d GL error(s) left pending by the caller, the first 0x%x", operation, count,
          first);
}

// A program deleted while current stays a program, flagged, until it is current nowhere.
bool isDeletedProgram(GLuint name) {
    // Asked first because glGetProgramiv on a name that is no program raises an error of its own.
    if (!glIsProgram(name)) {
        return false;
    }
    GLint flagged = GL_FALSE;
    glGetProgramiv(name, GL_DELETE_STATUS, &flagged);
    return flagged == GL_TRUE;
}

} // namespace

// Judges by the single character after the prefix: "OpenGL ES 2.0" gives '2' and false, "OpenGL ES
// 3.2" gives '3' and true.
bool GLStateGuard::isEs3Context() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // std::size counts the terminating null; without it the prefix is 10 characters, so
    // version[10] is the first digit of the version.
    const size_t prefix = std::size(skVersionPrefix) - 1;
    // A missing string, or one without the prefix such as desktop OpenGL reports, counts as ES 3.
    if (!version || std::strncmp(version, skVersionPrefix, prefix) != 0) {
        return true;
    }
    return version[prefix] >= '3' && version[prefix] <= '9';
}

GLStateGuard::GLStateGuard(const char* operation) : operation(operation), es3(isEs3Context()) {
    // The saved arrays are indexed by table row, so a row added without raising its constant stops
    // the build instead of running past the array.
    static_assert(std::size(skCapabilities) == kCapabilities, "one saved flag per capability");
    static_assert(std::size(skPixelStore) == kPixelStoreNames, "one saved value per name");
    clearPendingErrors(operation);

    // Program changes and draws fail while a transform feedback is running, and a draw
    // would be captured into the caller's buffers.
    if (es3) {
        GLboolean feedbackActive = GL_FALSE;
        GLboolean feedbackAlreadyPaused = GL_FALSE;
        glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &feedbackActive);
        glGetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, &feedbackAlreadyPaused);
        // Pausing a feedback that is already paused is an error, and one the caller paused must
        // still be paused on exit, so only a running one is paused and remembered.
        feedbackPaused = feedbackActive && !feedbackAlreadyPaused;
        if (feedbackPaused) {
            glPauseTransformFeedback();
        }
    }

    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Has to be read before the engine makes another program current, since that ends a flagged
    // program and its status with it.
    programDeleted = program != 0 && isDeletedProgram(static_cast<GLuint>(program));
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // Binding queries answer for the active unit, so each unit is made active in turn; the
        // caller's active unit is therefore saved before the loop.
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        if (es3) {
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
            // A bound sampler object overrides the filters and wraps set on the texture itself.
            glBindSampler(unit, 0);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    if (es3) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    } else {
        // ES 2 has a single framebuffer binding, which stands for both drawing and reading.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawFramebuffer);
        readFramebuffer = drawFramebuffer;
    }
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // The noise of the vignette and the jitter of the bloom hash gl_FragCoord.z.
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glDepthRangef(0.0f, 1.0f);

    for (int i = 0; i < kCapabilities; ++i) {
        if (skCapabilities[i].es3Only && !es3) {
            continue;
        }
        // A switch that already has the engine's value is left alone, but its value is saved
        // either way, since the destructor sets them all.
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
    // The mask limits glClear as well as draws.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The engine's quads are client arrays, which only the default vertex array takes.
    if (es3) {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        // From here the attribute queries address the default vertex array. The caller's own
        // vertex array object is not touched again until it is rebound on exit.
        glBindVertexArray(0);
    }
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    saveVertexAttributes();

    if (es3) {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        // With a pixel buffer bound, GL would take the client pointers of uploads and read-backs
        // as offsets into that buffer.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    for (int i = 0; i < kPixelStoreNames; ++i) {
        if (skPixelStore[i].es3Only && !es3) {
            continue;
        }
        glGetIntegerv(skPixelStore[i].name, &pixelStore[i]);
        glPixelStorei(skPixelStore[i].name, skPixelStore[i].initialValue);
    }
}

// Puts the groups back in an order that matters: vertex arrays before the array buffer, texture
// units before the active unit, and the program before the transform feedback resumes.
GLStateGuard::~GLStateGuard() {
    for (int i = 0; i < kPixelStoreNames; ++i) {
        if (!skPixelStore[i].es3Only || es3) {
            glPixelStorei(skPixelStore[i].name, pixelStore[i]);
        }
    }
    if (es3) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        // The saved attributes belong to the default vertex array; written while another is bound,
        // they would overwrite that object's arrays.
        glBindVertexArray(0);
    }
    restoreVertexAttributes();
    if (es3) {
        glBindVertexArray(static_cast<GLuint>(vertexArray));
    }
    // Comes after the attributes, because restoring them binds a buffer for each one.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glBlendEquationSeparate(static_cast<GLenum>(blendEquationRgb),
                            static_cast<GLenum>(blendEquationAlpha));
    glBlendFuncSeparate(
        static_cast<GLenum>(blendSourceRgb), static_cast<GLenum>(blendDestinationRgb),
        static_cast<GLenum>(blendSourceAlpha), static_cast<GLenum>(blendDestinationAlpha));
    for (int i = 0; i < kCapabilities; ++i) {
        if (!skCapabilities[i].es3Only || es3) {
            setCapability(skCapabilities[i].name, capabilities[i]);
        }
    }

    glDepthRangef(depthRange[0], depthRange[1]);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (es3) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    }

    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        if (es3) {
            glBindSampler(unit, static_cast<GLuint>(samplers[unit]));
        }
    }
    // Last of the texture state, since the loop above leaves the highest unit active.
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glUseProgram(programToRestore());
    // With the program it was begun with current again.
    if (feedbackPaused) {
        glResumeTransformFeedback();
    }
}

// Suppose the caller's program 7 was flagged on entry. If 7 is now no program, or an unflagged one
// created since, the answer is 0; if 7 still exists and is still flagged, it is the caller's and 7
// is returned. A program that was not flagged on entry is returned without a check.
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

// Needs the default vertex array bound, which the constructor sees to, and es3 already settled.
void GLStateGuard::saveVertexAttributes() {
    for (GLuint i = 0; i < kVertexAttributes; ++i) {
        VertexAttribute& a = attributes[i];
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
        // The pointer is a client address when the attribute's buffer is 0 and an offset into that
        // buffer otherwise; it is kept as it is, together with the buffer.
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
        if (!es3) {
            continue;
        }
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
        // With a divisor other than 0 an attribute advances per instance, so all four corners of a
        // quad would read the same element.
        if (a.divisor != 0) {
            glVertexAttribDivisor(i, 0);
        }
    }
}

// The arrays of the default vertex array, which the engine's draws point at their quads.
void GLStateGuard::restoreVertexAttributes() const {
    for (GLuint i = 0; i < kVertexAttributes; ++i) {
        const VertexAttribute& a = attributes[i];
        // The pointer calls below record whichever buffer is bound at that moment as the
        // attribute's source, so it is bound first.
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
        // Integer arrays need their own call, or the shader would receive the values converted to
        // float. On ES 2 the flag keeps its default of 0 and this ES 3 call is not reached.
        if (a.integer) {
            glVertexAttribIPointer(i, a.size, static_cast<GLenum>(a.type), a.stride, a.pointer);
        } else {
            glVertexAttribPointer(i, a.size, static_cast<GLenum>(a.type),
                                  a.normalized ? GL_TRUE : GL_FALSE, a.stride, a.pointer);
        }
        if (es3) {
            glVertexAttribDivisor(i, static_cast<GLuint>(a.divisor));
        }
        if (a.enabled) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
}
