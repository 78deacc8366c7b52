package org.karvex.render;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.util.Arrays;
import org.junit.After;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.ClassRule;
import org.junit.Test;
import org.junit.function.ThrowingRunnable;
import org.junit.rules.TemporaryFolder;

/**
 * Misuse on the Java side throws and leaves the frame as it was; frames, geometries and filters
 * the engine refuses return false with the engine's reason; a closed object does nothing more.
 */
public class KarvexRenderMisuseTest {
    private static final int WIDTH = 64;
    private static final int HEIGHT = 48;
    // NV21 of 64 x 48 with a stride of 64: 3072 bytes of Y and 1536 of chroma.
    private static final int LUMA_BYTES = WIDTH * HEIGHT;
    private static final int CHROMA_BYTES = WIDTH * HEIGHT / 2;
    // The chroma planes of the plane form: 24 rows of 32 samples.
    private static final int CHROMA_ROWS = HEIGHT / 2;
    private static final int CHROMA_COLUMNS = WIDTH / 2;
    private static final int INTERLEAVED_PLANE_BYTES = (CHROMA_ROWS - 1) * WIDTH
                                                       + 2 * (CHROMA_COLUMNS - 1) + 1;

    private static final String IN_PLACE = ": the engine filters the buffer's memory in place";

    @ClassRule public static final TemporaryFolder TABLES = new TemporaryFolder();

    private static TestFrames.Yuv picture;
    private KarvexRender render;

    @BeforeClass
    public static void prepare() throws IOException {
        TestFrames.writeTable(TABLES.getRoot());
        picture = TestFrames.photo(WIDTH, HEIGHT);
    }

    @Before
    public void selectTheTable() {
        render = new KarvexRender();
        assertTrue(render.init(true));
        render.setStaticLUTPath(TABLES.getRoot().getPath());
        assertTrue(render.initFilterByStrID(TestFrames.TABLE));
        assertTrue(render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, KarvexRender.NV21));
    }

    @After
    public void close() {
        render.close();
    }

    /** A direct buffer holding a copy of the bytes. */
    private static ByteBuffer direct(byte[] bytes) {
        final ByteBuffer buffer = ByteBuffer.allocateDirect(bytes.length);
        buffer.put(bytes).clear();
        return buffer;
    }

    private static byte[] bytesOf(ByteBuffer buffer) {
        final byte[] bytes = new byte[buffer.remaining()];
        buffer.duplicate().get(bytes);
        return bytes;
    }

    private static byte[] frame() {
        return TestFrames.layoutFrame(picture, WIDTH, HEIGHT, KarvexRender.NV21);
    }

    private static byte[] luma() {
        return TestFrames.plane(picture.y, WIDTH, HEIGHT, WIDTH);
    }

    private static byte[] chroma(int layout) {
        return TestFrames.layoutChroma(picture, WIDTH, layout);
    }

    private static ByteBuffer shortBy1(byte[] bytes) {
        final ByteBuffer buffer = direct(bytes);
        buffer.limit(bytes.length - 1);
        return buffer;
    }

    /** Interleaved chroma in NV21 order, for the plane form: V at 0, U at 1. */
    private static ByteBuffer[] nv21Planes(ByteBuffer chroma) {
        final ByteBuffer v = chroma.duplicate();
        v.limit(INTERLEAVED_PLANE_BYTES);
        final ByteBuffer u = chroma.duplicate();
        u.position(1).limit(1 + INTERLEAVED_PLANE_BYTES);
        return new ByteBuffer[] {u.slice(), v.slice()};
    }

    @Test
    public void buffersThatAreNotDirectWritableAndLongEnoughThrowNamingWhich() {
        final ByteBuffer y = direct(luma());
        final ByteBuffer chroma = direct(chroma(KarvexRender.NV21));
        final ByteBuffer[] uv = nv21Planes(chroma);
        final byte[] before = bytesOf(chroma);
        final Object[][] cases = {
                {"the frame buffer is not a direct buffer" + IN_PLACE,
                 call(() -> render.applyFilter(ByteBuffer.wrap(frame()), KarvexRender.NV21))},
                {"the chroma buffer is not a direct buffer" + IN_PLACE,
                 call(() -> render.applyFilter(y, ByteBuffer.allocate(CHROMA_BYTES),
                                               KarvexRender.NV21))},
                {"the U buffer is not a direct buffer" + IN_PLACE,
                 call(() -> render.applyFilter(WIDTH, HEIGHT, y, WIDTH,
                                               ByteBuffer.allocate(INTERLEAVED_PLANE_BYTES),
                                               uv[1], WIDTH, 2))},
                {"the Y buffer is read-only",
                 call(() -> render.applyFilter(y.asReadOnlyBuffer(), chroma,
                                               KarvexRender.NV21))},
                {"the frame buffer holds 4607 bytes, the frame needs 4608",
                 call(() -> render.applyFilter(shortBy1(frame()), KarvexRender.NV21))},
                {"the Y buffer holds 3071 bytes, the frame needs 3072",
                 call(() -> render.applyFilter(shortBy1(luma()), chroma, KarvexRender.NV21))},
                {"the chroma buffer holds 1535 bytes, the frame needs 1536",
                 call(() -> render.applyFilter(y, shortBy1(chroma(KarvexRender.NV12)),
                                               KarvexRender.NV12))},
                // YV12: two planes of 12 rows, the last one's two chroma rows 64 bytes.
                {"the chroma buffer holds 1535 bytes, the frame needs 1536",
                 call(() -> render.applyFilter(y, shortBy1(chroma(KarvexRender.YV12)),
                                               KarvexRender.YV12))},
                {"the V buffer holds 1534 bytes, the frame needs 1535",
                 call(() -> render.applyFilter(WIDTH, HEIGHT, y, WIDTH, uv[0],
                                               shortBy1(bytesOf(uv[1])), WIDTH, 2))},
                {"the Y buffer holds 3071 bytes, the frame needs 3072",
                 call(() -> render.applyFilter(WIDTH, HEIGHT,
                                               new TestPlane(shortBy1(luma()), WIDTH, 1),
                                               new TestPlane(uv[0], WIDTH, 2),
                                               new TestPlane(uv[1], WIDTH, 2)))},
        };
        for (Object[] c : cases) {
            final IllegalArgumentException thrown =
                    assertThrows(IllegalArgumentException.class, (ThrowingRunnable) c[1]);
            assertEquals(c[0], thrown.getMessage());
        }
        assertArrayEquals("a refused buffer was changed", before, bytesOf(chroma));
        assertArrayEquals(luma(), bytesOf(y));
    }

    @Test
    public void nullsEnumerationsOutOfRangeAndNulCharactersThrow() {
        final ByteBuffer y = direct(luma());
        final ByteBuffer chroma = direct(chroma(KarvexRender.NV21));
        assertThrows(NullPointerException.class,
                     () -> render.applyFilter(null, chroma, KarvexRender.NV21));
        assertThrows(NullPointerException.class, () -> render.setStaticLUTPath(null));
        assertThrows(NullPointerException.class,
                     () -> render.applyFilter(WIDTH, HEIGHT, null, null, null));
        final ThrowingRunnable[] outOfRange = {
                () -> render.applyFilter(y, chroma, 3),
                () -> render.applyFilter(direct(frame()), -1),
                () -> render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, 3),
                () -> render.setOrientation(4),
                () -> render.setOrientation(-1),
                () -> render.setOptimizationLevel(2),
                () -> render.initFilterByStrID("bent\0.bin"),
                () -> render.setStaticLUTPath("/tmp\0/luts"),
                () -> render.setZorbelSeed("{\"s\":1}\0"),
        };
        for (ThrowingRunnable call : outOfRange) {
            assertThrows(IllegalArgumentException.class, call);
        }
        // The filter and the geometry are as they were.
        assertTrue(render.applyFilter(y, chroma, KarvexRender.NV21));
    }

    @Test
    public void refusedCallsReturnFalseWithTheEnginesReason() {
        final ByteBuffer y = direct(luma());
        final ByteBuffer chroma = direct(chroma(KarvexRender.NV21));
        final ByteBuffer[] uv = nv21Planes(chroma);

        assertFalse(render.applyFilter(WIDTH, HEIGHT, new TestPlane(y, WIDTH, 2),
                                       new TestPlane(uv[0], WIDTH, 2),
                                       new TestPlane(uv[1], WIDTH, 2)));
        assertTrue(render.lastError(),
                   render.lastError().contains("the Y plane's pixel stride is 2, not 1"));
        assertFalse(render.applyFilter(0, HEIGHT, y, WIDTH, uv[0], uv[1], WIDTH, 2));
        assertTrue(render.lastError(), render.lastError().contains("has no pixels"));

        assertFalse(render.initFilterByStrID("missing.bin"));
        assertEquals("Unknown filter \"missing.bin\"", render.lastError());
        assertFalse(render.setYUVsize(WIDTH, HEIGHT, WIDTH / 2, HEIGHT, KarvexRender.NV21));
        assertTrue(render.lastError(), render.lastError().contains("do not describe a frame"));
        assertFalse(render.applyFilter(y, chroma, KarvexRender.NV21));
        assertTrue(render.lastError(), render.lastError().contains("no frame geometry"));
        assertArrayEquals("a refused frame was changed", luma(), bytesOf(y));
        assertArrayEquals(chroma(KarvexRender.NV21), bytesOf(chroma));

        // The next good call works, with the table selected before the unknown one.
        assertTrue(render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, KarvexRender.NV21));
        assertTrue(render.applyFilter(y, chroma, KarvexRender.NV21));
        assertTrue(render.lastCallSucceeded());
        assertEquals("", render.lastError());
        assertFalse(Arrays.equals(luma(), bytesOf(y)));

        try (KarvexRender fresh = new KarvexRender()) {
            assertFalse(fresh.applyFilter(direct(frame()), KarvexRender.NV21));
            assertTrue(fresh.lastError(), fresh.lastError().contains("init() has not been called"));
            assertTrue(fresh.init(true));
            assertFalse(fresh.applyFilter(direct(frame()), KarvexRender.NV21));
            assertTrue(fresh.lastError(), fresh.lastError().contains("no frame geometry"));
        }
    }

    @Test
    public void aClosedObjectClosesAgainAndRefusesEveryOtherCall() {
        final ByteBuffer frame = direct(frame());
        render.close();
        render.close();
        final ThrowingRunnable[] calls = {
                () -> render.init(true),
                () -> render.loadZorbelResource(),
                () -> render.setOptimizationLevel(KarvexRender.OPTIMIZATION_NORMAL),
                () -> render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, KarvexRender.NV21),
                () -> render.setOrientation(KarvexRender.ORIENTATION_0),
                () -> render.setStaticLUTPath(TABLES.getRoot().getPath()),
                () -> render.initFilterByStrID(TestFrames.TABLE),
                () -> render.initFilterByStrID(TestFrames.TABLE, KarvexRender.EFFECT_BLOOM),
                () -> render.initFilterByStrIDWithVignette(TestFrames.TABLE, 1, 1, 1, 1, 1, 1),
                () -> render.applyFilter(frame, KarvexRender.NV21),
                () -> render.applyFilter(frame, frame, KarvexRender.NV21),
                () -> render.applyFilter(WIDTH, HEIGHT, frame, WIDTH, frame, frame, WIDTH, 1),
                () -> render.applyFilter(WIDTH, HEIGHT, null, null, null),
                () -> render.applyFilterToTexture(1, KarvexRender.TEXTURE_2D, null, 0, WIDTH,
                                                  HEIGHT),
                () -> render.setIntensity(1),
                () -> render.getGlitchSeed(),
                () -> render.setGlitchSeed(1),
                () -> render.getZorbelSeed(),
                () -> render.setZorbelSeed("{}"),
                () -> render.setFrameTime(0),
                () -> render.clearCache(),
                () -> render.lastCallSucceeded(),
                () -> render.lastError(),
        };
        for (ThrowingRunnable call : calls) {
            final IllegalStateException thrown = assertThrows(IllegalStateException.class, call);
            assertEquals("the KarvexRender is closed", thrown.getMessage());
        }
        assertArrayEquals(frame(), bytesOf(frame));
    }

    @Test
    public void seedsOfFiltersWithoutThemAreEmpty() {
        assertEquals(0, render.getGlitchSeed());
        assertNull(render.getZorbelSeed());
    }

    private static ThrowingRunnable call(ThrowingRunnable call) {
        return call;
    }
}
