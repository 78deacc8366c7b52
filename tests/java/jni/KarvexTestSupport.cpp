// Native support of the Java binding's tests: the C++ engine's own bytes for a frame, through
// the public header with no Java in between (EngineReference), and a surfaceless EGL context
// that stands for the caller's context of init(false) (CallerContext).
#include "KarvexRender.h"

#include "org_karvex_render_CallerContext.h"
#include "org_karvex_render_EngineReference.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdint>
#include <cstring>

namespace {

// The sprite filter's flag, whose resources the reference loads before its first frame.
constexpr unsigned kEffectSprites = 8;

template <typename T> T* objectOf(jlong handle) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

template <typename T> jlong handleOf(T* object) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

// A Java string as the engine takes it, for the test's ASCII names.
class Text {
public:
    Text(JNIEnv* env, jstring text)
        : env(env), text(text), chars(env->GetStringUTFChars(text, nullptr)) {}
    ~Text() { env->ReleaseStringUTFChars(text, chars); }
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
    Bytes(JNIEnv* env, jbyteArray array)
        : env(env), array(array),
          elements(array ? env->GetByteArrayElements(array, nullptr) : nullptr) {}
    ~Bytes() {
        if (elements) {
            env->ReleaseByteArrayElements(array, elements, 0);
        }
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    unsigned char* data(jint offset = 0) const {
        return elements ? reinterpret_cast<unsigned char*>(elements) + offset : nullptr;
    }

private:
    JNIEnv* env;
    jbyteArray array;
    jbyte* elements;
};

EGLDisplay openDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// An OpenGL ES 3 context on a 1 x 1 pbuffer. The display stays initialised, so that engines
// on contexts of their own may come and go.
struct CallerContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;

    bool make() {
        display = openDisplay();
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            return false;
        }
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                           EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            return false;
        }
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        return surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT;
    }

    ~CallerContext() {
        if (display == EGL_NO_DISPLAY) {
            return;
        }
        if (eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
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

JNIEXPORT jlong JNICALL Java_org_karvex_render_EngineReference_nativeCreate(JNIEnv* env, jclass,
                                                                            jstring tables,
                                                                            jstring filter,
                                                                            jint flags) {
    auto* engine = new KarvexRender();
    engine->init(true);
    engine->setStaticLUTPath(Text(env, tables).c_str());
    engine->initFilterByStrID(Text(env, filter).c_str(), static_cast<unsigned>(flags));
    if (static_cast<unsigned>(flags) & kEffectSprites) {
        engine->loadZorbelResource();
    }
    if (!engine->lastCallSucceeded()) {
        delete engine;
        return 0;
    }
    return handleOf(engine);
}

JNIEXPORT void JNICALL Java_org_karvex_render_EngineReference_nativeDestroy(JNIEnv*, jclass,
                                                                            jlong engine) {
    delete objectOf<KarvexRender>(engine);
}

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
    return engine->lastCallSucceeded();
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_EngineReference_nativeFilterPlanes(
    JNIEnv* env, jclass, jlong handle, jint width, jint height, jbyteArray y, jint yRowStride,
    jbyteArray chroma, jint uOffset, jint uLength, jint vOffset, jint vLength, jint rowStride,
    jint pixelStride) {
    const Bytes yBytes(env, y);
    const Bytes chromaBytes(env, chroma);
    const KarvexPlane yPlane{yBytes.data(), env->GetArrayLength(y), yRowStride, 1};
    const KarvexPlane u{chromaBytes.data(uOffset), uLength, rowStride, pixelStride};
    const KarvexPlane v{chromaBytes.data(vOffset), vLength, rowStride, pixelStride};
    return objectOf<KarvexRender>(handle)->applyFilter(width, height, yPlane, u, v);
}

JNIEXPORT jlong JNICALL Java_org_karvex_render_CallerContext_nativeCreate(JNIEnv*, jclass) {
    auto* context = new CallerContext();
    if (!context->make()) {
        delete context;
        return 0;
    }
    return handleOf(context);
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_CallerContext_nativeMakeCurrent(JNIEnv*, jclass,
                                                                                  jlong handle) {
    const CallerContext* context = objectOf<CallerContext>(handle);
    return eglMakeCurrent(context->display, context->surface, context->surface, context->context) ==
           EGL_TRUE;
}

JNIEXPORT void JNICALL Java_org_karvex_render_CallerContext_nativeRelease(JNIEnv*, jclass,
                                                                          jlong handle) {
    eglMakeCurrent(objectOf<CallerContext>(handle)->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
}

JNIEXPORT void JNICALL Java_org_karvex_render_CallerContext_nativeDestroy(JNIEnv*, jclass,
                                                                          jlong handle) {
    delete objectOf<CallerContext>(handle);
}

} // extern "C"
