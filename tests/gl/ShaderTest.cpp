/*
 * Checks how shader programs are built, how uniforms are set, how GL errors become log lines, and
 * where the drawn quad puts its texture coordinates. A program from Shader::Make goes through
 * useShader() first, then the setters, then render() into the framebuffer and viewport that are
 * current. Build tests compare the live GL programs and shaders before and after, so a leaked
 * object shows. Setter tests read uniforms back from GL, and render tests read the pixels of a
 * texture attached to the fixture's framebuffer. Error tests depend on GL keeping an error flag
 * until something reads it.
 */
#include "gl/Shader.h"
#include "GLTestSupport.h"
#include "gl/GLUtils.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <string>

namespace karvex::test {
namespace {

const int kDebug = 3; // KARVEX_LOG_DEBUG
const int kError = 6; // KARVEX_LOG_ERROR
// Logs fetched by the helpers below are cut to this length, so that they compare equal to the line
// that a failed build writes.
const size_t kErrorTextLength = 63;

const char s_coordFragment[] = R"SHADER(precision highp float;
varying vec4 coord;
void main() {
    gl_FragColor = vec4(coord.xy, 0.0, 1.0);
}
)SHADER";

const char s_copyFragment[] = R"SHADER(precision highp float;
varying vec4 coord;
uniform sampler2D inputTexture;
void main() {
    gl_FragColor = texture2D(inputTexture, coord.xy);
}
)SHADER";

// Reads every attribute so that all four stay active and keep their locations.
const char s_allAttributesVertex[] = R"SHADER(
attribute vec4 a_Vertex;
attribute vec4 a_TexCoord;
attribute vec4 a_Distortion;
attribute vec4 a_Delta;
varying vec4 coord;
void main() {
    coord = a_TexCoord + a_Distortion + a_Delta;
    gl_Position = a_Vertex;
}
)SHADER";

const char s_plainFragment[] = R"SHADER(precision highp float;
varying vec4 coord;
void main() {
    gl_FragColor = coord;
}
)SHADER";

const char s_badFragment[] = R"SHADER(precision highp float;
void main() {
    gl_FragColor = missing;
}
)SHADER";

// Enough errors for the compiler's log to run past the 63 characters the error text keeps.
const char s_badVertex[] = R"SHADER(
void main() {
    gl_Position = firstMissingName + secondMissingName + thirdMissingName;
}
)SHADER";

// The varying has another type than s_vertex gives it, which only the linker sees.
const char s_mismatchedFragment[] = R"SHADER(precision highp float;
varying vec2 coord;
void main() {
    gl_FragColor = vec4(coord, 0.0, 1.0);
}
)SHADER";

// The driver's own compile log of a source, as the error text keeps it.
std::string compileLog(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    glDeleteShader(shader);
    return std::string(log).substr(0, kErrorTextLength);
}

// Builds the pair by hand to learn what this driver says about the link, as the wording differs
// between drivers and cannot be written into the test.
std::string linkLog(const char* vertexSource, const char* fragmentSource) {
    const GLuint program = glCreateProgram();
    const GLenum types[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* sources[] = {vertexSource, fragmentSource};
    GLuint shaders[2];
    for (int i = 0; i < 2; ++i) {
        shaders[i] = glCreateShader(types[i]);
        glShaderSource(shaders[i], 1, &sources[i], nullptr);
        glCompileShader(shaders[i]);
        glAttachShader(program, shaders[i]);
    }
    glLinkProgram(program);
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    for (GLuint shader : shaders) {
        // The shaders are still attached, so this marks them for deletion and they go when the
        // program is deleted.
        glDeleteShader(shader);
    }
    glDeleteProgram(program);
    return std::string(log).substr(0, kErrorTextLength);
}

class ShaderTest : public GLTest {};

TEST_F(ShaderTest, BuildFailuresLogOnceAndLeaveNoGLObjects) {
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        std::string expectedLog;
    };
    // The logs are fetched here, before the loop takes its first list of live objects, and the
    // helpers delete what they create. With a null fragment the expected line is the log of the
    // vertex shader's own successful compile; with a null vertex it is empty.
    const Case cases[] = {
        {"fragment compile", s_vertex, s_badFragment,
         compileLog(GL_FRAGMENT_SHADER, s_badFragment)},
        {"vertex compile, long log", s_badVertex, s_plainFragment,
         compileLog(GL_VERTEX_SHADER, s_badVertex)},
        {"null vertex", nullptr, s_plainFragment, ""},
        {"null fragment", s_vertex, nullptr, compileLog(GL_VERTEX_SHADER, s_vertex)},
        {"link", s_vertex, s_mismatchedFragment, linkLog(s_vertex, s_mismatchedFragment)},
    };
    // An empty expected log would match a line that reports nothing, and the size check makes sure
    // that the long log reaches the cut.
    EXPECT_FALSE(cases[0].expectedLog.empty());
    EXPECT_EQ(cases[1].expectedLog.size(), kErrorTextLength);
    EXPECT_FALSE(cases[4].expectedLog.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GLuint> before = liveProgramsAndShaders();
        LogRecorder::clear();
        EXPECT_EQ(Shader::Make(c.vertex, c.fragment), nullptr);
        ASSERT_EQ(LogRecorder::lines().size(), 1u);
        EXPECT_EQ(LogRecorder::count(c.expectedLog, kDebug), 1u);
        EXPECT_EQ(liveProgramsAndShaders(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ShaderTest, BuildBindsAttributeNamesAndKeepsOnlyTheProgram) {
    const char* standard[] = {"a_Vertex", "a_TexCoord", "a_Distortion", "a_Delta"};
    struct Case {
        const char* name;
        std::shared_ptr<Shader> (*make)();
        GLint expected[4];
    };
    // expected follows the order of standard. In the own list a_Vertex stands at index 3, so it
    // gets location 3: a location is the index of the name in the list that was passed.
    const Case cases[] = {
        {"standard list",
         [] { return Shader::Make(s_allAttributesVertex, s_plainFragment); },
         {0, 1, 2, 3}},
        {"own list",
         [] {
             const char* names[] = {"a_Delta", "a_Distortion", "a_TexCoord", "a_Vertex"};
             return Shader::Make(s_allAttributesVertex, names, 4, s_plainFragment);
         },
         {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GLuint> before = liveProgramsAndShaders();
        std::shared_ptr<Shader> shader = c.make();
        ASSERT_NE(shader, nullptr);
        const GLuint program = shader->getProgram();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(glGetAttribLocation(program, standard[i]), c.expected[i]) << standard[i];
        }
        GLint attached = -1;
        glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0);
        std::vector<GLuint> expected = before;
        // The comparison is by order as well, so it counts on the new program being listed last.
        expected.push_back(program);
        EXPECT_EQ(liveProgramsAndShaders(), expected);
        EXPECT_TRUE(LogRecorder::lines().empty());

        shader.reset();
        EXPECT_FALSE(glIsProgram(program));
    }
}

TEST_F(ShaderTest, CheckGLErrorNamesTheCode) {
    struct Case {
        void (*raise)();
        const char* line;
    };
    const Case cases[] = {
        {[] { glEnable(0); }, "Open GL Error:glGetError() -> 0x500 : GL_INVALID_ENUM"},
        {[] { glLineWidth(-1.f); }, "Open GL Error:glGetError() -> 0x501 : GL_INVALID_VALUE"},
        {[] { glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW); },
         "Open GL Error:glGetError() -> 0x502 : GL_INVALID_OPERATION"},
        {[] {
             // Popping a debug group when none was pushed underflows the stack. The entry point
             // belongs to an extension, so its address is asked for at run time. This code is
             // logged as a bare number, without a name.
             auto pop = reinterpret_cast<PFNGLPOPDEBUGGROUPKHRPROC>(
                 eglGetProcAddress("glPopDebugGroupKHR"));
             ASSERT_NE(pop, nullptr);
             pop();
         },
         "Open GL Error:glGetError() -> 0x504"},
        {[] {
             // A framebuffer with nothing attached is incomplete, and clearing it raises the
             // error.
             GLuint fbo = 0;
             glGenFramebuffers(1, &fbo);
             glBindFramebuffer(GL_FRAMEBUFFER, fbo);
             glClear(GL_COLOR_BUFFER_BIT);
             glBindFramebuffer(GL_FRAMEBUFFER, 0);
             glDeleteFramebuffers(1, &fbo);
         },
         "Open GL Error:glGetError() -> 0x506 : GL_INVALID_FRAMEBUFFER_OPERATION"},
    };
    // With no buffer bound, glBufferData in the third case has nothing to fill and raises
    // GL_INVALID_OPERATION.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_TRUE(checkGLError(true));
    EXPECT_TRUE(LogRecorder::lines().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogRecorder::clear();
        c.raise();
        EXPECT_FALSE(checkGLError(true));
        ASSERT_EQ(LogRecorder::lines().size(), 1u);
        EXPECT_EQ(LogRecorder::count(c.line, kError), 1u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ShaderTest, SettersSkipMissingUniformsAndReportPendingErrors) {
    std::shared_ptr<Shader> shader = Shader::Make(R"SHADER(precision highp float;
varying vec4 coord;
uniform vec2 offset;
void main() {
    gl_FragColor = vec4(coord.xy + offset, 0.0, 1.0);
}
)SHADER");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->useShader());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // A name the program lacks makes no GL call, so the pending error stays unread.
    glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
    shader->setVec2("notThere", 1.f, 2.f);
    shader->setVec2(nullptr, 1.f, 2.f);
    EXPECT_TRUE(LogRecorder::lines().empty());
    // Reading the flag here also clears it, so the second half starts with just the error it
    // raises itself.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));

    glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
    shader->setVec2("offset", 0.25f, 0.5f);
    ASSERT_EQ(LogRecorder::lines().size(), 1u);
    EXPECT_EQ(
        LogRecorder::count("Open GL Error:glGetError() -> 0x502 : GL_INVALID_OPERATION", kError),
        1u);
    // The setter reported an error that was not its own and still uploaded. Both numbers are exact
    // in binary, so plain equality is enough.
    float offset[2] = {};
    glGetUniformfv(shader->getProgram(), shader->getLocation("offset"), offset);
    EXPECT_EQ(offset[0], 0.25f);
    EXPECT_EQ(offset[1], 0.5f);
}

// Every uniform takes part in the output colour. The compiler may drop one that does not, and its
// setter would then find no location and do nothing.
TEST_F(ShaderTest, SettersUploadTheirValues) {
    std::shared_ptr<Shader> shader = Shader::Make(R"SHADER(precision highp float;
varying vec4 coord;
uniform float f;
uniform int i;
uniform bool b;
uniform vec2 v2;
uniform vec4 v4;
uniform vec2 a2[3];
uniform vec4 a4[2];
uniform mat3 m3;
uniform mat4 m4;
void main() {
    vec4 sum = vec4(f + float(i) + (b ? 1.0 : 0.0)) + v2.xyxy + v4;
    sum += a2[0].xyxy + a2[1].xyxy + a2[2].xyxy + a4[0] + a4[1];
    gl_FragColor = sum + vec4(m3 * coord.xyz, 1.0) + m4 * coord;
}
)SHADER");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->useShader());
    float values[16];
    for (int k = 0; k < 16; ++k) {
        // Distinct values from 0.5 to 15.5, exact in float, so a wrong offset or a transposed
        // matrix shows up.
        values[k] = 0.5f + k;
    }
    shader->setFloat("f", 1.5f);
    shader->setInt("i", 7);
    shader->setBoolean("b", true);
    shader->setVec2("v2", 2.f, 3.f);
    shader->setVec4("v4", 4.f, 5.f, 6.f, 7.f);
    shader->setVec2s("a2", 3, values);
    shader->setVec4s("a4", 2, values);
    shader->setMatrix3x3("m3", values);
    shader->setMatrix4x4("m4", values);
    EXPECT_TRUE(LogRecorder::lines().empty());

    const GLuint program = shader->getProgram();
    auto floats = [&](const char* name, int count) {
        // glGetUniformfv writes as many floats as the uniform has, so the buffer has room for a
        // mat4 and is trimmed afterwards.
        std::vector<float> out(16, -1.f);
        glGetUniformfv(program, glGetUniformLocation(program, name), out.data());
        out.resize(count);
        return out;
    };
    auto ints = [&](const char* name) {
        GLint out = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &out);
        return out;
    };
    auto first = [&](int count, int offset) {
        return std::vector<float>(values + offset, values + offset + count);
    };
    EXPECT_EQ(floats("f", 1), std::vector<float>{1.5f});
    EXPECT_EQ(ints("i"), 7);
    EXPECT_EQ(ints("b"), 1);
    EXPECT_EQ(floats("v2", 2), (std::vector<float>{2.f, 3.f}));
    EXPECT_EQ(floats("v4", 4), (std::vector<float>{4.f, 5.f, 6.f, 7.f}));
    EXPECT_EQ(floats("a2[0]", 2), first(2, 0));
    // Element 2 of a vec2 array starts at float 2 * 2 = 4, so it holds 4.5 and 5.5; element 1 of
    // the vec4 array starts at the same float.
    EXPECT_EQ(floats("a2[2]", 2), first(2, 4));
    EXPECT_EQ(floats("a4[1]", 4), first(4, 4));
    EXPECT_EQ(floats("m3", 9), first(9, 0));
    EXPECT_EQ(floats("m4", 16), first(16, 0));

    // The uniform is true by now, so reading 0 proves that false was uploaded and is not the
    // initial value.
    shader->setBoolean("b", false);
    EXPECT_EQ(ints("b"), 0);
}

TEST_F(ShaderTest, UnbuiltProgramTouchesNoGL) {
    std::shared_ptr<Shader> working = Shader::Make(s_plainFragment);
    ASSERT_NE(working, nullptr);
    // A current program other than 0 makes it visible if the unbuilt one called glUseProgram(0).
    ASSERT_TRUE(working->useShader());

    Shader unbuilt(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(unbuilt.getProgram(), 0u);
    EXPECT_FALSE(unbuilt.useShader());
    EXPECT_EQ(unbuilt.getLocation(Shader::skUniformMVP), -1);
    unbuilt.setVec2("anything", 1.f, 2.f);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), working->getProgram());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class ShaderRenderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        fbo = GLUtils::createFBO();
    }
    void TearDown() override {
        GLUtils::unbindFbo();
        GLUtils::deleteFBO(fbo);
        for (Texture& texture : textures) {
            GLUtils::deleteTexture(texture);
        }
    }

    // Adds a texture, attaches it and clears it, which also sets the viewport to its size. The
    // reference points into the vector, so it is good until the next call adds another element.
    Texture& target(unsigned width, unsigned height) {
        textures.emplace_back();
        GLUtils::createTexture(textures.back(), width, height, 4, nullptr, 4);
        GLUtils::selectTextureToFBO(fbo, textures.back(), true);
        return textures.back();
    }

    unsigned fbo = 0;
    std::vector<Texture> textures;
};

TEST_F(ShaderRenderTest, TexCoordOriginIsTheBottomLeftOfTheViewport) {
    const unsigned width = 7, height = 5;
    Texture& out = target(width, height);
    std::shared_ptr<Shader> shader = Shader::Make(s_coordFragment);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->useShader());

    // A vertex array and an array buffer left bound, as a caller's context may have them,
    // do not take the place of the quad's client arrays.
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // In a vertex array object other than 0, OpenGL ES 3 refuses client pointers, and with an
    // array buffer bound a pointer is read as an offset into it. The draw works if render gets
    // both bindings out of the way.
    EXPECT_TRUE(shader->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4));
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    EXPECT_TRUE(LogRecorder::lines().empty());

    const std::vector<unsigned char> pixels = readTexture(out);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const unsigned char* p = &pixels[(y * width + x) * 4];
            // Red and green hold the coordinate at the texel centre: at x = y = 0 that is 0.5 / 7
            // * 255, about 18, and 0.5 / 5 * 255 = 25.5.
            EXPECT_NEAR(p[0], (x + 0.5) / width * 255.0, 1.0);
            EXPECT_NEAR(p[1], (y + 0.5) / height * 255.0, 1.0);
            EXPECT_EQ(p[2], 0);
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST_F(ShaderRenderTest, APassKeepsTheFrameUnflipped) {
    const unsigned width = 9, height = 7;
    const std::vector<unsigned char> frame = gradient(width, height, 4);
    textures.emplace_back();
    ASSERT_TRUE(GLUtils::createTexture(textures.back(), width, height, 4, frame.data(), 4));
    // Copied by value, because target() below grows the vector and may move its elements.
    const Texture input = textures.back();
    Texture& out = target(width, height);
    std::shared_ptr<Shader> shader = Shader::Make(s_copyFragment);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->useShader());
    // Unit 1 here and the 1 given to the sampler have to agree. Input and target have the same
    // size, so linear filtering samples at texel centres and returns the texels unchanged.
    GLUtils::bind(input, 1, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    shader->setInt("inputTexture", 1);
    shader->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);

    const std::vector<unsigned char> pixels = readTexture(out);
    for (size_t i = 0; i < frame.size(); ++i) {
        ASSERT_NEAR(pixels[i], frame[i], 1) << "byte " << i;
    }
}

} // namespace
} // namespace karvex::test
