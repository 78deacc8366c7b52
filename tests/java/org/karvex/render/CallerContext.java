package org.karvex.render;

/**
 * An OpenGL ES 3 context of the test's own on a surfaceless EGL display, made current on the
 * thread that creates it: the caller's context of init(false). It makes the textures and
 * framebuffers a caller hands to the texture road, and deletes them when it closes.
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

    /**
     * An RGBA8 2D texture of width x height pixels of four bytes each, its first row at t = 0,
     * with linear filtering and clamped edges.
     */
    int texture(int width, int height, byte[] rgba) {
        return nativeTexture(context, width, height, rgba);
    }

    /**
     * An external texture holding the 2D texture's image through an EGL image, as a camera's
     * SurfaceTexture holds its frames; 0 where the context lacks the extensions.
     */
    int externalTexture(int texture) {
        return nativeExternalTexture(context, texture);
    }

    /** A complete framebuffer of an RGBA8 colour buffer, filled with a colour of no picture. */
    int framebuffer(int width, int height) {
        final int framebuffer = nativeFramebuffer(context, width, height);
        if (framebuffer == 0) {
            throw new IllegalStateException("no framebuffer of " + width + " x " + height);
        }
        return framebuffer;
    }

    /** The framebuffer's width x height pixels from its origin, RGBA, the bottom row first. */
    byte[] readPixels(int framebuffer, int width, int height) {
        return nativeReadPixels(framebuffer, width, height);
    }

    @Override
    public void close() {
        nativeDestroy(context);
        context = 0;
    }

    private static native long nativeCreate();
    private static native boolean nativeMakeCurrent(long context);
    private static native void nativeRelease(long context);
    private static native int nativeTexture(long context, int width, int height, byte[] rgba);
    private static native int nativeExternalTexture(long context, int texture);
    private static native int nativeFramebuffer(long context, int width, int height);
    private static native byte[] nativeReadPixels(int framebuffer, int width, int height);
    private static native void nativeDestroy(long context);
}
