package org.karvex.render;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.util.Arrays;
import javax.imageio.ImageIO;

/**
 * Frames of the tests: the sample photo as YUV 4:2:0 samples, laid out as the binding's forms
 * take them with every byte outside the picture PADDING, or as RGBA pixels for a texture; and a
 * table that changes every colour.
 */
final class TestFrames {
    static final String TABLE = "bent.bin";
    static final byte PADDING = (byte) 0x5A;

    private static final int TABLE_EDGE = 9;
    // Where the crops start in the photo: on the cup's rim, where the picture has texture.
    private static final int PHOTO_X = 180;
    private static final int PHOTO_Y = 100;

    private static BufferedImage photoImage;

    private TestFrames() {}

    /** The Y, U and V samples of a 4:2:0 picture, each plane without padding. */
    static final class Yuv {
        final int width;
        final int height;
        final int chromaWidth;
        final int chromaHeight;
        final byte[] y;
        final byte[] u;
        final byte[] v;

        Yuv(int width, int height) {
            this.width = width;
            this.height = height;
            chromaWidth = (width + 1) / 2;
            chromaHeight = (height + 1) / 2;
            y = new byte[width * height];
            u = new byte[chromaWidth * chromaHeight];
            v = new byte[chromaWidth * chromaHeight];
        }
    }

    private static synchronized BufferedImage photoImage() throws IOException {
        if (photoImage == null) {
            photoImage = ImageIO.read(new File(System.getProperty("karvex.samples"),
                                               "coffee.png"));
        }
        return photoImage;
    }

    /** A width x height crop of the sample photo as RGBA bytes, row by row, opaque. */
    static byte[] photoRgba(int width, int height) throws IOException {
        final BufferedImage image = photoImage();
        final byte[] rgba = new byte[width * height * 4];
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                final int rgb = image.getRGB(PHOTO_X + column, PHOTO_Y + row);
                final int at = 4 * (row * width + column);
                rgba[at] = (byte) (rgb >> 16);
                rgba[at + 1] = (byte) (rgb >> 8);
                rgba[at + 2] = (byte) rgb;
                rgba[at + 3] = (byte) 255;
            }
        }
        return rgba;
    }

    /** A width x height crop of the sample photo in full-range BT.601 YUV 4:2:0. */
    static Yuv photo(int width, int height) throws IOException {
        final BufferedImage image = photoImage();
        final Yuv picture = new Yuv(width, height);
        final double[][] r = new double[height][width];
        final double[][] g = new double[height][width];
        final double[][] b = new double[height][width];
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                final int rgb = image.getRGB(PHOTO_X + column, PHOTO_Y + row);
                r[row][column] = (rgb >> 16) & 0xFF;
                g[row][column] = (rgb >> 8) & 0xFF;
                b[row][column] = rgb & 0xFF;
                picture.y[row * width + column] = code(0.299 * r[row][column]
                                                       + 0.587 * g[row][column]
                                                       + 0.114 * b[row][column]);
            }
        }
        for (int row = 0; row < picture.chromaHeight; ++row) {
            for (int column = 0; column < picture.chromaWidth; ++column) {
                double red = 0;
                double green = 0;
                double blue = 0;
                int count = 0;
                for (int dy = 0; dy < 2 && 2 * row + dy < height; ++dy) {
                    for (int dx = 0; dx < 2 && 2 * column + dx < width; ++dx) {
                        red += r[2 * row + dy][2 * column + dx];
                        green += g[2 * row + dy][2 * column + dx];
                        blue += b[2 * row + dy][2 * column + dx];
                        ++count;
                    }
                }
                red /= count;
                green /= count;
                blue /= count;
                final int at = row * picture.chromaWidth + column;
                picture.u[at] = code(128 - 0.168736 * red - 0.331264 * green + 0.5 * blue);
                picture.v[at] = code(128 + 0.5 * red - 0.418688 * green - 0.081312 * blue);
            }
        }
        return picture;
    }

    /**
     * Writes TABLE into the folder: red, green and blue rotated and bent (n^3 entries of R, G,
     * B and an unused byte, red varying fastest).
     */
    static void writeTable(File folder) throws IOException {
        try (OutputStream out = new FileOutputStream(new File(folder, TABLE))) {
            final byte[] entry = new byte[4];
            for (int b = 0; b < TABLE_EDGE; ++b) {
                for (int g = 0; g < TABLE_EDGE; ++g) {
                    for (int r = 0; r < TABLE_EDGE; ++r) {
                        final double scale = TABLE_EDGE - 1;
                        entry[0] = code(255 * g / scale);
                        entry[1] = code(255 * Math.sqrt(b / scale));
                        entry[2] = code(255 * (r / scale) * (r / scale));
                        entry[3] = (byte) 255;
                        out.write(entry);
                    }
                }
            }
        }
    }

    /** A one-buffer frame: stride * scanline bytes of Y, then the chroma of the layout. */
    static byte[] layoutFrame(Yuv picture, int stride, int scanline, int layout) {
        final byte[] chroma = layoutChroma(picture, stride, layout);
        final byte[] frame = new byte[stride * scanline + chroma.length];
        Arrays.fill(frame, PADDING);
        final byte[] luma = plane(picture.y, picture.width, picture.height, stride);
        System.arraycopy(luma, 0, frame, 0, luma.length);
        System.arraycopy(chroma, 0, frame, stride * scanline, chroma.length);
        return frame;
    }

    /** A plane of rows `rowStride` bytes apart, ending after its last sample. */
    static byte[] plane(byte[] samples, int columns, int rows, int rowStride) {
        final byte[] plane = new byte[(rows - 1) * rowStride + columns];
        Arrays.fill(plane, PADDING);
        for (int row = 0; row < rows; ++row) {
            System.arraycopy(samples, row * columns, plane, row * rowStride, columns);
        }
        return plane;
    }

    /**
     * The chroma of a layout, ending after its last visible pixel: rows of (V, U) or (U, V)
     * pairs, or for YV12 a V plane then a U plane of height / 4 rows of two chroma rows each.
     */
    static byte[] layoutChroma(Yuv picture, int stride, int layout) {
        if (layout == KarvexRender.YV12) {
            final int planeRows = picture.height / 4;
            final int half = picture.width / 2;
            final byte[] chroma = new byte[planeRows == 0 ? 0 : (2 * planeRows - 1) * stride
                                                                + 2 * half];
            Arrays.fill(chroma, PADDING);
            for (int row = 0; row < 2 * planeRows; ++row) {
                for (int column = 0; column < half; ++column) {
                    final int at = (row / 2) * stride + (row % 2) * half + column;
                    final int sample = row * picture.chromaWidth + column;
                    chroma[at] = picture.v[sample];
                    chroma[planeRows * stride + at] = picture.u[sample];
                }
            }
            return chroma;
        }
        final int rowBytes = Math.min(2 * picture.chromaWidth, stride);
        final byte[] chroma = new byte[(picture.chromaHeight - 1) * stride + rowBytes];
        Arrays.fill(chroma, PADDING);
        final byte[] first = layout == KarvexRender.NV12 ? picture.u : picture.v;
        final byte[] second = layout == KarvexRender.NV12 ? picture.v : picture.u;
        for (int row = 0; row < picture.chromaHeight; ++row) {
            for (int column = 0; column < picture.chromaWidth; ++column) {
                final int at = row * stride + 2 * column;
                final int sample = row * picture.chromaWidth + column;
                if (2 * column < rowBytes) {
                    chroma[at] = first[sample];
                }
                if (2 * column + 1 < rowBytes) {
                    chroma[at + 1] = second[sample];
                }
            }
        }
        return chroma;
    }

    private static byte code(double value) {
        return (byte) Math.max(0, Math.min(255, (int) Math.round(value)));
    }
}
