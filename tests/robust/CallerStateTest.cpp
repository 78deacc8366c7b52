// The engine as a guest in the caller's GL context: whatever state the caller left there does
// not change a frame, and every piece of that state reads back after the engine's call as the
// caller left it.
#include "RobustSupport.h"

#include "LogRecorder.h"
#include "TestContext.h"
#include "engine/FilterImages.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x5A;
constexpr int kError = 6; // KARVEX_LOG_ERROR
constexpr int kDebug = 3; // KARVEX_LOG_DEBUG
// Odd sizes and a stride that is no multiple of 4, so the packed road pads rows.
const FrameGeometry kShape{62, 46, 66, 52, NV21};
const Road kRoads[] = {Road::Packed, Road::Effect, Road::Sprites};
// More units than the engine uses.
constexpr int kCallerUnits = 6;
constexpr int kAttributes = 4;
constexpr int kTargetSize = 8;

const char s_callerVertex[] = R"SHADER(#version 300 es
layout(location = 0) in vec2 position;
out vec2 uv;
void main() {
    uv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
)SHADER";

const char s_callerFragment[] = R"SHADER(#version 300 es
precision highp float;
uniform sampler2D image;
in vec2 uv;
out vec4 colour;
void main() {
    colour = vec4(texture(image, uv).r, uv, 1.0);
}
)SHADER";

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The caller's program; with `captured`, its `uv` output goes to a transform feedback.
GLuint linkCallerProgram(bool captured = false) {
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, s_callerVertex);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, s_callerFragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    if (captured) {
        const char* varyings[] = {"uv"};
        // The captured outputs take effect at the next link, so they have to be named before
        // glLinkProgram.
        glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// The texture needs its storage by the time the framebuffer is drawn to. Both bindings of
// GL_FRAMEBUFFER, draw and read, are left at 0, so call it only where the earlier binding need not
// survive. The framebuffer returned is the caller's to delete.
GLuint framebufferOf(GLuint texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return framebuffer;
}

// The GL objects of the caller: a program, a vertex array over a buffer, a framebuffer to draw
// and one to read, each with its own texture, a texture per unit, a sampler, pixel buffers, and
// a transform feedback with its program and buffer.
struct CallerObjects {
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint targets[2] = {};
    GLuint framebuffer = 0;
    GLuint readFramebuffer = 0;
    GLuint textures[kCallerUnits] = {};
    GLuint sampler = 0;
    // Entry 0 is for packing, 1 for unpacking. Each holds 64 bytes, far less than a frame of 66 x
    // 52 x 3 / 2 = 5148, so a whole-frame transfer that ran through one of them would be a GL
    // error.
    GLuint pixelBuffers[2] = {};
    GLuint feedback = 0;
    GLuint feedbackProgram = 0;
    GLuint feedbackBuffer = 0;

    // Needs a current context with clean bindings. Each object is bound only while it is filled,
    // then its binding goes back to 0, so the context stays clean and a test brings the objects
    // into play by binding them.
    void make() {
        program = linkCallerProgram();
        feedbackProgram = linkCallerProgram(true);

        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        // The vertex array records the buffer bound to GL_ARRAY_BUFFER at this call, so the buffer
        // has to be bound before it and may be unbound after.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        glGenTextures(2, targets);
        for (GLuint target : targets) {
            glBindTexture(GL_TEXTURE_2D, target);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTargetSize, kTargetSize);
        }
        framebuffer = framebufferOf(targets[0]);
        readFramebuffer = framebufferOf(targets[1]);

        glGenTextures(kCallerUnits, textures);
        for (GLuint texture : textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            // 3 x 2 texels of one byte, the size CallerDrawingTest uploads. Nearest filtering
            // passes the uploaded bytes through unblended, so its pixels can be compared with
            // exact values.
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, 3, 2);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // A sampler bound to a unit overrides the filter and wrap settings of the texture there;
        // left in place, GL_NEAREST and GL_REPEAT would replace what the engine set on its own
        // textures.
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);

        glGenBuffers(2, pixelBuffers);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[0]);
        glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffers[1]);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

        glGenTransformFeedbacks(1, &feedback);
        glGenBuffers(1, &feedbackBuffer);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedbackBuffer);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    }

    // Call cleanState first: a transform feedback cannot be deleted while it is active, and a
    // program in use lives on until another one replaces it.
    void release() {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteFramebuffers(1, &readFramebuffer);
        glDeleteTextures(2, targets);
        glDeleteTextures(kCallerUnits, textures);
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(2, pixelBuffers);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteProgram(feedbackProgram);
        glDeleteBuffers(1, &feedbackBuffer);
    }
};

// Every piece of state a caller could notice, by name.
using Snapshot = std::vector<std::pair<std::string, double>>;

// glGetIntegerv writes as many values as the parameter has, 4 for a viewport, whatever `count`
// says, so `values` has room for 4. Even a single value gets an index in its name: the program is
// stored as "program[0]", the name setEntry is later given.
void addIntegers(Snapshot& s, const char* name, GLenum pname, int count = 1) {
    GLint values[4] = {};
    glGetIntegerv(pname, values);
    for (int i = 0; i < count; ++i) {
        s.emplace_back(std::string(name) + "[" + std::to_string(i) + "]", values[i]);
    }
}

// Reads the vertex array bound at the time; `array` only labels the entries. The pointer is kept
// as a number, since a Snapshot holds doubles: small buffer offsets such as 4 stay exact.
void addAttributes(Snapshot& s, const std::string& array) {
    const struct {
        const char* name;
        GLenum pname;
    } items[] = {{"enabled", GL_VERTEX_ATTRIB_ARRAY_ENABLED},
                 {"size", GL_VERTEX_ATTRIB_ARRAY_SIZE},
                 {"type", GL_VERTEX_ATTRIB_ARRAY_TYPE},
                 {"normalized", GL_VERTEX_ATTRIB_ARRAY_NORMALIZED},
                 {"integer", GL_VERTEX_ATTRIB_ARRAY_INTEGER},
                 {"stride", GL_VERTEX_ATTRIB_ARRAY_STRIDE},
                 {"buffer", GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING},
                 {"divisor", GL_VERTEX_ATTRIB_ARRAY_DIVISOR}};
    for (GLuint i = 0; i < kAttributes; ++i) {
        const std::string prefix = array + " attribute " + std::to_string(i) + " ";
        for (const auto& item : items) {
            GLint value = 0;
            glGetVertexAttribiv(i, item.pname, &value);
            s.emplace_back(prefix + item.name, value);
        }
        void* pointer = nullptr;
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        s.emplace_back(prefix + "pointer",
                       static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    }
}

// Leaves the state as it found it: the active unit and the vertex array have to be changed along
// the way and are put back. Entries come in the same order at each call, so two snapshots can be
// compared index by index. glGetError is not called, which would take a pending error away from
// the check that follows.
Snapshot snapshot() {
    Snapshot s;
    addIntegers(s, "program", GL_CURRENT_PROGRAM);
    addIntegers(s, "active texture", GL_ACTIVE_TEXTURE);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < kCallerUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const std::string name = "unit " + std::to_string(unit);
        addIntegers(s, (name + " texture").c_str(), GL_TEXTURE_BINDING_2D);
        addIntegers(s, (name + " sampler").c_str(), GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(active));
    addIntegers(s, "draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
    addIntegers(s, "read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
    addIntegers(s, "viewport", GL_VIEWPORT, 4);
    addIntegers(s, "scissor box", GL_SCISSOR_BOX, 4);
    GLfloat depthRange[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    s.emplace_back("depth range near", depthRange[0]);
    s.emplace_back("depth range far", depthRange[1]);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i) {
        s.emplace_back("clear colour[" + std::to_string(i) + "]", clear[i]);
    }
    const struct {
        const char* name;
        GLenum cap;
    } capabilities[] = {{"blend", GL_BLEND},
                        {"scissor test", GL_SCISSOR_TEST},
                        {"depth test", GL_DEPTH_TEST},
                        {"stencil test", GL_STENCIL_TEST},
                        {"cull face", GL_CULL_FACE},
                        {"dither", GL_DITHER},
                        {"polygon offset fill", GL_POLYGON_OFFSET_FILL},
                        {"alpha to coverage", GL_SAMPLE_ALPHA_TO_COVERAGE},
                        {"sample coverage", GL_SAMPLE_COVERAGE},
                        {"rasterizer discard", GL_RASTERIZER_DISCARD}};
    for (const auto& c : capabilities) {
        s.emplace_back(c.name, glIsEnabled(c.cap));
    }
    addIntegers(s, "blend source rgb", GL_BLEND_SRC_RGB);
    addIntegers(s, "blend destination rgb", GL_BLEND_DST_RGB);
    addIntegers(s, "blend source alpha", GL_BLEND_SRC_ALPHA);
    addIntegers(s, "blend destination alpha", GL_BLEND_DST_ALPHA);
    addIntegers(s, "blend equation rgb", GL_BLEND_EQUATION_RGB);
    addIntegers(s, "blend equation alpha", GL_BLEND_EQUATION_ALPHA);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) {
        s.emplace_back("colour mask[" + std::to_string(i) + "]", mask[i]);
    }
    addIntegers(s, "cull face mode", GL_CULL_FACE_MODE);
    addIntegers(s, "front face", GL_FRONT_FACE);
    addIntegers(s, "vertex array", GL_VERTEX_ARRAY_BINDING);
    addIntegers(s, "array buffer", GL_ARRAY_BUFFER_BINDING);
    // This binding is part of the vertex array object, not of the context, so it is read before
    // the default array is bound below.
    addIntegers(s, "element array buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    addAttributes(s, "bound vertex array");
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // Array 0 has attributes of its own, which an engine that binds 0 for its draws could
    // overwrite unseen while the caller's own array is bound. If 0 is bound already, both passes
    // read the same values.
    glBindVertexArray(0);
    addAttributes(s, "default vertex array");
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    addIntegers(s, "transform feedback", GL_TRANSFORM_FEEDBACK_BINDING);
    addIntegers(s, "transform feedback buffer", GL_TRANSFORM_FEEDBACK_BUFFER_BINDING);
    for (const auto& item :
         {std::make_pair("transform feedback active", GLenum(GL_TRANSFORM_FEEDBACK_ACTIVE)),
          std::make_pair("transform feedback paused", GLenum(GL_TRANSFORM_FEEDBACK_PAUSED))}) {
        GLboolean value = GL_FALSE;
        glGetBooleanv(item.second, &value);
        s.emplace_back(item.first, value);
    }
    addIntegers(s, "pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING);
    addIntegers(s, "pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
    const struct {
        const char* name;
        GLenum pname;
    } store[] = {{"unpack alignment", GL_UNPACK_ALIGNMENT},
                 {"unpack row length", GL_UNPACK_ROW_LENGTH},
                 {"unpack image height", GL_UNPACK_IMAGE_HEIGHT},
                 {"unpack skip pixels", GL_UNPACK_SKIP_PIXELS},
                 {"unpack skip rows", GL_UNPACK_SKIP_ROWS},
                 {"unpack skip images", GL_UNPACK_SKIP_IMAGES},
                 {"pack alignment", GL_PACK_ALIGNMENT},
                 {"pack row length", GL_PACK_ROW_LENGTH},
                 {"pack skip pixels", GL_PACK_SKIP_PIXELS},
                 {"pack skip rows", GL_PACK_SKIP_ROWS}};
    for (const auto& item : store) {
        addIntegers(s, item.name, item.pname);
    }
    return s;
}

// Changes the expectation, not GL. A name that matches no entry changes nothing and reports
// nothing, so it must be spelt as snapshot builds it, index included.
void setEntry(Snapshot& s, const std::string& name, double value) {
    for (auto& entry : s) {
        if (entry.first == name) {
            entry.second = value;
        }
    }
}

// GL's initial state for everything a hostile state below changes.
void cleanState() {
    // The transform feedback has to end first: while it is active and not paused, GL refuses
    // another program or another feedback object. Ending is also legal for a paused one, which
    // counts as active.
    GLboolean feedbackActive = GL_FALSE;
    glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &feedbackActive);
    if (feedbackActive) {
        glEndTransformFeedback();
    }
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glUseProgram(0);
    // Counts down so that unit 0 is the active one at the end, as in a new context.
    for (int unit = kCallerUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    glScissor(0, 0, 1, 1);
    glDepthRangef(0, 1);
    glClearColor(0, 0, 0, 0);
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                       GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                       GL_RASTERIZER_DISCARD}) {
        glDisable(cap);
    }
    glEnable(GL_DITHER);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Array 0 must be bound before the loop, which resets its attributes and leaves those of the
    // caller's own array as make() set them.
    glBindVertexArray(0);
    for (GLuint i = 0; i < kAttributes; ++i) {
        glDisableVertexAttribArray(i);
        glVertexAttribDivisor(i, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (GLenum name :
         {GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
          GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS}) {
        glPixelStorei(name, 0);
    }
    // Last, so that errors raised by the calls above go too. GL may keep several error flags and
    // returns one per call, hence the loop.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The caller's transform feedback of the caller's feedback program into its buffer.
void beginCallerFeedback(const CallerObjects& o) {
    // Each step needs the one before: the indexed buffer binding belongs to the feedback object
    // bound, and the program must be current when capture begins, since its `uv` output is what is
    // captured. From here until a pause or an end, GL accepts no other program.
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, o.feedback);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, o.feedbackBuffer);
    glUseProgram(o.feedbackProgram);
    glBeginTransformFeedback(GL_TRIANGLES);
}

// One hostile item of caller state.
struct Hostility {
    const char* name;
    void (*apply)(const CallerObjects&);
};

// The order of the rows matters to applyAll, which runs them on top of each other: Program
// replaces the deleted program of the row before it, the binding of array 0 wins over the caller's
// own array, and the feedback rows must follow Program, since no program can be bound while
// feedback runs. A new row needs a name of letters, digits and underscores, as it becomes a test
// name.
const Hostility kHostilities[] = {
    {"Blending",
     [](const CallerObjects&) {
         // Colour is added to what the target already holds, and alpha is a weighted target minus
         // source, so a draw with this blending left on depends on the old contents of the target.
         glEnable(GL_BLEND);
         glBlendFuncSeparate(GL_ONE, GL_ONE, GL_SRC_ALPHA, GL_DST_COLOR);
         glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT);
     }},
    {"ScissorTest",
     [](const CallerObjects&) {
         glEnable(GL_SCISSOR_TEST);
         glScissor(1, 1, 3, 2);
     }},
    {"RedOnly", [](const CallerObjects&) { glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE); }},
    {"CullingBothFaces",
     [](const CallerObjects&) {
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
         glFrontFace(GL_CW);
     }},
    {"DepthAndStencilNeverPass",
     [](const CallerObjects&) {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_NEVER);
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 1, 0xFF);
     }},
    {"NoDithering", [](const CallerObjects&) { glDisable(GL_DITHER); }},
    {"DiscardOffsetAndCoverage",
     [](const CallerObjects&) {
         // Discard drops primitives before rasterisation and makes GL ignore clears, so a frame
         // drawn under it would keep the old contents of its target.
         glEnable(GL_RASTERIZER_DISCARD);
         glEnable(GL_POLYGON_OFFSET_FILL);
         glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
         glEnable(GL_SAMPLE_COVERAGE);
     }},
    {"PixelStoreAndPixelBuffers",
     [](const CallerObjects& o) {
         // With a buffer bound, the pointers given to glTexImage2D and glReadPixels count as
         // offsets into it. The row lengths and skips would shift the rows the engine transfers;
         // image height and skipped images matter to 3D uploads only, but must read back all the
         // same.
         glBindBuffer(GL_PIXEL_PACK_BUFFER, o.pixelBuffers[0]);
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.pixelBuffers[1]);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
         glPixelStorei(GL_PACK_ALIGNMENT, 8);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 4096);
         glPixelStorei(GL_PACK_ROW_LENGTH, 2048);
         glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 7);
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         glPixelStorei(GL_PACK_SKIP_PIXELS, 2);
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 5);
         glPixelStorei(GL_PACK_SKIP_ROWS, 4);
         glPixelStorei(GL_UNPACK_SKIP_IMAGES, 1);
     }},
    {"VertexArrayAndArrayBuffer",
     [](const CallerObjects& o) {
         glBindVertexArray(o.vertexArray);
         glBindBuffer(GL_ARRAY_BUFFER, o.vertexBuffer);
     }},
    {"DefaultVertexArrayAttributes",
     [](const CallerObjects& o) {
         glBindVertexArray(0);
         glBindBuffer(GL_ARRAY_BUFFER, o.vertexBuffer);
         // Attributes 0 to 2 together move each item addAttributes reads away from its initial
         // value: size 3, unsigned bytes, normalized, stride 12 and offset 4 on 0, integer and
         // enabled on 1, a divisor on 0 and 2. Their buffer stays recorded after the unbinding
         // below.
         glVertexAttribPointer(0, 3, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<void*>(4));
         glVertexAttribDivisor(0, 1);
         glVertexAttribIPointer(1, 2, GL_INT, 8, nullptr);
         glEnableVertexAttribArray(1);
         glVertexAttribDivisor(2, 3);
         glBindBuffer(GL_ARRAY_BUFFER, 0);
     }},
    {"FramebufferAndViewport",
     [](const CallerObjects& o) {
         glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer);
         glViewport(2, 1, 5, 4);
     }},
    {"ClearColour", [](const CallerObjects&) { glClearColor(0.25f, 0.5f, 0.75f, 0.125f); }},
    // Legal GL: the program stays a program, flagged for deletion, while it is current.
    {"DeletedCurrentProgram",
     [](const CallerObjects&) {
         const GLuint program = linkCallerProgram();
         glUseProgram(program);
         glDeleteProgram(program);
     }},
    {"Program", [](const CallerObjects& o) { glUseProgram(o.program); }},
    {"TexturesOnUnits0To5",
     [](const CallerObjects& o) {
         for (int unit = 0; unit < kCallerUnits; ++unit) {
             glActiveTexture(GL_TEXTURE0 + unit);
             glBindTexture(GL_TEXTURE_2D, o.textures[unit]);
         }
         glBindSampler(0, o.sampler);
         glBindSampler(2, o.sampler);
     }},
    {"DepthRange", [](const CallerObjects&) { glDepthRangef(0.2f, 0.7f); }},
    {"SeparateReadAndDrawFramebuffers",
     [](const CallerObjects& o) {
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffer);
         glBindFramebuffer(GL_READ_FRAMEBUFFER, o.readFramebuffer);
     }},
    // Paused by the caller, it stays paused.
    {"PausedTransformFeedback",
     [](const CallerObjects& o) {
         beginCallerFeedback(o);
         glPauseTransformFeedback();
     }},
    // Running, where the engine's program changes and draws would fail and its draws would
    // be captured. Among all states at once it resumes the paused one of the row before.
    {"ActiveTransformFeedback",
     [](const CallerObjects& o) {
         GLboolean active = GL_FALSE;
         glGetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, &active);
         if (active) {
             glResumeTransformFeedback();
         } else {
             beginCallerFeedback(o);
         }
     }},
    {"PendingInvalidEnum",
     [](const CallerObjects&) {
         glEnable(GL_TEXTURE_2D); // no capability of OpenGL ES
     }},
};

void applyAll(const CallerObjects& o) {
    for (const Hostility& h : kHostilities) {
        h.apply(o);
    }
}

struct HostileCase {
    const char* name;
    void (*apply)(const CallerObjects&);
    bool pendingError;
    // The caller's deleted program ends with the engine's first program of its own: the
    // caller gets no program back.
    bool endsProgram;
};

// The two flags are found by the row's name, so renaming PendingInvalidEnum or
// DeletedCurrentProgram in the table has to be matched here.
std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    for (const Hostility& h : kHostilities) {
        cases.push_back({h.name, h.apply, std::strcmp(h.name, "PendingInvalidEnum") == 0,
                         std::strcmp(h.name, "DeletedCurrentProgram") == 0});
    }
    // AllAtOnce has a pending error but does not end a program: the Program row follows
    // DeletedCurrentProgram, and what is current at the end is the caller's feedback program,
    // which has not been deleted.
    cases.push_back({"AllAtOnce", applyAll, true, false});
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// What the hostile states meet: the three roads, and a look whose packed program binds a texture
// on each of units 0 to 3 (frame, table, grain and overlay).
struct Look {
    const char* name;
    Road road;
    bool grainAndOverlay;
};
// The position in this list is the index into the clean results: CallerStateTest stores two frames
// and one texture per look in this order.
const Look kLooks[] = {{"packed", Road::Packed, false},
                       {"effect", Road::Effect, false},
                       {"sprites", Road::Sprites, false},
                       {"packed with grain and overlay", Road::Packed, true}};
constexpr int kOverlayEdge = 4;

void selectLook(KarvexRenderInternal& engine, const Look& look) {
    selectRoad(engine, look.road);
    if (!look.grainAndOverlay) {
        return;
    }
    engine.initGrain(const_cast<unsigned char*>(FilterImages::filmGrain()), 0, 0.35f, 0, 0.78f, 0);
    std::vector<uint8_t> overlay(kOverlayEdge * kOverlayEdge * 4);
    for (size_t i = 0; i < overlay.size(); ++i) {
        overlay[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 40 + i * 11);
    }
    engine.debug_setRgbaOverlay(kOverlayEdge, kOverlayEdge, overlay.data());
}

// The texture road's input (a gradient of the frame's size) and its output framebuffer.
struct TextureRoadObjects {
    GLuint input = 0;
    GLuint output = 0;
    GLuint framebuffer = 0;

    void make() {
        const int w = kShape.width;
        const int h = kShape.height;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const size_t texel = i / 4;
            // Texel (x, y) gets red 4x, green 4x + y and blue 4x + 2y, modulo 256, and full alpha:
            // (10, 5) is 40, 45, 50, 255. The channels differ from each other below the first row,
            // so swapped channels or flipped rows would show.
            pixels[i] =
                static_cast<uint8_t>(i % 4 == 3 ? 255 : (texel % w) * 4 + (texel / w) * (i % 4));
        }
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glGenTextures(1, &output);
        glBindTexture(GL_TEXTURE_2D, output);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        framebuffer = framebufferOf(output);
    }
    void release() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &output);
        glDeleteTextures(1, &input);
    }
    // The output's bytes, read on the clean state.
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out(static_cast<size_t>(kShape.width) * kShape.height * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glReadPixels(0, 0, kShape.width, kShape.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return out;
    }
    // Wants the clean state, since a scissor box or colour mask would limit the clear. Zeroing the
    // output keeps an image drawn for an earlier look from passing for the result of a draw that
    // did nothing.
    void clearOutput() const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The engine gets the framebuffer by name; it is not bound here, so the binding the caller had
    // must still be there after the call.
    void draw(KarvexRenderInternal& engine) const {
        engine.applyFilterToTexture(
            {input, GL_TEXTURE_2D, nullptr, framebuffer, kShape.width, kShape.height});
    }
};

// One engine on the caller's context, with the frames it gives for every look and form on
// the clean context.
class CallerStateTest : public testing::TestWithParam<HostileCase> {
protected:
    // Runs once for all hostile states, so they share a single engine and damage from one case can
    // show in a later one. The context comes first, as the GL objects need it current; the clean
    // results are made here, before a hostile state has touched the context.
    static void SetUpTestSuite() {
        context = std::make_unique<TestContext>();
        tables = std::make_unique<TableDirectory>();
        objects.make();
        engine = std::make_unique<KarvexRenderInternal>();
        engine->init(false);
        engine->setStaticLUTPath(tables->path());
        engine->setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline,
                           kShape.type);
        input = gradientFrame(kShape, kPadding, 12);
        for (const Look& look : kLooks) {
            selectLook(*engine, look);
            // Stores the frame of look i at 2i for one buffer and at 2i + 1 for two: sprites, look
            // 2, are at 4 and 5. cleanState comes after the selection, so each frame is drawn on
            // the initial state.
            for (bool twoBuffers : {false, true}) {
                cleanState();
                clean.push_back(filtered(*engine, input, kShape, twoBuffers));
            }
        }
        textureRoad.make();
        for (const Look& look : kLooks) {
            selectLook(*engine, look);
            cleanState();
            textureRoad.clearOutput();
            textureRoad.draw(*engine);
            cleanTexture.push_back(textureRoad.pixels());
        }
    }
    static void TearDownTestSuite() {
        // Ends a feedback the last case may have left running, without which release() could not
        // delete it. The engine and the GL objects go while the context is still there, and the
        // context goes after them.
        cleanState();
        engine.reset();
        textureRoad.release();
        objects.release();
        tables.reset();
        context.reset();
        clean.clear();
        cleanTexture.clear();
    }

    static inline std::unique_ptr<TestContext> context;
    static inline std::unique_ptr<TableDirectory> tables;
    static inline CallerObjects objects;
    static inline std::unique_ptr<KarvexRenderInternal> engine;
    static inline std::vector<uint8_t> input;
    // Per look, the one-buffer then the two-buffer frame.
    static inline std::vector<std::vector<uint8_t>> clean;
    static inline TextureRoadObjects textureRoad;
    // Per look, the texture road's output.
    static inline std::vector<std::vector<uint8_t>> cleanTexture;
};

// The state reads back as before, no other error is pending and the engine logged none.
void expectCallerStateKept(const Snapshot& before, GLenum pending = GL_NO_ERROR) {
    // Takes the snapshot before other GL calls, so the state compared is what the engine left. The
    // log must have been cleared just before the engine's call, or older error lines count here
    // too.
    const Snapshot after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].second, before[i].second) << after[i].first;
    }
    // The first read must return the error expected, if there is one, and the second none, so an
    // additional error of another kind fails the test even where one was already pending.
    EXPECT_EQ(glGetError(), pending);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const LogLine& line : LogRecorder::lines()) {
        EXPECT_NE(line.priority, kError) << line.text;
    }
}

// The selection and the frame are both made on the hostile state.
TEST_P(CallerStateTest, FramesAndCallerStateAreUntouched) {
    ASSERT_TRUE(context->valid());
    const HostileCase& c = GetParam();
    // Runs through `clean` in the order SetUpTestSuite filled it: looks outside, one buffer then
    // two inside. A change to one pair of loops has to be made to the other.
    size_t frame = 0;
    for (const Look& look : kLooks) {
        for (bool twoBuffers : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << look.name << ", " << (twoBuffers ? "two buffers" : "one buffer"));
            // The iteration before ended on the hostile state, perhaps with feedback running;
            // applying it again on top would not give the same state.
            cleanState();
            c.apply(objects);
            // Reading the state leaves a pending error pending.
            Snapshot before = snapshot();
            // The snapshot is corrected, not the state: the deleted program still reads as current
            // now, and 0 is what must be read once the engine has used a program of its own.
            if (c.endsProgram) {
                setEntry(before, "program[0]", 0);
            }
            LogRecorder::clear();
            selectLook(*engine, look);
            const std::vector<uint8_t> out = filtered(*engine, input, kShape, twoBuffers);
            const std::vector<uint8_t>& expected = clean[frame++];
            const Difference d = largestDifference(out.data(), expected.data(), out.size());
            EXPECT_EQ(d.largest, 0) << "at byte " << d.at;
            expectCallerStateKept(before);
            // The selection is the first engine call to meet the pending error, so the one line
            // carries its name and the frame that follows finds none. 0x500 is GL_INVALID_ENUM,
            // raised by glEnable(GL_TEXTURE_2D). Cases without an error must not log the line at
            // all.
            EXPECT_EQ(LogRecorder::count("initFilterByStrID(): cleared 1 GL error(s) left "
                                         "pending by the caller, the first 0x500",
                                         kDebug),
                      c.pendingError ? 1u : 0u);
        }
    }
}

// The texture road on the hostile state: the same output as on the clean one, and the state
// reads back as the caller left it, its framebuffer binding included.
TEST_P(CallerStateTest, TextureRoadOutputsAndCallerStateAreUntouched) {
    ASSERT_TRUE(context->valid());
    const HostileCase& c = GetParam();
    for (size_t i = 0; i < std::size(kLooks); ++i) {
        SCOPED_TRACE(kLooks[i].name);
        cleanState();
        textureRoad.clearOutput();
        c.apply(objects);
        Snapshot before = snapshot();
        if (c.endsProgram) {
            setEntry(before, "program[0]", 0);
        }
        LogRecorder::clear();
        selectLook(*engine, kLooks[i]);
        textureRoad.draw(*engine);
        // Order matters: the state is compared before cleanState wipes it, and the output is read
        // only after, since the hostile pack settings would distort the read.
        expectCallerStateKept(before);
        cleanState();
        const std::vector<uint8_t> out = textureRoad.pixels();
        const Difference d = largestDifference(out.data(), cleanTexture[i].data(), out.size());
        EXPECT_EQ(d.largest, 0) << "at byte " << d.at;
    }
}

// hostileCases() runs while tests are registered, before the suite has made its context; it may
// only collect function pointers, and GL calls stay in `apply`.
INSTANTIATE_TEST_SUITE_P(HostileStates, CallerStateTest, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// Every operation from init to destruction on the caller's state of every hostile item at
// once; before init the engine has nothing on the context and touches nothing, not even the
// caller's pending error.
TEST(CallerOperationsTest, EveryOperationLeavesTheCallersState) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    TableDirectory tables;
    CallerObjects objects;
    objects.make();
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 8);
    const std::vector<uint8_t> overlay(4 * 4 * 4, 200);
    char seed[64] = {};
    auto engine = std::make_unique<KarvexRenderInternal>();
    const char* table = TableDirectory::kTable;
    struct Operation {
        const char* name;
        // False for operations that leave the context alone: the caller's error must then still be
        // pending afterwards. True means the engine must have cleared it by the time it returns.
        bool touchesContext;
        std::function<void()> call;
    };
    // The rows share one engine and run in this order, so each starts from what those before it
    // set up. The two rows before init must stay ahead of it, the table path and the geometry come
    // before the selections that follow, and destruction must stay last, since it leaves no engine
    // to call.
    const Operation operations[] = {
        {"clearCache before init", false, [&] { engine->clearCache(); }},
        {"initFilterByStrID before init", false,
         [&] { engine->initFilterByStrID(table, roadFlags(Road::Sprites)); }},
        {"init", true, [&] { engine->init(false); }},
        {"setStaticLUTPath", false, [&] { engine->setStaticLUTPath(tables.path()); }},
        {"setYUVsize", true,
         [&] {
             engine->setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline,
                                kShape.type);
         }},
        {"initFilterByStrID", true, [&] { engine->initFilterByStrID(table, 0); }},
        {"initFilterByStrID of no table", true,
         [&] { engine->initFilterByStrID("missing.bin", 0); }},
        {"initFilterByStrIDWithVignette", true,
         [&] {
             engine->initFilterByStrIDWithVignette(table, 0.5f, 0.5f, 0.5f, 0, 0, 1,
                                                   roadFlags(Road::Effect));
         }},
        {"debug_setRgbaOverlay", true, [&] { engine->debug_setRgbaOverlay(4, 4, overlay.data()); }},
        {"loadZorbelResource", true, [&] { engine->loadZorbelResource(); }},
        {"initFilterByStrID of sprites", true,
         [&] { engine->initFilterByStrID(table, roadFlags(Road::Sprites)); }},
        {"setZorbelSeed", true, [&] { engine->setZorbelSeed("{\"s\":900,\"g\":0}"); }},
        {"getZorbelSeed", true, [&] { engine->getZorbelSeed(seed, sizeof(seed)); }},
        {"applyFilter", true, [&] { filtered(*engine, input, kShape, true); }},
        {"setYUVsize of a new geometry", true, [&] { engine->setYUVsize(32, 16, 32, 16, NV12); }},
        {"clearCache", true, [&] { engine->clearCache(); }},
        {"destruction", true, [&] { engine.reset(); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // The hostile state is built afresh for each operation, because the check after the last
        // one read the pending error away.
        cleanState();
        applyAll(objects);
        const Snapshot before = snapshot();
        LogRecorder::clear();
        operation.call();
        expectCallerStateKept(before, operation.touchesContext ? GL_NO_ERROR : GL_INVALID_ENUM);
    }
    cleanState();
    objects.release();
}

// The caller's habits survive an engine call: a 3 x 2 one-channel image uploaded at unpack
// alignment 1 from exactly its 6 bytes, drawn with the caller's program, vertex array,
// texture unit and framebuffer, none of which it binds again.
TEST(CallerDrawingTest, UploadAndDrawGiveWhatTheyGaveBefore) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    TableDirectory tables;
    CallerObjects objects;
    objects.make();
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables.path());
    engine.setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline, kShape.type);
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 3);

    cleanState();
    // At alignment 4 GL would step 4 bytes per 3-byte row and read 7 bytes of an image that has 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glUseProgram(objects.program);
    glUniform1i(glGetUniformLocation(objects.program, "image"), 5);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, objects.textures[5]);
    glBindVertexArray(objects.vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, objects.framebuffer);
    glViewport(0, 0, kTargetSize, kTargetSize);
    // Captures nothing and binds nothing: a binding the engine failed to restore would send the
    // upload or the draw elsewhere. Pixel 0 samples at uv 1/16, inside texel 0, so its red byte is
    // `first`.
    const auto uploadAndDraw = [](uint8_t first) {
        const std::vector<uint8_t> image = {first, 40, 80, 120, 160, 200};
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RED, GL_UNSIGNED_BYTE, image.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> pixels(kTargetSize * kTargetSize * 4);
        glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const std::vector<uint8_t> before = uploadAndDraw(7);
    EXPECT_EQ(before[0], 7);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    for (Road road : kRoads) {
        SCOPED_TRACE(roadName(road));
        selectRoad(engine, road);
        filtered(engine, input, kShape, false);
        // Draws another image first, so that stale pixels cannot match: if the next upload or draw
        // had no effect, the first byte would still be 0 and not 7.
        uploadAndDraw(0);
        EXPECT_EQ(uploadAndDraw(7), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    cleanState();
    objects.release();
}

// An error the caller left pending once sent the effect road into framebuffers without
// storage, and black over the caller's frame, until the geometry changed.
enum class Moment { FirstEffectFrame, AfterClearCache, AfterPlainFrame };

class PendingErrorTest : public testing::TestWithParam<Moment> {};

TEST_P(PendingErrorTest, EffectFramesAreFilteredAsOnACleanContext) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    TableDirectory tables;
    cleanState();
    const Moment moment = GetParam();
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 5);
    // The same calls on two engines; before each of the second one's, a pending error.
    KarvexRenderInternal reference;
    KarvexRenderInternal subject;
    // Per engine, its effect frames after the moment.
    std::vector<std::vector<uint8_t>> frames[2];
    int which = 0;
    for (KarvexRenderInternal* engine : {&reference, &subject}) {
        const bool hostile = engine == &subject;
        // GL_TEXTURE_2D is no valid capability in OpenGL ES, so enabling it sets GL_INVALID_ENUM
        // and changes nothing else. Only the second engine meets it, and before each call, so the
        // two runs differ in that alone.
        const auto call = [&](auto operation) {
            if (hostile) {
                glEnable(GL_TEXTURE_2D);
            }
            operation();
        };
        call([&] { engine->init(false); });
        call([&] { engine->setStaticLUTPath(tables.path()); });
        call([&] {
            engine->setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline,
                               kShape.type);
        });
        // FirstEffectFrame skips this, so its effect frames are the first the engine draws after
        // the geometry is set. The other two moments have one effect frame behind them, then drop
        // the cache or draw a packed frame before effect frames return.
        if (moment != Moment::FirstEffectFrame) {
            call([&] { selectRoad(*engine, Road::Effect); });
            call([&] { filtered(*engine, input, kShape, false); });
        }
        if (moment == Moment::AfterClearCache) {
            call([&] { engine->clearCache(); });
        }
        if (moment == Moment::AfterPlainFrame) {
            call([&] { selectRoad(*engine, Road::Packed); });
            call([&] { filtered(*engine, input, kShape, false); });
        }
        call([&] { selectRoad(*engine, Road::Effect); });
        for (int i = 0; i < 2; ++i) {
            call([&] { frames[which].push_back(filtered(*engine, input, kShape, false)); });
        }
        // The last call raised an error for the second engine; none may be left, so the engine has
        // cleared it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ++which;
    }
    ASSERT_EQ(frames[1].size(), frames[0].size());
    for (size_t i = 0; i < frames[0].size(); ++i) {
        SCOPED_TRACE(testing::Message() << "effect frame " << i);
        // Two engines that both returned the input would agree as well, so each reference frame
        // must first differ from it in the visible part.
        EXPECT_NE(visibleDifference(frames[0][i], input, kShape), 0) << "the frame was filtered";
        const Difference d =
            largestDifference(frames[1][i].data(), frames[0][i].data(), input.size());
        EXPECT_EQ(d.largest, 0) << "at byte " << d.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, PendingErrorTest,
                         testing::Values(Moment::FirstEffectFrame, Moment::AfterClearCache,
                                         Moment::AfterPlainFrame),
                         [](const testing::TestParamInfo<Moment>& info) {
                             // A new Moment needs a case here and an entry in the Values above.
                             // The empty string after the switch is no valid gtest name, so a
                             // forgotten case is caught at registration.
                             switch (info.param) {
                             case Moment::FirstEffectFrame:
                                 return "FirstEffectFrame";
                             case Moment::AfterClearCache:
                                 return "AfterClearCache";
                             case Moment::AfterPlainFrame:
                                 return "AfterPlainFrame";
                             }
                             return "";
                         });

} // namespace
