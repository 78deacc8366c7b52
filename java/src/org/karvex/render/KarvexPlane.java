package org.karvex.render;

import java.nio.ByteBuffer;

/**
 * One plane of a frame as a camera image describes it: the plane's bytes from the buffer's
 * position to its limit, rows {@link #getRowStride()} bytes apart, the samples of a row {@link
 * #getPixelStride()} bytes apart. Android's {@code Image.Plane} and CameraX's {@code
 * ImageProxy.PlaneProxy} have these three methods, so an adapter of either only forwards them.
 */
public interface KarvexPlane {
    /** The plane's bytes: a direct, writable buffer, filtered in place. */
    ByteBuffer getBuffer();

    /** Bytes from the start of one row to the start of the next. */
    int getRowStride();

    /** Bytes from one sample of a row to the next (1 for Y; 1 or 2 for chroma). */
    int getPixelStride();
}
