package org.karvex.render;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import org.junit.BeforeClass;
import org.junit.ClassRule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/**
 * Frame times and seeds cross the binding: a frame filtered at a time gives seeds that make
 * another engine draw the same picture.
 */
public class KarvexRenderSeedsTest {
    private static final int WIDTH = 96;
    private static final int HEIGHT = 64;

    @ClassRule public static final TemporaryFolder TABLES = new TemporaryFolder();

    private static byte[] frame;

    @BeforeClass
    public static void prepare() throws IOException {
        TestFrames.writeTable(TABLES.getRoot());
        frame = TestFrames.layoutFrame(TestFrames.photo(WIDTH, HEIGHT), WIDTH, HEIGHT,
                                       KarvexRender.NV21);
    }

    private static KarvexRender engineWith(int flags) {
        final KarvexRender render = new KarvexRender();
        assertTrue(render.init(true));
        render.setStaticLUTPath(TABLES.getRoot().getPath());
        assertTrue(render.lastError(), render.initFilterByStrID(TestFrames.TABLE, flags));
        if ((flags & KarvexRender.EFFECT_SPRITES) != 0) {
            render.loadZorbelResource();
        }
        assertTrue(render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, KarvexRender.NV21));
        return render;
    }

    private static byte[] filtered(KarvexRender render) {
        final ByteBuffer buffer = ByteBuffer.allocateDirect(frame.length);
        buffer.put(frame).clear();
        assertTrue(render.lastError(), render.applyFilter(buffer, KarvexRender.NV21));
        final byte[] bytes = new byte[frame.length];
        buffer.get(bytes);
        return bytes;
    }

    @Test
    public void theGlitchSeedOfATimedFrameGivesItsPicture() {
        try (KarvexRender timed = engineWith(KarvexRender.EFFECT_GLITCH);
             KarvexRender seeded = engineWith(KarvexRender.EFFECT_GLITCH)) {
            timed.setFrameTime(350000);
            final byte[] shown = filtered(timed);
            final int seed = timed.getGlitchSeed();
            assertNotEquals(0, seed);
            seeded.setGlitchSeed(seed);
            assertArrayEquals(shown, filtered(seeded));
        }
    }

    @Test
    public void theSpriteSeedOfATimedFrameGivesItsPicture() {
        try (KarvexRender timed = engineWith(KarvexRender.EFFECT_SPRITES);
             KarvexRender seeded = engineWith(KarvexRender.EFFECT_SPRITES)) {
            timed.setFrameTime(600000);
            final byte[] shown = filtered(timed);
            final String seed = timed.getZorbelSeed();
            assertNotNull(seed);
            assertTrue(seed, seed.contains("\"s\":600"));
            seeded.setZorbelSeed(seed);
            assertArrayEquals(shown, filtered(seeded));
        }
    }
}
