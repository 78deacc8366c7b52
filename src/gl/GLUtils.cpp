#include "gl/GLUtils.h"

#include "gl/Shader.h"

#include <GLES3/gl3.h>

namespace {

const int kDefaultAlignment = 4;
// A context that keeps reporting errors (a lost one) does not hold an upload up for ever.
constexpr int kMostEarlierErrors = 32;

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

// Errors that earlier calls left unread are reported as theirs, so that an upload is judged
// by its own calls.
void reportEarlierErrors() {
    for (int i = 0; i < kMostEarlierErrors && !checkGLError(true); ++i) {
    }
}

} // namespace

bool GLUtils::createTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                            const void* pixels, int alignment) {
    reportEarlierErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    const Texture sized{width, height, name};
    tex.id = name;
    // Storage once for the texture's life, every upload filling it. It stays mutable: the
    // curve and HSL functions re-specify the textures they are given.
    bool done = bindForUpload(sized);
    if (done) {
        const PixelFormat format = pixelFormat(channels);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format.format, GL_UNSIGNED_BYTE, nullptr);
        done = checkGLError(true) && (!pixels || updateTexture(sized, channels, pixels, alignment));
    }
    if (!done) {
        // A name without storage would make every framebuffer it is attached to incomplete.
        deleteTexture(tex);
        return false;
    }
    tex.width = width;
    tex.height = height;
    return true;
}

bool GLUtils::updateTexture(Texture const& tex, unsigned channels, const void* pixels,
                            int alignment) {
    reportEarlierErrors();
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment < 1 ? kDefaultAlignment : alignment);
    const PixelFormat format = pixelFormat(channels);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(tex.width),
                    static_cast<GLsizei>(tex.height), format.format, GL_UNSIGNED_BYTE, pixels);
    return checkGLError(true);
}

bool GLUtils::updateTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                            const void* pixels, int alignment) {
    if (tex.id != 0 && tex.width == width && tex.height == height) {
        reportEarlierErrors();
        return bindForUpload(tex) &&
               updateTexture(static_cast<Texture const&>(tex), channels, pixels, alignment);
    }
    deleteTexture(tex);
    return createTexture(tex, width, height, channels, pixels, alignment);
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

bool GLUtils::framebufferComplete() {
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
