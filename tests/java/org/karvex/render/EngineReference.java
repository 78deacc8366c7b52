package org.karvex.render;

/**
 * The C++ engine itself, with a filter selected, reached through the public header with no Java
 * in between: the bytes a frame must get through the binding, and on the caller's context the
 * pixels its texture road draws.
 */
final class EngineReference implements AutoCloseable {
    static {
        System.loadLibrary("karvexrender_jni_test");
    }

    private long engine;

    /** On the engine's own context. */
    EngineReference(String tables, String filter, int flags) {
        this(tables, filter, flags, true);
    }

    /** On the engine's own context, or on the caller's context current on this thread. */
    EngineReference(String tables, String filter, int flags, boolean ownsContext) {
        engine = nativeCreate(tables, filter, flags, ownsContext);
        if (engine == 0) {
            throw new IllegalStateException("the C++ engine does not take the filter " + filter);
        }
    }

    /**
     * Filters a frame of a layout in place, with setYUVsize(width, height, stride, scanline):
     * one buffer when chroma is null, otherwise Y and chroma buffers.
     */
    boolean filterLayout(int width, int height, int stride, int scanline, int layout, byte[] y,
                         byte[] chroma) {
        return nativeFilterLayout(engine, width, height, stride, scanline, layout, y, chroma);
    }

    /** Filters a frame of three planes in place; U and V lie in one chroma array. */
    boolean filterPlanes(int width, int height, byte[] y, int yRowStride, byte[] chroma,
                         int uOffset, int uLength, int vOffset, int vLength, int rowStride,
                         int pixelStride) {
        return nativeFilterPlanes(engine, width, height, y, yRowStride, chroma, uOffset, uLength,
                                  vOffset, vLength, rowStride, pixelStride);
    }

    /** The texture road, drawing into the framebuffer; the matrix is null or of 16 floats. */
    boolean filterTexture(int texture, int target, float[] textureMatrix, int framebuffer,
                          int width, int height) {
        return nativeFilterTexture(engine, texture, target, textureMatrix, framebuffer, width,
                                   height);
    }

    @Override
    public void close() {
        nativeDestroy(engine);
        engine = 0;
    }

    private static native long nativeCreate(String tables, String filter, int flags,
                                            boolean ownsContext);
    private static native void nativeDestroy(long engine);
    private static native boolean nativeFilterLayout(long engine, int width, int height,
                                                     int stride, int scanline, int layout,
                                                     byte[] y, byte[] chroma);
    private static native boolean nativeFilterPlanes(long engine, int width, int height,
                                                     byte[] y, int yRowStride, byte[] chroma,
                                                     int uOffset, int uLength, int vOffset,
                                                     int vLength, int rowStride,
                                                     int pixelStride);
    private static native boolean nativeFilterTexture(long engine, int texture, int target,
                                                      float[] textureMatrix, int framebuffer,
                                                      int width, int height);
}
