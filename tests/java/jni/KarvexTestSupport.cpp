// Native support of the Java binding's tests: the C++ engine's own bytes for a frame, through
// the public header with no Java in between (EngineReference), and a surfaceless EGL context
// that stands for the caller's context of init(false), with the textures and framebuffers a
// caller would hand to the texture road (CallerContext).
#include "KarvexRender.h"

#include "org_karvex_render_CallerContext.h"
#include "org_karvex_render_EngineReference.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// After gl3.h, for the external target and the EGL image entry point.
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The sprite filter's flag, whose resources the reference loads before its first frame.
constexpr unsigned kEffectSprites = 8;
// A texture transform's floats.
constexpr jsize kTextureMatrixFloats = 16;
// What the tests' framebuffers hold before anything draws into them: no picture's colour.
constexpr GLfloat kClearColour[] = {1.0f, 0.0f, 1.0f, 0.5f};
constexpr int kRgbaBytes = 4;

// Turns the number Java keeps back into a pointer. Nothing checks the type, so T must be the one
// that handleOf was given. The step through intptr_t fits the 64-bit jlong to the platform's
// pointer size, and handle 0 becomes a null pointer.
template <typename T> T* objectOf(jlong handle) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

// Passes ownership to the Java side: the object lives until the matching nativeDestroy gets this
// number back. 0 is left free to mean failure.
template <typename T> jlong handleOf(T* object) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

// A Java string as the engine takes it, for the test's ASCII names.
class Text {
public:
    // The string must not be null. The characters are borrowed from the JVM and stay valid only
    // while this object lives, so a temporary in a call's argument covers just that call.
    Text(JNIEnv* env, jstring text)
        : env(env), text(text), chars(env->GetStringUTFChars(text, nullptr)) {}
    ~Text() { env->ReleaseStringUTFChars(text, chars); }
    // A copy would release the same characters a second time.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    const char* c_str() const { return chars; }

private:
    JNIEnv* env;
    jstring text;
    const char* chars;
};

// The elements of a byte array, written back when the object goes; null for a null array.
class Bytes {
public:
    // The JVM may hand out a copy of the array instead of its own storage, so Java can count on
    // seeing what native code wrote only after the destructor has run.
    Bytes(JNIEnv* env, jbyteArray array)
        : env(env), array(array),
          elements(array ? env->GetByteArrayElements(array, nullptr) : nullptr) {}
    ~Bytes() {
        if (elements) {
            // Mode 0 copies the elements back and frees the buffer; JNI_ABORT would drop the
            // filtered bytes.
            env->ReleaseByteArrayElements(array, elements, 0);
        }
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    // A null array gives null whatever the offset, instead of a small invalid pointer. The offset
    // is not checked against the array's length.
    unsigned char* data(jint offset = 0) const {
        return elements ? reinterpret_cast<unsigned char*>(elements) + offset : nullptr;
    }

private:
    JNIEnv* env;
    jbyteArray array;
    jbyte* elements;
};

EGLDisplay openDisplay() {
    // Asking without a display returns the client extensions, or null where EGL cannot list them,
    // hence the null test before the search.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// Looks for a whole name in a list separated by spaces. A plain substring search would find
// GL_OES_EGL_image_external inside GL_OES_EGL_image_external_essl3; here the underscore after the
// match rejects it and the search goes on behind it. A null list holds nothing.
bool hasExtension(const char* extensions, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)); at += length) {
        // The test for the start of the list comes first, so that at[-1] is never read before the
        // string.
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// An OpenGL ES 3 context on a 1 x 1 pbuffer, and the GL objects the tests made on it, deleted
// with it. The display stays initialised, so that engines on contexts of their own may come
// and go.
struct CallerContext {
    // The EGL_NO_ values mark what does not exist yet, which lets the destructor clean up after a
    // make() that stopped halfway.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // Every GL name and EGL image made below is recorded here as soon as it exists, so that even
    // one whose setup fails later is still cleaned up.
    std::vector<GLuint> textures;
    std::vector<GLuint> renderbuffers;
    std::vector<GLuint> framebuffers;
    std::vector<EGLImageKHR> images;

    // Creates the surface and the context but does not make them current. After false the object
    // is only fit to be deleted.
    bool make() {
        display = openDisplay();
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            return false;
        }
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                           EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig also succeeds when no config matches, so the count has to be checked as
        // well.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            return false;
        }
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        return surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT;
    }

    // Needs the context to be current. The new texture stays bound to the target, so that the
    // caller can give it its image right away and then unbind it.
    GLuint texture(GLenum target) {
        GLuint name = 0;
        glGenTextures(1, &name);
        textures.push_back(name);
        glBindTexture(target, name);
        // The default minifying filter expects mipmaps, and a texture with only level 0 would be
        // incomplete under it. External textures accept only filters without mipmaps and clamping
        // to the edge.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return name;
    }

    // An external texture of the 2D texture's image, as a camera's SurfaceTexture would hold
    // it; 0 where the display or the context lacks the extensions.
    GLuint externalTexture(GLuint texture2D) {
        const auto createImage =
            reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
        const auto targetTexture = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
            eglGetProcAddress("glEGLImageTargetTexture2DOES"));
        const auto* glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // Both the pointers and the extension lists are tested, because eglGetProcAddress may
        // return a pointer for a function that the display or context does not support.
        if (!createImage || !targetTexture ||
            !hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_gl_texture_2D_image") ||
            !hasExtension(glExtensions, "GL_OES_EGL_image_external")) {
            return 0;
        }
        const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
        // The client buffer argument carries the texture's name itself, converted to a pointer
        // type, not the address of a variable. The texture must already have its level 0 image,
        // and the context must be the one that owns it.
        EGLImageKHR image = createImage(
            display, context, EGL_GL_TEXTURE_2D_KHR,
            reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture2D)), attributes);
        if (image == EGL_NO_IMAGE_KHR) {
            return 0;
        }
        images.push_back(image);
        const GLuint name = texture(GL_TEXTURE_EXTERNAL_OES);
        targetTexture(GL_TEXTURE_EXTERNAL_OES, image);
        glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
        // glGetError also reports errors raised before this method, so it expects none to be
        // pending on entry. A texture that failed stays recorded and is deleted with the others.
        return glGetError() == GL_NO_ERROR ? name : 0;
    }

    // A framebuffer of an RGBA8 colour buffer, cleared to kClearColour.
    GLuint framebuffer(GLsizei width, GLsizei height) {
        GLuint colour = 0;
        glGenRenderbuffers(1, &colour);
        renderbuffers.push_back(colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        framebuffers.push_back(name);
        glBindFramebuffer(GL_FRAMEBUFFER, name);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // The clear reaches the whole buffer whatever the viewport is, though a scissor test left
        // enabled would limit it. The clear colour stays set in the context afterwards.
        glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // 0 can serve as the failure value because glGenFramebuffers never returns it; it names
        // the default framebuffer.
        return complete ? name : 0;
    }

    // Takes things down in order: GL objects while the context is current, then the images, the
    // context and the surface. If the context is not current on this thread, the GL deletions are
    // skipped, since they would hit the names of whichever context is.
    ~CallerContext() {
        if (display == EGL_NO_DISPLAY) {
            return;
        }
        // The context's own objects go with it; those made here are deleted while it is
        // current, as any owner of GL objects does.
        if (eglGetCurrentContext() == context) {
            glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
            glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
            // EGL puts off destroying a context that is still current, so it is released first.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        const auto destroyImage =
            reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
        for (EGLImageKHR image : images) {
            // EGL images belong to the display and would outlive the context. The function pointer
            // is used only if an image was created.
            destroyImage(display, image);
        }
        if (context != EGL_NO_CONTEXT) {
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(display, surface);
        }
    }
};

} // namespace

extern "C" {

// Builds an engine and selects its filter in one go, so that Java gets either a ready engine or 0.
// With ownsContext false, the caller's context has to be current on this thread beforehand.
JNIEXPORT jlong JNICALL Java_org_karvex_render_EngineReference_nativeCreate(
    JNIEnv* env, jclass, jstring tables, jstring filter, jint flags, jboolean ownsContext) {
    auto* engine = new KarvexRender();
    engine->init(ownsContext == JNI_TRUE);
    engine->setStaticLUTPath(Text(env, tables).c_str());
    engine->initFilterByStrID(Text(env, filter).c_str(), static_cast<unsigned>(flags));
    // flags is a bit mask: 9, which is 8 + 1, loads the resources just as 8 does.
    if (static_cast<unsigned>(flags) & kEffectSprites) {
        engine->loadZorbelResource();
    }
    if (!engine->lastCallSucceeded()) {
        // Java never learns of an engine that failed, so it has to be deleted here.
        delete engine;
        return 0;
    }
    return handleOf(engine);
}

JNIEXPORT void JNICALL Java_org_karvex_render_EngineReference_nativeDestroy(JNIEnv*, jclass,
                                                                            jlong engine) {
    delete objectOf<KarvexRender>(engine);
}

// Filters a frame in place, either as one array that holds luma and chroma together or, when
// chroma is not null, as two arrays. The size is set before every frame, so one engine can take
// frames of different shapes in turn.
JNIEXPORT jboolean JNICALL Java_org_karvex_render_EngineReference_nativeFilterLayout(
    JNIEnv* env, jclass, jlong handle, jint width, jint height, jint stride, jint scanline,
    jint layout, jbyteArray y, jbyteArray chroma) {
    KarvexRender* engine = objectOf<KarvexRender>(handle);
    const auto type = static_cast<INPUT_YUV_TYPE>(layout);
    engine->setYUVsize(width, height, stride, scanline, type);
    const Bytes yBytes(env, y);
    const Bytes chromaBytes(env, chroma);
    if (chroma) {
        engine->applyFilter(yBytes.data(), chromaBytes.data(), type);
    } else {
        engine->applyFilter(yBytes.data(), type);
    }
    // The result is read before the Bytes objects go; their destructors then bring the filtered
    // pixels into the Java arrays.
    return engine->lastCallSucceeded();
}

// Filters a frame described by planes with strides of their own. U and V are two windows into the
// one chroma array: with a pixel stride of 2 and offsets 0 and 1 they interleave.
JNIEXPORT jboolean JNICALL Java_org_karvex_render_EngineReference_nativeFilterPlanes(
    JNIEnv* env, jclass, jlong handle, jint width, jint height, jbyteArray y, jint yRowStride,
    jbyteArray chroma, jint uOffset, jint uLength, jint vOffset, jint vLength, jint rowStride,
    jint pixelStride) {
    const Bytes yBytes(env, y);
    // Both planes share this one object. With a separate copy for each, the second write-back
    // could overwrite the first plane's result with old bytes.
    const Bytes chromaBytes(env, chroma);
    // y must not be null, since its length is read here. Luma samples lie side by side, hence the
    // pixel stride of 1.
    const KarvexPlane yPlane{yBytes.data(), env->GetArrayLength(y), yRowStride, 1};
    const KarvexPlane u{chromaBytes.data(uOffset), uLength, rowStride, pixelStride};
    const KarvexPlane v{chromaBytes.data(vOffset), vLength, rowStride, pixelStride};
    return objectOf<KarvexRender>(handle)->applyFilter(width, height, yPlane, u, v);
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_EngineReference_nativeFilterTexture(
    JNIEnv* env, jclass, jlong engine, jint texture, jint target, jfloatArray textureMatrix,
    jint framebuffer, jint width, jint height) {
    float matrix[kTextureMatrixFloats] = {};
    if (textureMatrix) {
        env->GetFloatArrayRegion(textureMatrix, 0, kTextureMatrixFloats, matrix);
    }
    // A missing matrix is passed on as null rather than as sixteen zeros, which would collapse
    // every texture coordinate to one point.
    return objectOf<KarvexRender>(engine)->applyFilterToTexture(
        static_cast<unsigned>(texture), static_cast<unsigned>(target),
        textureMatrix ? matrix : nullptr, static_cast<unsigned>(framebuffer), width, height);
}

// The new context is not current yet: nativeMakeCurrent has to succeed before textures or
// framebuffers are made.
JNIEXPORT jlong JNICALL Java_org_karvex_render_CallerContext_nativeCreate(JNIEnv*, jclass) {
    auto* context = new CallerContext();
    if (!context->make()) {
        delete context;
        return 0;
    }
    return handleOf(context);
}

// A context is current for one thread only, so the GL calls that follow must come from the thread
// that called this.
JNIEXPORT jboolean JNICALL Java_org_karvex_render_CallerContext_nativeMakeCurrent(JNIEnv*, jclass,
                                                                                  jlong handle) {
    const CallerContext* context = objectOf<CallerContext>(handle);
    return eglMakeCurrent(context->display, context->surface, context->surface, context->context) ==
           EGL_TRUE;
}

// Detaches whatever context this thread has but destroys nothing, so the textures and framebuffers
// are there again after the next nativeMakeCurrent.
JNIEXPORT void JNICALL Java_org_karvex_render_CallerContext_nativeRelease(JNIEnv*, jclass,
                                                                          jlong handle) {
    eglMakeCurrent(objectOf<CallerContext>(handle)->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
}

JNIEXPORT jint JNICALL Java_org_karvex_render_CallerContext_nativeTexture(JNIEnv* env, jclass,
                                                                          jlong handle, jint width,
                                                                          jint height,
                                                                          jbyteArray rgba) {
    const Bytes pixels(env, rgba);
    const GLuint name = objectOf<CallerContext>(handle)->texture(GL_TEXTURE_2D);
    // Rows of four-byte pixels always meet GL's default unpack alignment of 4, so the array is
    // read without gaps and must hold width x height x 4 bytes. A null array gives storage with
    // undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return static_cast<jint>(name);
}

// The 2D texture must come from the same context and have its pixels already. Java gets 0 where
// external textures cannot be made, which a test can tell from a real name.
JNIEXPORT jint JNICALL Java_org_karvex_render_CallerContext_nativeExternalTexture(JNIEnv*, jclass,
                                                                                  jlong handle,
                                                                                  jint texture) {
    return static_cast<jint>(
        objectOf<CallerContext>(handle)->externalTexture(static_cast<GLuint>(texture)));
}

JNIEXPORT jint JNICALL Java_org_karvex_render_CallerContext_nativeFramebuffer(JNIEnv*, jclass,
                                                                              jlong handle,
                                                                              jint width,
                                                                              jint height) {
    return static_cast<jint>(objectOf<CallerContext>(handle)->framebuffer(width, height));
}

// Takes no handle: it reads from whichever context is current on this thread. The rows come in
// GL's order, bottom row first.
JNIEXPORT jbyteArray JNICALL Java_org_karvex_render_CallerContext_nativeReadPixels(
    JNIEnv* env, jclass, jint framebuffer, jint width, jint height) {
    // The cast comes first so that the whole product is computed in size_t; 64 x 48 pixels need
    // 12288 bytes.
    std::vector<jbyte> pixels(static_cast<size_t>(width) * height * kRgbaBytes);
    // Only the read binding is changed, so a framebuffer bound for drawing remains bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(pixels.size()));
    // When the array cannot be allocated, NewByteArray returns null with an OutOfMemoryError
    // pending, which Java sees on return.
    if (bytes) {
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(pixels.size()), pixels.data());
    }
    return bytes;
}

// The handle is invalid afterwards. Handle 0 is harmless, because deleting a null pointer does
// nothing.
JNIEXPORT void JNICALL Java_org_karvex_render_CallerContext_nativeDestroy(JNIEnv*, jclass,
                                                                          jlong handle) {
    delete objectOf<CallerContext>(handle);
}

} // extern "C"
