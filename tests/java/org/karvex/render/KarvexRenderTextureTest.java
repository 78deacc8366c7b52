package org.karvex.render;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.util.Arrays;
import org.junit.After;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.ClassRule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/**
 * The texture road on a caller's context: the binding draws exactly what the C++ engine draws
 * from the same texture, target and transform into a framebuffer of the same kind; what the
 * Java side can tell throws, what the engine refuses returns false with its reason, and either
 * leaves the framebuffer as it was.
 */
public class KarvexRenderTextureTest {
    private static final int WIDTH = 62;
    private static final int HEIGHT = 38;
    // Larger than the drawn area, so that a width or height lost on the way would show.
    private static final int FRAMEBUFFER_WIDTH = WIDTH + 6;
    private static final int FRAMEBUFFER_HEIGHT = HEIGHT + 4;

    // SurfaceTexture.getTransformMatrix's usual matrix, column by column: t flipped.
    private static final float[] FLIP = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    // A crop of a larger buffer, flipped: every column of the matrix counts.
    private static final float[] CROP = {0.9f, 0, 0, 0, 0, -0.8f, 0, 0, 0, 0, 1, 0,
                                         0.05f, 0.9f, 0, 1};

    @ClassRule public static final TemporaryFolder TABLES = new TemporaryFolder();

    private static byte[] photo;
    private CallerContext context;
    private int texture;

    @BeforeClass
    public static void prepare() throws IOException {
        TestFrames.writeTable(TABLES.getRoot());
        photo = TestFrames.photoRgba(WIDTH, HEIGHT);
    }

    @Before
    public void makeTheCallersContext() {
        context = new CallerContext();
        texture = context.texture(WIDTH, HEIGHT, photo);
    }

    @After
    public void closeTheCallersContext() {
        context.close();
    }

    private static KarvexRender selected(boolean ownsContext, int flags) {
        final KarvexRender render = new KarvexRender();
        assertTrue(render.lastError(), render.init(ownsContext));
        render.setStaticLUTPath(TABLES.getRoot().getPath());
        assertTrue(render.lastError(), render.initFilterByStrID(TestFrames.TABLE, flags));
        return render;
    }

    private int framebuffer() {
        return context.framebuffer(FRAMEBUFFER_WIDTH, FRAMEBUFFER_HEIGHT);
    }

    private byte[] pixels(int framebuffer) {
        return context.readPixels(framebuffer, FRAMEBUFFER_WIDTH, FRAMEBUFFER_HEIGHT);
    }

    @Test
    public void drawsWhatTheEngineDrawsFromTheSameTexture() {
        final int external = context.externalTexture(texture);
        assertNotEquals("the context offers no external textures", 0, external);
        final int effects = KarvexRender.EFFECT_BLOOM | KarvexRender.EFFECT_FRINGING;
        final Object[][] cases = {
                {"TableIdentity", 0, texture, KarvexRender.TEXTURE_2D, null},
                {"TableFlipped", 0, texture, KarvexRender.TEXTURE_2D, FLIP},
                {"TableCropped", 0, texture, KarvexRender.TEXTURE_2D, CROP},
                {"ExternalFlipped", 0, external, KarvexRender.TEXTURE_EXTERNAL_OES, FLIP},
                {"EffectsCropped", effects, texture, KarvexRender.TEXTURE_2D, CROP},
        };
        final byte[] blank = pixels(framebuffer());
        for (Object[] c : cases) {
            final String name = (String) c[0];
            final int flags = (Integer) c[1];
            final int input = (Integer) c[2];
            final int target = (Integer) c[3];
            final float[] matrix = (float[]) c[4];

            final int expected = framebuffer();
            try (EngineReference reference = new EngineReference(TABLES.getRoot().getPath(),
                                                                  TestFrames.TABLE, flags,
                                                                  false)) {
                assertTrue(name, reference.filterTexture(input, target, matrix, expected, WIDTH,
                                                         HEIGHT));
            }
            final int actual = framebuffer();
            try (KarvexRender render = selected(false, flags)) {
                assertTrue(name + ": " + render.lastError(),
                           render.applyFilterToTexture(input, target, matrix, actual, WIDTH,
                                                       HEIGHT));
                assertTrue(name, render.lastCallSucceeded());
            }
            assertFalse(name + " drew nothing", Arrays.equals(blank, pixels(actual)));
            assertArrayEquals(name, pixels(expected), pixels(actual));
        }
    }

    @Test
    public void badInputThrowsOrIsRefusedWithTheEnginesReasonAndTheNextCallDraws() {
        try (KarvexRender render = selected(false, 0)) {
            final int framebuffer = framebuffer();
            final byte[] blank = pixels(framebuffer);
            final Object[][] thrown = {
                    {"the texture matrix holds 9 floats, not 16", KarvexRender.TEXTURE_2D,
                     new float[9]},
                    {"the texture matrix holds 17 floats, not 16", KarvexRender.TEXTURE_2D,
                     new float[17]},
                    {"the texture target 0xde0 is none of TEXTURE_2D and TEXTURE_EXTERNAL_OES",
                     0x0DE0, null},
            };
            for (Object[] c : thrown) {
                final IllegalArgumentException error = assertThrows(
                        IllegalArgumentException.class,
                        () -> render.applyFilterToTexture(texture, (Integer) c[1], (float[]) c[2],
                                                          framebuffer, WIDTH, HEIGHT));
                assertEquals(c[0], error.getMessage());
            }
            assertTrue("a call that threw set the engine's state", render.lastCallSucceeded());

            // A name that is no texture, and no pixels to draw.
            final int[][] refused = {{texture + 1000, WIDTH}, {texture, 0}};
            final String[] reasons = {(texture + 1000) + " is not a texture", "has no pixels"};
            for (int i = 0; i < refused.length; ++i) {
                assertFalse(render.applyFilterToTexture(refused[i][0], KarvexRender.TEXTURE_2D,
                                                        null, framebuffer, refused[i][1],
                                                        HEIGHT));
                assertFalse(render.lastCallSucceeded());
                assertTrue(render.lastError(), render.lastError().contains(reasons[i]));
            }
            assertArrayEquals("a refused call drew", blank, pixels(framebuffer));

            assertTrue(render.lastError(), render.applyFilterToTexture(
                    texture, KarvexRender.TEXTURE_2D, FLIP, framebuffer, WIDTH, HEIGHT));
            assertEquals("", render.lastError());
            assertFalse(Arrays.equals(blank, pixels(framebuffer)));
        }
    }

    /** The engine's own context cannot see the caller's textures. */
    @Test
    public void theEnginesOwnContextRefusesTheTextureRoad() {
        final int framebuffer = framebuffer();
        final byte[] blank = pixels(framebuffer);
        try (KarvexRender render = selected(true, 0)) {
            assertFalse(render.applyFilterToTexture(texture, KarvexRender.TEXTURE_2D, null,
                                                    framebuffer, WIDTH, HEIGHT));
            assertTrue(render.lastError(), render.lastError().contains("cannot see the caller's textures"));
        }
        // The caller's context is still the current one, its framebuffer as it was.
        assertArrayEquals(blank, pixels(framebuffer));
    }
}
