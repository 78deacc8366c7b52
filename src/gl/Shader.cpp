/*
 * Builds GL programs from source, sets their uniforms by name and draws a quad with them. The Make
 * overloads funnel into one that compiles, links and returns null on failure. Uniform calls act on
 * the current program, so useShader comes first, then the setters, then render. Attribute
 * locations are fixed before linking in the order of one name table, and render feeds its arrays
 * in that same order. GL errors are logged through checkGLError, which reads one per call.
 */
#include "gl/Shader.h"

#include "base/Log.h"
#include "image/MemoryBlock.h"
#include "image/StackString.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

// Only the position goes through the matrix; the texture coordinates pass unchanged, so a rotation
// matrix turns the image with the quad.
const char* s_vertex = R"SHADER(
uniform mat4 u_ModelViewProjectionMatrix;
attribute vec4 a_Vertex;
attribute vec4 a_TexCoord;
attribute vec4 a_Distortion;
attribute vec4 a_Delta;
varying vec4 coord;
void main() {
    coord = a_TexCoord;
    gl_Position = u_ModelViewProjectionMatrix * a_Vertex;
}
)SHADER";

// Must match the uniform's name in s_vertex: with another name the lookup gives -1 and the matrix
// is silently not set.
const char* const Shader::skUniformMVP = "u_ModelViewProjectionMatrix";

namespace {

// The index is the attribute's location, so this order and that of kQuadArrays have to change
// together.
const char* s_attributeNames[] = {"a_Vertex", "a_TexCoord", "a_Distortion", "a_Delta"};
const unsigned kAttributeCount = sizeof(s_attributeNames) / sizeof(s_attributeNames[0]);

// The quad as a triangle strip, one array per attribute location; a_Distortion carries the
// clip-space corners like a_Vertex.
const unsigned kQuadVertices = 4;
// Two floats per corner, in the order (-1,-1), (1,-1), (-1,1), (1,1), which a strip turns into two
// triangles; GL fills in z = 0 and w = 1.
const float kQuadCorners[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
// Same corner order as the positions, with -1 mapped to 0 and 1 to 1.
const float kQuadTexCoord[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};
const float kQuadDelta[] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
const float* const kQuadArrays[] = {kQuadCorners, kQuadTexCoord, kQuadCorners, kQuadDelta};

const unsigned kErrorTextSize = 256;

// Reads a shader's or a program's info log into `error`; empty when there is none.
template <typename GetLog>
void readInfoLog(GLint length, GetLog getLog, karvex::StackString& error) {
    error = "";
    if (length < 1) {
        return;
    }
    MemoryBlock log(static_cast<unsigned int>(length));
    if (!log.data) {
        return;
    }
    getLog(length, reinterpret_cast<GLchar*>(log.data));
    // The length GL reports includes the terminator, so this cuts no text and makes sure the
    // string ends inside the block.
    log.data[length - 1] = '\0';
    error = reinterpret_cast<const char*>(log.data);
}

// The compiler's info log becomes the error text after every compile, successful or not, so
// that a later failure reports its own log.
GLuint compileShader(GLenum type, const char* source, karvex::StackString& error) {
    if (!source) {
        return 0;
    }
    error = "";
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        error = "glCreateShader failed.";
        return 0;
    }
    const GLint sourceLength = static_cast<GLint>(std::strlen(source));
    glShaderSource(shader, 1, &source, &sourceLength);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The log has to be copied before a failed shader is deleted below.
    readInfoLog(
        length,
        [shader](GLint size, GLchar* text) { glGetShaderInfoLog(shader, size, nullptr, text); },
        error);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Every object made on the way is deleted again when building fails.
GLuint buildProgram(const char* vertexSource, const char** attributeNames, unsigned attributeCount,
                    const char* fragmentSource, karvex::StackString& error) {
    const GLuint program = glCreateProgram();
    if (program == 0) {
        error = "Cannot create program";
        return 0;
    }
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexSource, error);
    if (vertexShader == 0) {
        glDeleteProgram(program);
        return 0;
    }
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        glDeleteProgram(program);
        return 0;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    if (attributeNames && attributeCount != 0) {
        for (unsigned i = 0; i < attributeCount; ++i) {
            // A binding takes effect at the next link, so this has to precede glLinkProgram.
            glBindAttribLocation(program, i, attributeNames[i]);
        }
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        readInfoLog(
            length,
            [program](GLint size, GLchar* text) {
                glGetProgramInfoLog(program, size, nullptr, text);
            },
            error);
    }
    // The linked program keeps its executable without the shaders. While attached, a deleted
    // shader would only be flagged and would live on with the program.
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragmentShader);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

// Returns true when no error was pending. GL does not tie an error to a call, so a false may stem
// from any earlier call whose error was not read.
bool checkGLError(bool) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) {
        return true;
    }
    // Each format takes the code as its one argument, so a single snprintf serves them all.
    const char* format = "glGetError() -> 0x%x";
    switch (code) {
    case GL_INVALID_ENUM:
        format = "glGetError() -> 0x%x : GL_INVALID_ENUM";
        break;
    case GL_INVALID_VALUE:
        format = "glGetError() -> 0x%x : GL_INVALID_VALUE";
        break;
    case GL_INVALID_OPERATION:
        format = "glGetError() -> 0x%x : GL_INVALID_OPERATION";
        break;
    case GL_OUT_OF_MEMORY:
        format = "glGetError() -> 0x%x : GL_OUT_OF_MEMORY";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        format = "glGetError() -> 0x%x : GL_INVALID_FRAMEBUFFER_OPERATION";
        break;
    default:
        break;
    }
    char text[kErrorTextSize];
    std::snprintf(text, sizeof(text), format, code);
    KLOGE("Open GL Error:%s", text);
    return false;
}

// The constructor cannot report failure by a result, so program 0 is its sign, turned into null
// here.
std::shared_ptr<Shader> Shader::Make(const char* vertexSource, const char** attributeNames,
                                     unsigned attributeCount, const char* fragmentSource) {
    std::shared_ptr<Shader> shader =
        std::make_shared<Shader>(vertexSource, attributeNames, attributeCount, fragmentSource);
    if (shader->program == 0) {
        return nullptr;
    }
    return shader;
}

// Uses the attribute names that render's arrays are laid out for; names passed to the other
// overload need the same order to be drawn by render.
std::shared_ptr<Shader> Shader::Make(const char* vertexSource, const char* fragmentSource) {
    return Make(vertexSource, s_attributeNames, kAttributeCount, fragmentSource);
}

std::shared_ptr<Shader> Shader::Make(const char* fragmentSource) {
    return Make(s_vertex, fragmentSource);
}

// The info log goes out only on failure, so compiler warnings of a program that builds are
// dropped.
Shader::Shader(const char* vertexSource, const char** attributeNames, unsigned attributeCount,
               const char* fragmentSource) {
    karvex::StackString error;
    program = buildProgram(vertexSource, attributeNames, attributeCount, fragmentSource, error);
    if (program == 0) {
        KLOGD("%s", error.c_str());
    }
}

// Program names are numbers local to a context or its share group, so deleting with another
// context current could hit an unrelated program.
Shader::~Shader() {
    if (program != 0 && context.isCurrent()) {
        glDeleteProgram(program);
        program = 0;
    }
}

// GL also answers -1 for a name the linked program does not use, so setting a uniform that the
// compiler removed does nothing.
int Shader::getLocation(const char* name) {
    if (!name || program == 0) {
        return -1;
    }
    return glGetUniformLocation(program, name);
}

void Shader::setFloat(const char* name, float v) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform1f(location, v);
    }
}

void Shader::setInt(const char* name, int v) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform1i(location, v);
    }
}

void Shader::setBoolean(const char* name, bool v) {
    setInt(name, v ? 1 : 0);
}

void Shader::setVec2(const char* name, float x, float y) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform2f(location, x, y);
        checkGLError(true);
    }
}

void Shader::setVec4(const char* name, float x, float y, float z, float w) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform4f(location, x, y, z, w);
        checkGLError(true);
    }
}

// The count is in vectors, not floats: 3 reads 6 floats from values.
void Shader::setVec2s(const char* name, unsigned count, const float* values) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform2fv(location, static_cast<GLsizei>(count), values);
        checkGLError(true);
    }
}

// Here a count of 3 reads 12 floats.
void Shader::setVec4s(const char* name, unsigned count, const float* values) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniform4fv(location, static_cast<GLsizei>(count), values);
        checkGLError(true);
    }
}

void Shader::setMatrix3x3(const char* name, const float* m) {
    const int location = getLocation(name);
    if (location >= 0) {
        // GL_FALSE means no transposition, so m is read column by column.
        glUniformMatrix3fv(location, 1, GL_FALSE, m);
        checkGLError(true);
    }
}

void Shader::setMatrix4x4(const char* name, const float* m) {
    const int location = getLocation(name);
    if (location >= 0) {
        glUniformMatrix4fv(location, 1, GL_FALSE, m);
        checkGLError(true);
    }
}

// Leaves the program current, as the setters and render need.
bool Shader::useShader() {
    if (program == 0) {
        return false;
    }
    glUseProgram(program);
    return checkGLError(true);
}

// Draws into the bound framebuffer and viewport with the current program, and leaves the attribute
// arrays enabled and pointing at the static quad.
bool Shader::render(const char* matrixName, const float* matrix4x4) {
    setMatrix4x4(matrixName, matrix4x4);
    // The arrays are client memory: a vertex array object or array buffer left bound by the
    // caller's context would turn the pointers into offsets.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (unsigned i = 0; i < kAttributeCount; ++i) {
        // Stride 0 means tightly packed, two floats per vertex.
        glVertexAttribPointer(i, 2, GL_FLOAT, GL_FALSE, 0, kQuadArrays[i]);
        glEnableVertexAttribArray(i);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kQuadVertices);
    return checkGLError(true);
}
