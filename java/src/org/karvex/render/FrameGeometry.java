package org.karvex.render;

/**
 * The bytes each buffer of a frame must hold. The engine reads and writes only the bytes of the
 * visible pixels, so a buffer may end right after the last visible pixel of its last row: the
 * last Y row's width bytes, the chroma pairs that serve the last chroma row's pixels, or for
 * YV12 the two chroma rows of a plane's last row.
 */
final class FrameGeometry {
    final int width;
    final int height;
    final int stride;
    final int scanline;

    FrameGeometry(int width, int height, int stride, int scanline) {
        this.width = width;
        this.height = height;
        this.stride = stride;
        this.scanline = scanline;
    }

    /** Whether the engine takes these sizes for a frame; it refuses frames of any other. */
    boolean describesFrame() {
        return width > 0 && height > 0 && stride >= width && scanline >= height;
    }

    long lumaBytes() {
        return (long) (height - 1) * stride + width;
    }

    /** The chroma after the Y rows, counted from the first chroma byte. */
    long chromaBytes(int layout) {
        if (layout == KarvexRender.YV12) {
            // A V plane then a U plane of height / 4 rows each, two chroma rows to a row.
            final int planeRows = height / 4;
            return planeRows == 0 ? 0 : (long) (2 * planeRows - 1) * stride + 2 * (width / 2);
        }
        final int rows = (height + 1) / 2;
        return (long) (rows - 1) * stride + Math.min(2 * ((width + 1) / 2), stride);
    }

    /** One buffer: stride * scanline bytes of Y, then the chroma. */
    long frameBytes(int layout) {
        return (long) stride * scanline + chromaBytes(layout);
    }

    /**
     * A plane of {@code rows} rows of {@code columns} samples; 0 for strides the engine refuses
     * (a pixel stride below 1, rows that overlap), since it then refuses the frame itself.
     */
    static long planeBytes(int rows, int columns, int rowStride, int pixelStride) {
        if (rows <= 0 || columns <= 0 || pixelStride < 1) {
            return 0;
        }
        final long rowBytes = (long) (columns - 1) * pixelStride + 1;
        if (rowStride < rowBytes) {
            return 0;
        }
        return (long) (rows - 1) * rowStride + rowBytes;
    }
}
