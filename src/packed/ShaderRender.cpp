/*
 * Builds GL programs from source and wraps them in renderers. createRenderer has a shaderRenderer
 * build its program through createProgram, which compiles both stages with createShader and links
 * them. A failure at any stage is passed up as 0, false or null, with the GL objects made so far
 * deleted. These calls need a current GL context.
 */
#include "packed/ShaderRender.h"

#include "base/Log.h"
#include "packed/shaderRenderer.h"

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

unsigned int createShader(unsigned int type, const char* source) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        checkGlError("glCreateShader");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        return shader;
    }
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the terminating zero, so the buffer can be logged as a
    // string. A length of 0 means there is no log to fetch.
    if (length >= 1) {
        std::vector<char> log(length);
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        KLOGE("Could not compile %s shader:\n%s\n",
              type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
    }
    glDeleteShader(shader);
    return 0;
}

unsigned int createProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint vertexShader = createShader(GL_VERTEX_SHADER, vertexSource);
    if (vertexShader == 0) {
        return 0;
    }
    const GLuint fragmentShader = createShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        return 0;
    }
    GLuint program = glCreateProgram();
    if (program == 0) {
        checkGlError("glCreateProgram");
    } else {
        glAttachShader(program, vertexShader);
        glAttachShader(program, fragmentShader);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            KLOGE("Could not link program");
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            if (length != 0) {
                std::vector<char> log(length);
                glGetProgramInfoLog(program, length, nullptr, log.data());
                KLOGE("Could not link program:\n%s\n", log.data());
            }
            glDeleteProgram(program);
            program = 0;
        }
    }
    // On success the shaders stay attached, so GL only marks them here and frees them together
    // with the program. After a failure they go at once.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

// glGetError clears the flag it returns, and the error may stem from any GL call since the last
// check, not just the operation named.
bool checkGlError(const char* operation) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return false;
    }
    KLOGE("GL error after %s(): 0x%08x\n", operation, error);
    return true;
}

void ShaderRender::render(bool identityMatrix) {
    draw(identityMatrix);
    checkGlError("ShaderRender::render");
}

ShaderRender* createRenderer(KvRenderState* state, const char* vertexSource,
                             const char* fragmentSource, std::vector<StateParameter>& parameters) {
    auto renderer = std::make_unique<shaderRenderer>();
    // Until init succeeds the unique_ptr owns the renderer, so the early return destroys it;
    // afterwards the caller owns it. The list ends up empty either way: init swaps its entries
    // out, and the failure path clears them.
    if (!renderer->init(state, vertexSource, fragmentSource, parameters)) {
        parameters.clear();
        return nullptr;
    }
    return renderer.release();
}
