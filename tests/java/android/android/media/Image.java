package android.media;

import java.nio.ByteBuffer;

/**
 * The part of Android's android.media.Image that the binding's Android adapter uses, with the
 * platform's signatures, so that the adapter compiles off Android.
 */
public abstract class Image implements AutoCloseable {
    public abstract int getWidth();

    public abstract int getHeight();

    public abstract Plane[] getPlanes();

    @Override
    public abstract void close();

    public abstract static class Plane {
        public abstract int getRowStride();

        public abstract int getPixelStride();

        public abstract ByteBuffer getBuffer();
    }
}
