package org.karvex.render;

/**
 * An OpenGL ES 3 context of the test's own on a surfaceless EGL display, made current on the
 * thread that creates it: the caller's context of init(false).
 */
final class CallerContext implements AutoCloseable {
    static {
        System.loadLibrary("karvexrender_jni_test");
    }

    private long context;

    CallerContext() {
        context = nativeCreate();
        if (context == 0 || !nativeMakeCurrent(context)) {
            throw new IllegalStateException("no OpenGL ES 3 context could be made current");
        }
    }

    /** Leaves the calling thread with no context current. */
    void release() {
        nativeRelease(context);
    }

    @Override
    public void close() {
        nativeDestroy(context);
        context = 0;
    }

    private static native long nativeCreate();
    private static native boolean nativeMakeCurrent(long context);
    private static native void nativeRelease(long context);
    private static native void nativeDestroy(long context);
}
