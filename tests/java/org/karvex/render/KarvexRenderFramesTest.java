package org.karvex.render;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.util.Arrays;
import java.util.Collection;
import org.junit.BeforeClass;
import org.junit.ClassRule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameter;
import org.junit.runners.Parameterized.Parameters;

/**
 * Every buffer form filters the direct buffers' memory in place, between each buffer's position
 * and limit, and gives the bytes the C++ engine gives the same frame through the same call. The
 * buffers end right after their last visible pixel, so any byte the binding or the engine
 * touched beyond them would show in the guards around them.
 */
@RunWith(Parameterized.class)
public class KarvexRenderFramesTest {
    private enum Form { ONE_BUFFER, TWO_BUFFERS, PLANE_BUFFERS, PLANE_OBJECTS }

    /** The chroma arrangements of the plane forms. */
    private enum Chroma { NV21_ORDER, NV12_ORDER, U_PLANE_FIRST, V_PLANE_FIRST }

    /** A frame: its form, its sizes, and the layout or chroma arrangement of its form. */
    private static final class Frame {
        Form form;
        int layout;
        Chroma chroma;
        int width;
        int height;
        int stride;
        int scanline;
        int chromaStride;
        int flags;
    }

    @ClassRule public static final TemporaryFolder TABLES = new TemporaryFolder();

    @Parameter(0) public String name;
    @Parameter(1) public Frame frame;

    @Parameters(name = "{0}")
    public static Collection<Object[]> frames() {
        final int effects = KarvexRender.EFFECT_BLOOM | KarvexRender.EFFECT_FRINGING;
        return Arrays.asList(
                layout("OneBufferNv21", Form.ONE_BUFFER, KarvexRender.NV21, 62, 38, 72, 40, 0),
                layout("OneBufferNv12", Form.ONE_BUFFER, KarvexRender.NV12, 61, 37, 64, 38, 0),
                layout("OneBufferYv12", Form.ONE_BUFFER, KarvexRender.YV12, 64, 40, 72, 44, 0),
                layout("TwoBuffersNv21", Form.TWO_BUFFERS, KarvexRender.NV21, 61, 37, 64, 37, 0),
                layout("TwoBuffersNv12", Form.TWO_BUFFERS, KarvexRender.NV12, 62, 38, 72, 38, 0),
                layout("TwoBuffersYv12", Form.TWO_BUFFERS, KarvexRender.YV12, 62, 38, 64, 38, 0),
                layout("OneBufferNv21Effects", Form.ONE_BUFFER, KarvexRender.NV21, 62, 38, 72, 40,
                       effects),
                planes("PlanesNv21Order", Form.PLANE_BUFFERS, Chroma.NV21_ORDER, 62, 38, 64, 64,
                       0),
                planes("PlanesNv12Order", Form.PLANE_OBJECTS, Chroma.NV12_ORDER, 61, 37, 64, 64,
                       0),
                planes("PlanesUFirst", Form.PLANE_BUFFERS, Chroma.U_PLANE_FIRST, 62, 38, 64, 32,
                       0),
                planes("PlanesVFirst", Form.PLANE_OBJECTS, Chroma.V_PLANE_FIRST, 61, 37, 72, 40,
                       0),
                planes("PlanesNv21OrderChromaStrideOfItsOwn", Form.PLANE_OBJECTS,
                       Chroma.NV21_ORDER, 62, 38, 64, 80, 0),
                planes("PlanesUFirstEffects", Form.PLANE_BUFFERS, Chroma.U_PLANE_FIRST, 62, 38, 64,
                       32, effects));
    }

    private static String tables;

    @BeforeClass
    public static void writeTable() throws IOException {
        TestFrames.writeTable(TABLES.getRoot());
        tables = TABLES.getRoot().getPath();
    }

    @Test
    public void filtersTheBuffersInPlaceAsTheEngineDoes() throws IOException {
        final TestFrames.Yuv picture = TestFrames.photo(frame.width, frame.height);
        final byte[][] input = frame.form == Form.ONE_BUFFER || frame.form == Form.TWO_BUFFERS
                                       ? layoutBuffers(picture)
                                       : planeBuffers(picture);
        final GuardedBuffer[] guarded = new GuardedBuffer[input.length];
        for (int i = 0; i < input.length; ++i) {
            guarded[i] = new GuardedBuffer(input[i]);
        }
        final byte[][] expected = new byte[input.length][];
        for (int i = 0; i < input.length; ++i) {
            expected[i] = input[i].clone();
        }

        try (KarvexRender render = new KarvexRender();
             EngineReference reference =
                     new EngineReference(tables, TestFrames.TABLE, frame.flags)) {
            assertTrue(render.init(true));
            render.setStaticLUTPath(tables);
            assertTrue(render.lastError(), render.initFilterByStrID(TestFrames.TABLE, frame.flags));
            assertTrue(render.lastError(), filter(render, guarded));
            assertTrue(filter(reference, expected));
        }

        for (int i = 0; i < input.length; ++i) {
            assertArrayEquals("buffer " + i, expected[i], guarded[i].content());
            assertTrue("the guards of buffer " + i, guarded[i].guardsIntact());
        }
        assertFalse("the table changed no byte", Arrays.equals(input[0], guarded[0].content()));
    }

    /** The frame's buffers: one frame, or Y and chroma. */
    private byte[][] layoutBuffers(TestFrames.Yuv picture) {
        if (frame.form == Form.ONE_BUFFER) {
            return new byte[][] {
                    TestFrames.layoutFrame(picture, frame.stride, frame.scanline, frame.layout)};
        }
        return new byte[][] {TestFrames.plane(picture.y, frame.width, frame.height, frame.stride),
                             TestFrames.layoutChroma(picture, frame.stride, frame.layout)};
    }

    /** Y, and one chroma block that holds the U and the V plane. */
    private byte[][] planeBuffers(TestFrames.Yuv picture) {
        final byte[] chroma = new byte[chromaOffset(true) + chromaPlaneBytes()];
        Arrays.fill(chroma, TestFrames.PADDING);
        final int pixelStride = pixelStride();
        for (int row = 0; row < picture.chromaHeight; ++row) {
            for (int column = 0; column < picture.chromaWidth; ++column) {
                final int at = row * frame.chromaStride + column * pixelStride;
                final int sample = row * picture.chromaWidth + column;
                chroma[uOffset() + at] = picture.u[sample];
                chroma[vOffset() + at] = picture.v[sample];
            }
        }
        return new byte[][] {TestFrames.plane(picture.y, frame.width, frame.height, frame.stride),
                             chroma};
    }

    private boolean filter(KarvexRender render, GuardedBuffer[] buffers) {
        switch (frame.form) {
        case ONE_BUFFER:
            assertTrue(render.setYUVsize(frame.width, frame.height, frame.stride, frame.scanline,
                                         frame.layout));
            return render.applyFilter(buffers[0].window(), frame.layout);
        case TWO_BUFFERS:
            assertTrue(render.setYUVsize(frame.width, frame.height, frame.stride, frame.scanline,
                                         frame.layout));
            return render.applyFilter(buffers[0].window(), buffers[1].window(), frame.layout);
        case PLANE_BUFFERS:
            return render.applyFilter(frame.width, frame.height, buffers[0].window(),
                                      frame.stride, buffers[1].window(uOffset(),
                                                                      chromaPlaneBytes()),
                                      buffers[1].window(vOffset(), chromaPlaneBytes()),
                                      frame.chromaStride, pixelStride());
        default:
            return render.applyFilter(
                    frame.width, frame.height, new TestPlane(buffers[0].window(), frame.stride, 1),
                    new TestPlane(buffers[1].window(uOffset(), chromaPlaneBytes()),
                                  frame.chromaStride, pixelStride()),
                    new TestPlane(buffers[1].window(vOffset(), chromaPlaneBytes()),
                                  frame.chromaStride, pixelStride()));
        }
    }

    private boolean filter(EngineReference reference, byte[][] buffers) {
        switch (frame.form) {
        case ONE_BUFFER:
        case TWO_BUFFERS:
            return reference.filterLayout(frame.width, frame.height, frame.stride,
                                          frame.scanline, frame.layout, buffers[0],
                                          buffers.length > 1 ? buffers[1] : null);
        default:
            return reference.filterPlanes(frame.width, frame.height, buffers[0], frame.stride,
                                          buffers[1], uOffset(), chromaPlaneBytes(), vOffset(),
                                          chromaPlaneBytes(), frame.chromaStride, pixelStride());
        }
    }

    private boolean interleaved() {
        return frame.chroma == Chroma.NV21_ORDER || frame.chroma == Chroma.NV12_ORDER;
    }

    private int pixelStride() {
        return interleaved() ? 2 : 1;
    }

    /** The bytes of a chroma plane, up to its last sample. */
    private int chromaPlaneBytes() {
        final int rows = (frame.height + 1) / 2;
        final int columns = (frame.width + 1) / 2;
        return (rows - 1) * frame.chromaStride + (columns - 1) * pixelStride() + 1;
    }

    /** Whether U comes first in the chroma block. */
    private boolean uFirst() {
        return frame.chroma == Chroma.NV12_ORDER || frame.chroma == Chroma.U_PLANE_FIRST;
    }

    private int uOffset() {
        return chromaOffset(!uFirst());
    }

    private int vOffset() {
        return chromaOffset(uFirst());
    }

    /** Where the first or the second chroma plane starts in the block. */
    private int chromaOffset(boolean secondPlane) {
        if (!secondPlane) {
            return 0;
        }
        return interleaved() ? 1 : (frame.height + 1) / 2 * frame.chromaStride;
    }

    private static Object[] layout(String name, Form form, int layout, int width, int height,
                                   int stride, int scanline, int flags) {
        final Frame frame = new Frame();
        frame.form = form;
        frame.layout = layout;
        frame.width = width;
        frame.height = height;
        frame.stride = stride;
        frame.scanline = scanline;
        frame.flags = flags;
        return new Object[] {name, frame};
    }

    private static Object[] planes(String name, Form form, Chroma chroma, int width, int height,
                                   int yRowStride, int chromaRowStride, int flags) {
        final Frame frame = new Frame();
        frame.form = form;
        frame.chroma = chroma;
        frame.width = width;
        frame.height = height;
        frame.stride = yRowStride;
        frame.chromaStride = chromaRowStride;
        frame.flags = flags;
        return new Object[] {name, frame};
    }
}
