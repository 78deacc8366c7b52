#include "gl/GLUtils.h"

#include "gl/Shader.h"

#include <GLES3/gl3.h>

namespace {

const int kDefaultAlignment = 4;

struct PixelFormat {
    GLint internalFormat;
    GLenum format;
};

// Other channel counts get format 0, which GL rejects with an error that the upload reports.
PixelFormat pixelFormat(unsigned channels) {
    switch (channels) {
    case 1:
        return {GL_R8, GL_RED};
    case 3:
        return {GL_RGB8, GL_RGB};
    case 4:
        return {GL_RGBA8, GL_RGBA};
    default:
        return {0, 0};
    }
}

bool bindForUpload(Texture const& tex) {
    return GLUtils::bind(tex, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

} // namespace

bool GLUtils::createTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                            const void* pixels, int alignment) {
    GLuint name = 0;
    glGenTextures(1, &name);
    tex.id = name;
    bool done = bindForUpload(tex);
    if (done) {
        tex.width = width;
        tex.height = height;
        // Storage once for the texture's life, every upload filling it. It stays mutable:
        // the curve and HSL functions re-specify the textures they are given.
        const PixelFormat format = pixelFormat(channels);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format.format, GL_UNSIGNED_BYTE, nullptr);
        done = checkGLError(true);
        if (done && pixels) {
            done = updateTexture(static_cast<Texture const&>(tex), channels, pixels, alignment);
        }
    }
    return checkGLError(true) && done;
}

bool GLUtils::updateTexture(Texture const& tex, unsigned channels, const void* pixels,
                            int alignment) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment < 1 ? kDefaultAlignment : alignment);
    const PixelFormat format = pixelFormat(channels);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(tex.width),
                    static_cast<GLsizei>(tex.height), format.format, GL_UNSIGNED_BYTE, pixels);
    return checkGLError(true);
}

bool GLUtils::updateTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                            const void* pixels, int alignment) {
    bool done = false;
    if (tex.id != 0 && tex.width == width && tex.height == height) {
        done = bindForUpload(tex) &&
               updateTexture(static_cast<Texture const&>(tex), channels, pixels, alignment);
    } else {
        deleteTexture(tex);
        done = createTexture(tex, width, height, channels, pixels, alignment);
    }
    return checkGLError(true) && done;
}

void GLUtils::deleteTexture(Texture& tex) {
    if (tex.id != 0) {
        const GLuint name = tex.id;
        glDeleteTextures(1, &name);
        tex.id = 0;
    }
}

bool GLUtils::bind(Texture const& tex, unsigned unit, int minFilter, int magFilter, int wrapS,
                   int wrapT) {
    return bind(static_cast<int>(tex.id), unit, minFilter, magFilter, wrapS, wrapT);
}

bool GLUtils::bind(int name, unsigned unit, int minFilter, int magFilter, int wrapS, int wrapT) {
    if (name == 0) {
        return false;
    }
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    return checkGLError(true);
}

unsigned GLUtils::createFBO() {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    return fbo;
}

void GLUtils::deleteFBO(unsigned& fbo) {
    if (fbo != 0) {
        const GLuint name = fbo;
        glDeleteFramebuffers(1, &name);
        fbo = 0;
    }
}

bool GLUtils::selectTextureToFBO(unsigned fbo, Texture const& tex, bool clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.id, 0);
    if (clear) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(0, 0, static_cast<GLsizei>(tex.width), static_cast<GLsizei>(tex.height));
    return checkGLError(true);
}

void GLUtils::invalidateColour() {
    const GLenum colour = GL_COLOR_ATTACHMENT0;
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &colour);
}

void GLUtils::unbindFbo() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
