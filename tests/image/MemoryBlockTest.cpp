/*
 * Exercises a block of bytes that owns its memory, with public data and size members that must
 * stay in step: a null pointer goes with size 0. The tests follow a buffer through allocation,
 * copying, shrinking and swapping, and through the handover of ownership by attach and release.
 */
#include "image/MemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Counts up from 1, so the first byte already differs from zeroed memory.
void fill(MemoryBlock& block) {
    for (unsigned int i = 0; i < block.size; ++i) {
        block.data[i] = static_cast<unsigned char>(i + 1);
    }
}

bool holdsSequence(const MemoryBlock& block, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        if (block.data[i] != static_cast<unsigned char>(i + 1)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(MemoryBlockTest, ImageSizeFollowsTheRowStrideRule) {
    // Each 15-byte row is padded to 16, so two rows take 32 bytes, against 30 when packed.
    EXPECT_EQ(32u, MemoryBlock::computeImageSize(5, 2, 3, true));
    EXPECT_EQ(30u, MemoryBlock::computeImageSize(5, 2, 3, false));
    EXPECT_EQ(24u, MemoryBlock::computeImageSize(4, 2, 3, true));
    // Sizes beyond 32 bits become 0 rather than a wrapped, too small size.
    EXPECT_EQ(0u, MemoryBlock::computeImageSize(65536, 65536, 4, false));
    // 0x40000001 x 4 is 2^32 + 4, which would wrap to a believable 4 bytes.
    EXPECT_EQ(0u, MemoryBlock::computeImageSize(0x40000001u, 1, 4, false));
}

TEST(MemoryBlockTest, AllocKeepsBytesOfTheSameSizeAndFreesOnZero) {
    MemoryBlock block(16);
    ASSERT_NE(nullptr, block.data);
    EXPECT_EQ(16u, block.size);
    fill(block);
    unsigned char* before = block.data;
    // Asking for the current size keeps both the buffer and its contents, so alloc cannot be
    // relied on to clear old bytes.
    block.alloc(16);
    EXPECT_EQ(before, block.data);
    EXPECT_TRUE(holdsSequence(block, 16));

    block.alloc(0);
    EXPECT_EQ(nullptr, block.data);
    EXPECT_EQ(0u, block.size);
}

TEST(MemoryBlockTest, SourceConstructorCopiesOrStaysEmpty) {
    const unsigned char bytes[] = {9, 8, 7};
    MemoryBlock copy(bytes, sizeof(bytes));
    ASSERT_EQ(3u, copy.size);
    EXPECT_EQ(0, std::memcmp(bytes, copy.data, 3));

    // The claimed size of 10 is dropped along with the null source, or later loops over size would
    // read through null.
    MemoryBlock fromNull(nullptr, 10);
    EXPECT_EQ(nullptr, fromNull.data);
    EXPECT_EQ(0u, fromNull.size);
    MemoryBlock fromZero(bytes, 0);
    EXPECT_EQ(nullptr, fromZero.data);
}

TEST(MemoryBlockTest, CopiesAreDeep) {
    MemoryBlock original(8);
    fill(original);
    MemoryBlock copy(original);
    ASSERT_NE(original.data, copy.data);
    EXPECT_TRUE(holdsSequence(copy, 8));

    MemoryBlock assigned(3);
    assigned = original;
    ASSERT_EQ(8u, assigned.size);
    EXPECT_NE(original.data, assigned.data);
    EXPECT_TRUE(holdsSequence(assigned, 8));

    MemoryBlock& self = assigned;
    assigned = self;
    EXPECT_TRUE(holdsSequence(assigned, 8));

    // Assigning an empty block empties the target instead of keeping its old bytes.
    assigned = MemoryBlock();
    EXPECT_EQ(nullptr, assigned.data);
}

TEST(MemoryBlockTest, ShrinkOnlyMakesSmaller) {
    MemoryBlock block(8);
    fill(block);
    // The same size, a larger one and zero are all ignored. Zero does not free the block here, as
    // it does with alloc.
    for (unsigned int size : {8u, 20u, 0u}) {
        block.shrink(size);
        EXPECT_EQ(8u, block.size) << size;
        EXPECT_TRUE(holdsSequence(block, 8));
    }
    block.shrink(5);
    EXPECT_EQ(5u, block.size);
    EXPECT_TRUE(holdsSequence(block, 5));

    MemoryBlock empty;
    empty.shrink(4);
    EXPECT_EQ(nullptr, empty.data);
    EXPECT_EQ(0u, empty.size);
}

TEST(MemoryBlockTest, AttachTakesOwnershipAndReleaseGivesItBack) {
    // The buffer comes from malloc, matching the std::free applied to it after release.
    void* buffer = std::malloc(6);
    unsigned int size = 6;
    MemoryBlock block(4);
    block.attach(buffer, size);
    // attach clears the caller's pointer and size, so that a single owner remains and the buffer
    // is not freed twice.
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(6u, block.size);

    // Attaching the block's own buffer changes nothing.
    void* own = block.data;
    unsigned int ownSize = 99;
    block.attach(own, ownSize);
    EXPECT_EQ(block.data, own);
    // The caller's variables stay as they were, and the wrong size of 99 is not taken over.
    EXPECT_EQ(99u, ownSize);
    EXPECT_EQ(6u, block.size);

    void* released = block.release();
    EXPECT_EQ(own, released);
    EXPECT_EQ(nullptr, block.data);
    EXPECT_EQ(0u, block.size);
    // After release the block no longer frees this memory, so the caller has to.
    std::free(released);

    // A null buffer leaves the block empty whatever size comes with it.
    void* none = nullptr;
    unsigned int claimed = 10;
    MemoryBlock other(4);
    other.attach(none, claimed);
    EXPECT_EQ(nullptr, other.data);
    EXPECT_EQ(0u, other.size);
}

TEST(MemoryBlockTest, SwapAndZero) {
    MemoryBlock a(4);
    fill(a);
    MemoryBlock b(2);
    unsigned char* aData = a.data;
    a.swap(b);
    EXPECT_EQ(2u, a.size);
    EXPECT_EQ(4u, b.size);
    EXPECT_EQ(aData, b.data);
    // Swapping a block with itself must not lose the buffer.
    b.swap(b);
    EXPECT_EQ(aData, b.data);

    b.zero();
    for (unsigned int i = 0; i < b.size; ++i) {
        EXPECT_EQ(0, b.data[i]);
    }
    MemoryBlock empty;
    // Both calls must cope with a block that has no buffer.
    empty.zero();
    empty.free();
    EXPECT_EQ(nullptr, empty.data);
}
