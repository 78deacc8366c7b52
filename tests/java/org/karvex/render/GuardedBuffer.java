package org.karvex.render;

import java.nio.ByteBuffer;
import java.util.Arrays;

/**
 * Bytes handed to the binding as the window between the position and the limit of a larger
 * direct buffer, with guard bytes on both sides that nothing may touch.
 */
final class GuardedBuffer {
    private static final int GUARD = 64;
    private static final byte GUARD_BYTE = (byte) 0xC3;

    private final ByteBuffer memory;
    private final int length;

    GuardedBuffer(byte[] content) {
        length = content.length;
        memory = ByteBuffer.allocateDirect(GUARD + length + GUARD);
        while (memory.hasRemaining()) {
            memory.put(GUARD_BYTE);
        }
        memory.position(GUARD);
        memory.put(content);
    }

    /** All of the content. */
    ByteBuffer window() {
        return window(0, length);
    }

    /** `count` bytes of the content from `offset` on. */
    ByteBuffer window(int offset, int count) {
        final ByteBuffer window = memory.duplicate();
        window.limit(GUARD + offset + count);
        window.position(GUARD + offset);
        return window;
    }

    byte[] content() {
        final byte[] content = new byte[length];
        final ByteBuffer view = window();
        view.get(content);
        return content;
    }

    boolean guardsIntact() {
        final byte[] guard = new byte[GUARD];
        Arrays.fill(guard, GUARD_BYTE);
        final byte[] before = new byte[GUARD];
        final byte[] after = new byte[GUARD];
        final ByteBuffer view = memory.duplicate();
        view.position(0);
        view.get(before);
        view.position(GUARD + length);
        view.get(after);
        return Arrays.equals(before, guard) && Arrays.equals(after, guard);
    }
}
