package org.karvex.render;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.BeforeClass;
import org.junit.ClassRule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/**
 * The thread rule: calls of several threads on one object are serialised, and on the caller's
 * context only the thread that holds the context is served.
 */
public class KarvexRenderThreadsTest {
    private static final int WIDTH = 64;
    private static final int HEIGHT = 48;
    private static final int THREADS = 3;
    private static final int FRAMES_PER_THREAD = 6;

    @ClassRule public static final TemporaryFolder TABLES = new TemporaryFolder();

    private static byte[] frame;

    @BeforeClass
    public static void prepare() throws IOException {
        TestFrames.writeTable(TABLES.getRoot());
        frame = TestFrames.layoutFrame(TestFrames.photo(WIDTH, HEIGHT), WIDTH, HEIGHT,
                                       KarvexRender.NV21);
    }

    private static void select(KarvexRender render) {
        render.setStaticLUTPath(TABLES.getRoot().getPath());
        assertTrue(render.lastError(), render.initFilterByStrID(TestFrames.TABLE));
        assertTrue(render.lastError(),
                   render.setYUVsize(WIDTH, HEIGHT, WIDTH, HEIGHT, KarvexRender.NV21));
    }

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

    /**
     * The engine's own context can be current on one thread at a time: calls that overlapped
     * would find it taken and be refused.
     */
    @Test
    public void callsOfSeveralThreadsOnTheOwnContextAreSerialised() throws Exception {
        final byte[] expected;
        try (KarvexRender render = new KarvexRender()) {
            assertTrue(render.init(true));
            select(render);
            final ByteBuffer first = direct(frame);
            assertTrue(render.applyFilter(first, KarvexRender.NV21));
            expected = bytesOf(first);

            final ExecutorService threads = Executors.newFixedThreadPool(THREADS);
            try {
                final List<Future<Boolean>> results = new ArrayList<>();
                for (int t = 0; t < THREADS; ++t) {
                    results.add(threads.submit(new Callable<Boolean>() {
                        @Override
                        public Boolean call() {
                            for (int i = 0; i < FRAMES_PER_THREAD; ++i) {
                                final ByteBuffer buffer = direct(frame);
                                if (!render.applyFilter(buffer, KarvexRender.NV21)
                                    || !Arrays.equals(expected, bytesOf(buffer))) {
                                    return false;
                                }
                                render.setIntensity(1);
                            }
                            return true;
                        }
                    }));
                }
                for (Future<Boolean> result : results) {
                    assertTrue(result.get());
                }
            } finally {
                threads.shutdown();
            }
        }
    }

    @Test
    public void onTheCallersContextOnlyItsThreadIsServed() throws Exception {
        final KarvexRender render = new KarvexRender();
        try {
            assertFalse(render.init(false));
            assertTrue(render.lastError(),
                       render.lastError().contains("no OpenGL ES context is current"));

            final CallerContext context = new CallerContext();
            try {
                assertTrue(render.lastError(), render.init(false));
                select(render);
                final ByteBuffer here = direct(frame);
                assertTrue(render.applyFilter(here, KarvexRender.NV21));

                final ByteBuffer elsewhere = direct(frame);
                final ExecutorService other = Executors.newSingleThreadExecutor();
                final String reason;
                try {
                    reason = other.submit(new Callable<String>() {
                        @Override
                        public String call() {
                            return render.applyFilter(elsewhere, KarvexRender.NV21)
                                    ? null
                                    : render.lastError();
                        }
                    }).get();
                } finally {
                    other.shutdown();
                }
                assertNotNull("a thread without the context was served", reason);
                assertTrue(reason, reason.contains("is not current on this thread"));
                assertArrayEquals(frame, bytesOf(elsewhere));

                // The context's thread is served again, with the same picture.
                final ByteBuffer again = direct(frame);
                assertTrue(render.applyFilter(again, KarvexRender.NV21));
                assertArrayEquals(bytesOf(here), bytesOf(again));
                // Destroyed where its context is current.
                render.close();
            } finally {
                context.close();
            }
        } finally {
            render.close();
        }
    }
}
