// The native side of org.karvex.render.KarvexRender: every native method forwards to the engine
// whose address the Java object holds, through the public header only. The Java side has
// checked what it can (buffers direct, writable and long enough, enumerations in range) and
// serialises the calls; the buffers' memory is filtered where it lies.
#include "KarvexRender.h"

#include <jni.h>

// The declarations javac generates from the Java class, where the build has them: the
// compiler then checks every definition below against its native method.
#ifdef KARVEX_JNI_HEADER
#include KARVEX_JNI_HEADER
#endif

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// More than any seed string holds (63 characters and the NUL).
constexpr unsigned kSeedCapacity = 256;
// A 4 x 4 texture transform.
constexpr jsize kTextureMatrixFloats = 16;

// The handle is the address nativeCreate returned, widened to a jlong; the step through intptr_t
// brings it back to pointer width where pointers have 32 bits. Nothing is checked: a handle of 0
// gives a null pointer, which every caller except nativeDestroy goes on to dereference.
KarvexRender* engineOf(jlong handle) {
    return reinterpret_cast<KarvexRender*>(static_cast<intptr_t>(handle));
}

// The bytes of a direct buffer from `offset` on; null where the buffer has no address.
unsigned char* bytesOf(JNIEnv* env, jobject buffer, jint offset) {
    // JNI gives the start of the buffer's memory and ignores the Java position, so a caller who
    // wants to begin elsewhere has to pass that as `offset`. It counts bytes, since the base is an
    // unsigned char pointer.
    auto* base = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
    // Null is kept apart from the addition: a null base plus an offset of 16 would look like a
    // real address, and the engine could no longer tell that there is no memory.
    return base ? base + offset : nullptr;
}

// The data pointer already includes `offset`, while `length` goes through unchanged: nothing here
// subtracts one from the other. The plane points into the buffer's own memory and owns none of it.
KarvexPlane planeOf(JNIEnv* env, jobject buffer, jint offset, jint length, jint rowStride,
                    jint pixelStride) {
    return {bytesOf(env, buffer, offset), length, rowStride, pixelStride};
}

// A string the Java side encoded in UTF-8 with its terminating NUL.
std::vector<char> textOf(JNIEnv* env, jbyteArray bytes) {
    // The array's length counts the NUL, so none is added here: "abc" arrives as 4 bytes and makes
    // a vector of 4. An array without the NUL would give a text with no end.
    std::vector<char> text(static_cast<size_t>(env->GetArrayLength(bytes)));
    // Copies the bytes instead of borrowing the array's elements, so no path has anything to
    // release to the VM.
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()),
                            reinterpret_cast<jbyte*>(text.data()));
    return text;
}

// The engine's text as bytes, which Java decodes as UTF-8: it may hold file names that are no
// valid modified UTF-8, which NewStringUTF requires.
jbyteArray bytesOfText(JNIEnv* env, const char* text) {
    // The NUL stays out of the Java array, whose own length marks the end. This is the reverse of
    // textOf, which expects the NUL to be there.
    const jsize length = static_cast<jsize>(std::strlen(text));
    jbyteArray bytes = env->NewByteArray(length);
    // A failed allocation returns null with an OutOfMemoryError pending. The array must not be
    // touched then; the null goes back and Java sees the exception when the native method returns.
    if (bytes) {
        env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));
    }
    return bytes;
}

} // namespace

extern "C" {

// The VM calls this when it loads the library and refuses the load if it does not support the
// version returned.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
    // GetDirectBufferAddress came with JNI 1.4.
    return JNI_VERSION_1_6;
}

// Gives ownership of the new engine to the Java object, which has to hand the handle to
// nativeDestroy once. A C++ exception must not unwind into the VM, so a failed allocation is
// turned into a Java error here.
JNIEXPORT jlong JNICALL Java_org_karvex_render_KarvexRender_nativeCreate(JNIEnv* env, jclass) {
    try {
        return static_cast<jlong>(reinterpret_cast<intptr_t>(new KarvexRender()));
    } catch (const std::bad_alloc&) {
        jclass error = env->FindClass("java/lang/OutOfMemoryError");
        // If the class is not found, FindClass has left its own exception pending, and ThrowNew
        // must not be called with a null class.
        if (error) {
            env->ThrowNew(error, "no memory for the engine");
        }
        // ThrowNew only marks the exception as pending and does not leave the function, so a value
        // is still needed; Java gets the exception instead of the 0.
        return 0;
    }
}

// Deleting a handle of 0 does nothing. After any other handle the address is dead, and no native
// method may receive it again.
JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeDestroy(JNIEnv*, jclass,
                                                                         jlong engine) {
    delete engineOf(engine);
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeInit(JNIEnv*, jclass,
                                                                          jlong engine,
                                                                          jboolean ownsContext) {
    KarvexRender* render = engineOf(engine);
    // A jboolean is a byte, so the comparison makes a true bool of it; only the value 1 counts as
    // true.
    render->init(ownsContext == JNI_TRUE);
    // The outcome is asked for right after the call, before another call on the engine can replace
    // the record. The same pattern serves the other methods here that return lastCallSucceeded()
    // after their work.
    return render->lastCallSucceeded();
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeLoadZorbelResource(JNIEnv*, jclass,
                                                                                    jlong engine) {
    engineOf(engine)->loadZorbelResource();
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetOptimizationLevel(JNIEnv*,
                                                                                      jclass,
                                                                                      jlong engine,
                                                                                      jint level) {
    // The cast checks nothing, and Java sends a bare number. The enumerators' values are therefore
    // a contract between both sides: renumbering them here alone would silently select another
    // level.
    engineOf(engine)->setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(level));
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeSetYUVsize(
    JNIEnv*, jclass, jlong engine, jint width, jint height, jint stride, jint scanline,
    jint layout) {
    KarvexRender* render = engineOf(engine);
    render->setYUVsize(width, height, stride, scanline, static_cast<INPUT_YUV_TYPE>(layout));
    return render->lastCallSucceeded();
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetOrientation(JNIEnv*, jclass,
                                                                                jlong engine,
                                                                                jint orientation) {
    engineOf(engine)->setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetStaticLUTPath(JNIEnv* env,
                                                                                  jclass,
                                                                                  jlong engine,
                                                                                  jbyteArray path) {
    // The temporary vector lives until the end of this statement, so the pointer is valid during
    // the call and dangles afterwards. The id and seed strings below are passed under the same
    // rule.
    engineOf(engine)->setStaticLUTPath(textOf(env, path).data());
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeInitFilterByStrID(
    JNIEnv* env, jclass, jlong engine, jbyteArray id, jint flags) {
    KarvexRender* render = engineOf(engine);
    // Java has no unsigned int, so a set top bit arrives as a negative number. The cast keeps the
    // bits: -2147483648 becomes 0x80000000.
    render->initFilterByStrID(textOf(env, id).data(), static_cast<unsigned int>(flags));
    return render->lastCallSucceeded();
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeInitFilterByStrIDWithVignette(
    JNIEnv* env, jclass, jlong engine, jbyteArray id, jfloat amount, jfloat feather,
    jfloat highlights, jfloat exposure, jfloat roundness, jfloat size) {
    KarvexRender* render = engineOf(engine);
    // All six settings are floats, so the compiler cannot notice two that are swapped; their order
    // has to match the Java declaration and the engine's method.
    render->initFilterByStrIDWithVignette(textOf(env, id).data(), amount, feather, highlights,
                                          exposure, roundness, size);
    return render->lastCallSucceeded();
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeApplyFilter(
    JNIEnv* env, jclass, jlong engine, jobject frame, jint offset, jint layout) {
    KarvexRender* render = engineOf(engine);
    render->applyFilter(bytesOf(env, frame, offset), static_cast<INPUT_YUV_TYPE>(layout));
    return render->lastCallSucceeded();
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeApplyFilterTwoBuffers(
    JNIEnv* env, jclass, jlong engine, jobject y, jint yOffset, jobject chroma, jint chromaOffset,
    jint layout) {
    KarvexRender* render = engineOf(engine);
    // Each part has its own buffer and offset, but both may name the same buffer: for an unpadded
    // 640 x 480 frame the chroma could start at offset 307200, just behind the luma bytes.
    render->applyFilter(bytesOf(env, y, yOffset), bytesOf(env, chroma, chromaOffset),
                        static_cast<INPUT_YUV_TYPE>(layout));
    return render->lastCallSucceeded();
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeApplyFilterPlanes(
    JNIEnv* env, jclass, jlong engine, jint width, jint height, jobject y, jint yOffset,
    jint yLength, jint yRowStride, jint yPixelStride, jobject u, jint uOffset, jint uLength,
    jint uRowStride, jint uPixelStride, jobject v, jint vOffset, jint vLength, jint vRowStride,
    jint vPixelStride) {
    // This overload returns its outcome itself, so lastCallSucceeded is not asked. Each plane's
    // four numbers are plain ints, whose order must stay that of planeOf.
    return engineOf(engine)->applyFilter(
        width, height, planeOf(env, y, yOffset, yLength, yRowStride, yPixelStride),
        planeOf(env, u, uOffset, uLength, uRowStride, uPixelStride),
        planeOf(env, v, vOffset, vLength, vRowStride, vPixelStride));
}

JNIEXPORT jboolean JNICALL Java_org_karvex_render_KarvexRender_nativeApplyFilterToTexture(
    JNIEnv* env, jclass, jlong engine, jint texture, jint target, jfloatArray textureMatrix,
    jint framebuffer, jint width, jint height) {
    // The Java side has checked that a matrix holds all of its floats.
    float matrix[kTextureMatrixFloats] = {};
    // A null matrix is valid input and reaches the engine as null. Passing the zeroed array
    // instead would be a real transform that sends every coordinate to 0.
    if (textureMatrix) {
        env->GetFloatArrayRegion(textureMatrix, 0, kTextureMatrixFloats, matrix);
    }
    return engineOf(engine)->applyFilterToTexture(
        static_cast<unsigned int>(texture), static_cast<unsigned int>(target),
        textureMatrix ? matrix : nullptr, static_cast<unsigned int>(framebuffer), width, height);
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetIntensity(JNIEnv*, jclass,
                                                                              jlong engine,
                                                                              jfloat intensity) {
    engineOf(engine)->setIntensity(intensity);
}

JNIEXPORT jint JNICALL Java_org_karvex_render_KarvexRender_nativeGetGlitchSeed(JNIEnv*, jclass,
                                                                               jlong engine) {
    return engineOf(engine)->getGlitchSeed();
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetGlitchSeed(JNIEnv*, jclass,
                                                                               jlong engine,
                                                                               jint seed) {
    engineOf(engine)->setGlitchSeed(seed);
}

JNIEXPORT jbyteArray JNICALL Java_org_karvex_render_KarvexRender_nativeGetZorbelSeed(JNIEnv* env,
                                                                                     jclass,
                                                                                     jlong engine) {
    char seed[kSeedCapacity] = {};
    // Null without a pending exception means that the engine gave no seed, which Java can tell
    // from an empty array. `sizeof` yields the full 256 bytes because `seed` is an array, not a
    // pointer.
    if (!engineOf(engine)->getZorbelSeed(seed, sizeof seed)) {
        return nullptr;
    }
    return bytesOfText(env, seed);
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetZorbelSeed(JNIEnv* env, jclass,
                                                                               jlong engine,
                                                                               jbyteArray seed) {
    engineOf(engine)->setZorbelSeed(textOf(env, seed).data());
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeSetFrameTime(
    JNIEnv*, jclass, jlong engine, jlong presentationTimeUs) {
    // The time is passed on in microseconds, unrounded; a negative value stands for a frame
    // without a time.
    engineOf(engine)->setFrameTime(presentationTimeUs);
}

JNIEXPORT void JNICALL Java_org_karvex_render_KarvexRender_nativeClearCache(JNIEnv*, jclass,
                                                                            jlong engine) {
    engineOf(engine)->clearCache();
}

JNIEXPORT jboolean JNICALL
Java_org_karvex_render_KarvexRender_nativeLastCallSucceeded(JNIEnv*, jclass, jlong engine) {
    // Serves the methods that return nothing, such as nativeSetIntensity, whose outcome Java can
    // learn only by asking afterwards.
    return engineOf(engine)->lastCallSucceeded();
}

JNIEXPORT jbyteArray JNICALL Java_org_karvex_render_KarvexRender_nativeLastError(JNIEnv* env,
                                                                                 jclass,
                                                                                 jlong engine) {
    // The text is copied into a Java array before returning, so the result does not depend on how
    // long the engine keeps its string. An empty text gives an array of length 0, not null.
    return bytesOfText(env, engineOf(engine)->lastError());
}

} // extern "C"
