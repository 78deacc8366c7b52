package org.karvex.render;

import java.nio.ByteBuffer;

/** A plane as an Image or ImageProxy adapter hands it over. */
final class TestPlane implements KarvexPlane {
    private final ByteBuffer buffer;
    private final int rowStride;
    private final int pixelStride;

    TestPlane(ByteBuffer buffer, int rowStride, int pixelStride) {
        this.buffer = buffer;
        this.rowStride = rowStride;
        this.pixelStride = pixelStride;
    }

    @Override
    public ByteBuffer getBuffer() {
        return buffer;
    }

    @Override
    public int getRowStride() {
        return rowStride;
    }

    @Override
    public int getPixelStride() {
        return pixelStride;
    }
}
