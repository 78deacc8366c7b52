package org.karvex.render;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;

/**
 * Real-time camera filters for YUV 4:2:0 frames, rendered with OpenGL ES: the engine of one
 * frame stream, over the native library {@code libkarvexrender_jni.so}.
 *
 * <p>Calling order: construct; {@link #init} once; {@link #setStaticLUTPath}; {@link
 * #setYUVsize} after init and whenever the geometry changes; {@link #initFilterByStrID}; then
 * {@link #setOrientation} and {@link #setIntensity}, since a selection resets both; {@code
 * applyFilter} once per frame; {@link #clearCache} when the stream pauses; {@link #close} at
 * the end. Frames given as planes carry their own geometry and need no {@code setYUVsize}, and
 * so do frames held in GL textures ({@link #applyFilterToTexture}, on the caller's context).
 *
 * <p>Frames are filtered in place, in the memory of the direct buffers handed over, from each
 * buffer's position to its limit; positions and limits are left as they are. Only the bytes of
 * the visible pixels are read and written, so a buffer may end right after the last visible
 * pixel of its last row, as Android's camera images do.
 *
 * <p>Threads: the object serialises its calls; a call made while another thread's call runs
 * waits for it. With the engine's own context ({@code init(true)}) any thread may call. On the
 * caller's context ({@code init(false)}) every call, {@link #close} included, must come from
 * the thread on which that context is current: the engine refuses a call made while another
 * context or none is current (false, with the reason in {@link #lastError}) and makes no GL
 * call.
 *
 * <p>Errors: misuse on the Java side throws and leaves the frame and {@link
 * #lastCallSucceeded} as they were: a buffer that is not direct, is read-only or is shorter
 * than the frame needs, a string with a NUL character, a texture matrix of other than 16
 * floats, or a layout, orientation, level or texture target outside its constants throws
 * {@link IllegalArgumentException} naming it; a null argument throws {@link
 * NullPointerException}; any call after {@link #close} throws {@link IllegalStateException}. A
 * frame, geometry, texture or filter the engine refuses returns false and leaves the frame,
 * the framebuffer or the previous filter as they were; {@link #lastError} says why.
 */
public final class KarvexRender implements AutoCloseable {
    /** Frame layout: the Y plane, then interleaved V,U pairs. */
    public static final int NV21 = 0;
    /** Frame layout: the Y plane, then interleaved U,V pairs. */
    public static final int NV12 = 1;
    /**
     * Frame layout: the Y plane, then a V plane and a U plane of height / 4 rows each, every row
     * holding two chroma rows of width / 2 bytes side by side.
     */
    public static final int YV12 = 2;

    /** Orientation codes of {@link #setOrientation}. */
    public static final int ORIENTATION_0 = 0;
    public static final int ORIENTATION_1 = 1;
    public static final int ORIENTATION_2 = 2;
    public static final int ORIENTATION_3 = 3;

    /** Effect flags of {@link #initFilterByStrID(String, int)}, combined with |. */
    public static final int EFFECT_BLOOM = 1;
    public static final int EFFECT_GLITCH = 2;
    public static final int EFFECT_FRINGING = 4;
    public static final int EFFECT_SPRITES = 8;

    /** Texture target of {@link #applyFilterToTexture}: an RGBA8 2D texture, GL_TEXTURE_2D. */
    public static final int TEXTURE_2D = 0x0DE1;
    /**
     * Texture target of {@link #applyFilterToTexture}: an external texture, as a {@code
     * SurfaceTexture} holds a camera's or decoder's frames, GL_TEXTURE_EXTERNAL_OES.
     */
    public static final int TEXTURE_EXTERNAL_OES = 0x8D65;

    /** Strategies of {@link #setOptimizationLevel}. */
    public static final int OPTIMIZATION_NORMAL = 0;
    /** Flushes the GPU pipeline between groups of effect passes. */
    public static final int OPTIMIZATION_MTK = 1;

    static {
        System.loadLibrary("karvexrender_jni");
    }

    /** A 4 x 4 texture transform. */
    private static final int TEXTURE_MATRIX_FLOATS = 16;

    /** The native engine; 0 once closed. */
    private long engine;
    /** The geometry of the last setYUVsize since init, which the layout forms' buffers need. */
    private FrameGeometry geometry;

    /** Creates the engine; {@link #init} must follow. */
    public KarvexRender() {
        engine = nativeCreate();
    }

    /**
     * With {@code ownsContext} the engine renders on an offscreen context of its own;
     * otherwise on the caller's OpenGL ES 3 context, which must be current on the calling thread
     * during this and every later call. Returns whether the engine is ready; a failed init may
     * be called again.
     */
    public synchronized boolean init(boolean ownsContext) {
        final long handle = open();
        geometry = null;
        return nativeInit(handle, ownsContext);
    }

    /** Loads the sprites of the sprite filter ahead of its first frame. */
    public synchronized void loadZorbelResource() {
        nativeLoadZorbelResource(open());
    }

    /** {@link #OPTIMIZATION_NORMAL} or {@link #OPTIMIZATION_MTK}. */
    public synchronized void setOptimizationLevel(int level) {
        final long handle = open();
        if (level != OPTIMIZATION_NORMAL && level != OPTIMIZATION_MTK) {
            throw new IllegalArgumentException(
                    "the optimisation level " + level + " is none of OPTIMIZATION_NORMAL and "
                    + "OPTIMIZATION_MTK");
        }
        nativeSetOptimizationLevel(handle, level);
    }

    /**
     * The geometry of the frames of {@code applyFilter(frame, layout)} and {@code
     * applyFilter(y, chroma, layout)}: {@code width} x {@code height} visible pixels, {@code
     * stride} bytes per row (Y and chroma rows alike), {@code scanline} rows from the start of
     * a one-buffer frame to its chroma. Returns whether the engine took it.
     */
    public synchronized boolean setYUVsize(int width, int height, int stride, int scanline,
                                           int layout) {
        final long handle = open();
        checkLayout(layout);
        geometry = new FrameGeometry(width, height, stride, scanline);
        return nativeSetYUVsize(handle, width, height, stride, scanline, layout);
    }

    /** One of {@link #ORIENTATION_0} to {@link #ORIENTATION_3}; set after the selection. */
    public synchronized void setOrientation(int orientation) {
        final long handle = open();
        if (orientation < ORIENTATION_0 || orientation > ORIENTATION_3) {
            throw new IllegalArgumentException(
                    "the orientation " + orientation + " is none of ORIENTATION_0 to "
                    + "ORIENTATION_3");
        }
        nativeSetOrientation(handle, orientation);
    }

    /** The folder of the table files that filter identifiers name. */
    public synchronized void setStaticLUTPath(String path) {
        nativeSetStaticLUTPath(open(), utf8(path, "the table folder"));
    }

    /** Selects the filter of the table file {@code id}, without effects. */
    public boolean initFilterByStrID(String id) {
        return initFilterByStrID(id, 0);
    }

    /**
     * Selects the filter of the table file {@code id} with the effects of {@code flags} ({@link
     * #EFFECT_BLOOM}, {@link #EFFECT_GLITCH}, {@link #EFFECT_FRINGING}, {@link
     * #EFFECT_SPRITES}); it resets the orientation and the intensity. Returns whether the
     * engine took it; otherwise the previous filter stays.
     */
    public synchronized boolean initFilterByStrID(String id, int flags) {
        return nativeInitFilterByStrID(open(), utf8(id, "the filter identifier"), flags);
    }

    /** Selects the filter of the table file {@code id} with a vignette of these parameters. */
    public synchronized boolean initFilterByStrIDWithVignette(String id, float amount,
                                                              float feather, float highlights,
                                                              float exposure, float roundness,
                                                              float size) {
        return nativeInitFilterByStrIDWithVignette(open(), utf8(id, "the filter identifier"),
                                                   amount, feather, highlights, exposure,
                                                   roundness, size);
    }

    /**
     * Filters a frame of the {@link #setYUVsize} geometry held in one buffer: stride * scanline
     * bytes of Y, then the chroma of {@code layout}.
     */
    public synchronized boolean applyFilter(ByteBuffer frame, int layout) {
        final long handle = open();
        checkLayout(layout);
        checkBuffer(frame, "frame");
        if (geometry != null && geometry.describesFrame()) {
            checkLength(frame, "frame", geometry.frameBytes(layout));
        }
        return nativeApplyFilter(handle, frame, frame.position(), layout);
    }

    /** Filters a frame of the {@link #setYUVsize} geometry held in a Y and a chroma buffer. */
    public synchronized boolean applyFilter(ByteBuffer y, ByteBuffer chroma, int layout) {
        final long handle = open();
        checkLayout(layout);
        checkBuffer(y, "Y");
        checkBuffer(chroma, "chroma");
        if (geometry != null && geometry.describesFrame()) {
            checkLength(y, "Y", geometry.lumaBytes());
            checkLength(chroma, "chroma", geometry.chromaBytes(layout));
        }
        return nativeApplyFilterTwoBuffers(handle, y, y.position(), chroma, chroma.position(),
                                           layout);
    }

    /**
     * Filters a frame of {@code width} x {@code height} visible pixels given as three planes, as
     * a camera's {@code YUV_420_888} image gives them: Y with a pixel stride of 1, U and V of
     * (width + 1) / 2 x (height + 1) / 2 samples sharing their row and pixel strides. The chroma
     * may be interleaved in V,U order (the U buffer starting one byte after the V buffer's
     * start), in U,V order, or lie in two planes apart with a pixel stride of 1.
     */
    public synchronized boolean applyFilter(int width, int height, ByteBuffer y, int yRowStride,
                                            ByteBuffer u, ByteBuffer v, int chromaRowStride,
                                            int chromaPixelStride) {
        return applyPlanes(width, height, y, yRowStride, 1, u, chromaRowStride,
                           chromaPixelStride, v, chromaRowStride, chromaPixelStride);
    }

    /**
     * Filters a frame of {@code width} x {@code height} visible pixels given as three planes,
     * each with strides of its own; an adapter of an {@code Image} or {@code ImageProxy} hands
     * over its planes 0, 1 and 2.
     */
    public synchronized boolean applyFilter(int width, int height, KarvexPlane y, KarvexPlane u,
                                            KarvexPlane v) {
        open();
        checkNotNull(y, "the Y plane");
        checkNotNull(u, "the U plane");
        checkNotNull(v, "the V plane");
        return applyPlanes(width, height, y.getBuffer(), y.getRowStride(), y.getPixelStride(),
                           u.getBuffer(), u.getRowStride(), u.getPixelStride(), v.getBuffer(),
                           v.getRowStride(), v.getPixelStride());
    }

    /**
     * Draws the selected look from the caller's {@code texture} of {@code target} ({@link
     * #TEXTURE_2D} or {@link #TEXTURE_EXTERNAL_OES}) into the caller's {@code framebuffer} (0
     * for the default one) over {@code width} x {@code height} pixels from its origin, on the
     * caller's context only ({@code init(false)}). {@code textureMatrix} is the texture
     * transform that {@code SurfaceTexture.getTransformMatrix} fills, 16 floats in column-major
     * order; null stands for the identity. The geometry comes from this call, not from {@link
     * #setYUVsize}. Returns whether the engine drew; otherwise {@link #lastError} says why.
     */
    public synchronized boolean applyFilterToTexture(int texture, int target,
                                                     float[] textureMatrix, int framebuffer,
                                                     int width, int height) {
        final long handle = open();
        if (target != TEXTURE_2D && target != TEXTURE_EXTERNAL_OES) {
            throw new IllegalArgumentException("the texture target 0x"
                                               + Integer.toHexString(target)
                                               + " is none of TEXTURE_2D and "
                                               + "TEXTURE_EXTERNAL_OES");
        }
        if (textureMatrix != null && textureMatrix.length != TEXTURE_MATRIX_FLOATS) {
            throw new IllegalArgumentException("the texture matrix holds "
                                               + textureMatrix.length + " floats, not "
                                               + TEXTURE_MATRIX_FLOATS);
        }
        return nativeApplyFilterToTexture(handle, texture, target, textureMatrix, framebuffer,
                                          width, height);
    }

    /** The strength of the table, 0 to 1; set after the selection. */
    public synchronized void setIntensity(float intensity) {
        nativeSetIntensity(open(), intensity);
    }

    /** The glitch configuration of the last frame of a glitch filter; 0 for other filters. */
    public synchronized int getGlitchSeed() {
        return nativeGetGlitchSeed(open());
    }

    /** Imposes a glitch configuration read from another frame (glitch filters only). */
    public synchronized void setGlitchSeed(int seed) {
        nativeSetGlitchSeed(open(), seed);
    }

    /**
     * The seed string of the sprite filter's last frame, which {@link #setZorbelSeed} gives to
     * another frame; null for other filters.
     */
    public synchronized String getZorbelSeed() {
        final byte[] seed = nativeGetZorbelSeed(open());
        return seed == null ? null : new String(seed, StandardCharsets.UTF_8);
    }

    /** Imposes the picture of a seed string (sprite filter only). */
    public synchronized void setZorbelSeed(String seed) {
        nativeSetZorbelSeed(open(), utf8(seed, "the seed string"));
    }

    /**
     * The presentation time of the frames that follow, in microseconds, until changed; a
     * negative time returns to the clock. The sprites and the glitch blocks then follow the
     * frames instead of the clock.
     */
    public synchronized void setFrameTime(long presentationTimeUs) {
        nativeSetFrameTime(open(), presentationTimeUs);
    }

    /** Frees the effect filters' frame-size resources, when the stream pauses. */
    public synchronized void clearCache() {
        nativeClearCache(open());
    }

    /**
     * Whether the engine's last call among init, setYUVsize, the filter selections, the
     * applyFilter forms and applyFilterToTexture did what it was asked.
     */
    public synchronized boolean lastCallSucceeded() {
        return nativeLastCallSucceeded(open());
    }

    /** Why the engine's last such call failed, in the words of its log line; empty otherwise. */
    public synchronized String lastError() {
        return new String(nativeLastError(open()), StandardCharsets.UTF_8);
    }

    /**
     * Destroys the engine and its GL objects (on the caller's context: call it where that
     * context is current). A second close does nothing.
     */
    @Override
    public synchronized void close() {
        if (engine != 0) {
            nativeDestroy(engine);
            engine = 0;
        }
    }

    private long open() {
        if (engine == 0) {
            throw new IllegalStateException("the KarvexRender is closed");
        }
        return engine;
    }

    private boolean applyPlanes(int width, int height, ByteBuffer y, int yRowStride,
                                int yPixelStride, ByteBuffer u, int uRowStride, int uPixelStride,
                                ByteBuffer v, int vRowStride, int vPixelStride) {
        final long handle = open();
        checkBuffer(y, "Y");
        checkBuffer(u, "U");
        checkBuffer(v, "V");
        if (width > 0 && height > 0) {
            final int chromaColumns = (width + 1) / 2;
            final int chromaRows = (height + 1) / 2;
            if (yPixelStride == 1) {
                checkLength(y, "Y", FrameGeometry.planeBytes(height, width, yRowStride, 1));
            }
            checkLength(u, "U", FrameGeometry.planeBytes(chromaRows, chromaColumns, uRowStride,
                                                         uPixelStride));
            checkLength(v, "V", FrameGeometry.planeBytes(chromaRows, chromaColumns, vRowStride,
                                                         vPixelStride));
        }
        return nativeApplyFilterPlanes(handle, width, height, y, y.position(), y.remaining(),
                                       yRowStride, yPixelStride, u, u.position(), u.remaining(),
                                       uRowStride, uPixelStride, v, v.position(), v.remaining(),
                                       vRowStride, vPixelStride);
    }

    private static void checkLayout(int layout) {
        if (layout != NV21 && layout != NV12 && layout != YV12) {
            throw new IllegalArgumentException("the layout " + layout
                                               + " is none of NV21, NV12 and YV12");
        }
    }

    private static void checkNotNull(Object argument, String name) {
        if (argument == null) {
            throw new NullPointerException(name + " is null");
        }
    }

    private static void checkBuffer(ByteBuffer buffer, String name) {
        checkNotNull(buffer, "the " + name + " buffer");
        if (!buffer.isDirect()) {
            throw new IllegalArgumentException("the " + name
                                               + " buffer is not a direct buffer: the engine "
                                               + "filters the buffer's memory in place");
        }
        if (buffer.isReadOnly()) {
            throw new IllegalArgumentException("the " + name + " buffer is read-only");
        }
    }

    private static void checkLength(ByteBuffer buffer, String name, long needed) {
        if (buffer.remaining() < needed) {
            throw new IllegalArgumentException("the " + name + " buffer holds "
                                               + buffer.remaining() + " bytes, the frame needs "
                                               + needed);
        }
    }

    /** The string in UTF-8 with a terminating NUL, as the engine takes its strings. */
    private static byte[] utf8(String text, String name) {
        checkNotNull(text, name);
        if (text.indexOf('\0') >= 0) {
            throw new IllegalArgumentException(name + " holds a NUL character");
        }
        final byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        final byte[] terminated = new byte[bytes.length + 1];
        System.arraycopy(bytes, 0, terminated, 0, bytes.length);
        return terminated;
    }

    private static native long nativeCreate();
    private static native void nativeDestroy(long engine);
    private static native boolean nativeInit(long engine, boolean ownsContext);
    private static native void nativeLoadZorbelResource(long engine);
    private static native void nativeSetOptimizationLevel(long engine, int level);
    private static native boolean nativeSetYUVsize(long engine, int width, int height,
                                                   int stride, int scanline, int layout);
    private static native void nativeSetOrientation(long engine, int orientation);
    private static native void nativeSetStaticLUTPath(long engine, byte[] path);
    private static native boolean nativeInitFilterByStrID(long engine, byte[] id, int flags);
    private static native boolean nativeInitFilterByStrIDWithVignette(long engine, byte[] id,
                                                                      float amount,
                                                                      float feather,
                                                                      float highlights,
                                                                      float exposure,
                                                                      float roundness,
                                                                      float size);
    private static native boolean nativeApplyFilter(long engine, ByteBuffer frame, int offset,
                                                    int layout);
    private static native boolean nativeApplyFilterTwoBuffers(long engine, ByteBuffer y,
                                                              int yOffset, ByteBuffer chroma,
                                                              int chromaOffset, int layout);
    private static native boolean nativeApplyFilterPlanes(long engine, int width, int height,
                                                          ByteBuffer y, int yOffset,
                                                          int yLength, int yRowStride,
                                                          int yPixelStride, ByteBuffer u,
                                                          int uOffset, int uLength,
                                                          int uRowStride, int uPixelStride,
                                                          ByteBuffer v, int vOffset,
                                                          int vLength, int vRowStride,
                                                          int vPixelStride);
    private static native boolean nativeApplyFilterToTexture(long engine, int texture,
                                                             int target, float[] textureMatrix,
                                                             int framebuffer, int width,
                                                             int height);
    private static native void nativeSetIntensity(long engine, float intensity);
    private static native int nativeGetGlitchSeed(long engine);
    private static native void nativeSetGlitchSeed(long engine, int seed);
    private static native byte[] nativeGetZorbelSeed(long engine);
    private static native void nativeSetZorbelSeed(long engine, byte[] seed);
    private static native void nativeSetFrameTime(long engine, long presentationTimeUs);
    private static native void nativeClearCache(long engine);
    private static native boolean nativeLastCallSucceeded(long engine);
    private static native byte[] nativeLastError(long engine);
}
