package org.karvex.render;

import android.media.Image;

import java.nio.ByteBuffer;

/**
 * Android's {@link Image} frames of three planes (YUV_420_888 from an ImageReader, a decoder or
 * CameraX's {@code ImageProxy.getImage()}) through the plane form, in place. Android only.
 */
public final class ImagePlanes {
    private ImagePlanes() {}

    /**
     * Filters the image's planes in place, as {@link KarvexRender#applyFilter(int, int,
     * KarvexPlane, KarvexPlane, KarvexPlane)} does.
     */
    public static boolean applyFilter(KarvexRender render, Image image) {
        final Image.Plane[] planes = image.getPlanes();
        if (planes.length != 3) {
            throw new IllegalArgumentException("the image has " + planes.length
                                               + " planes, not the three of a YUV 4:2:0 image");
        }
        return render.applyFilter(image.getWidth(), image.getHeight(), planeOf(planes[0]),
                                  planeOf(planes[1]), planeOf(planes[2]));
    }

    /** One of the image's planes as the engine takes it. */
    public static KarvexPlane planeOf(final Image.Plane plane) {
        return new KarvexPlane() {
            @Override
            public ByteBuffer getBuffer() {
                return plane.getBuffer();
            }

            @Override
            public int getRowStride() {
                return plane.getRowStride();
            }

            @Override
            public int getPixelStride() {
                return plane.getPixelStride();
            }
        };
    }
}
