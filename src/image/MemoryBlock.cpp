/*
 * Manages one malloc buffer through a pointer and a size that change together, so an empty block
 * has null data and size 0. Construction and assignment go through alloc, which replaces the
 * buffer only when the size differs; attach and release move ownership in and out without copying
 * bytes.
 */
#include "image/MemoryBlock.h"

#include "image/ImageData.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

MemoryBlock::MemoryBlock() = default;

MemoryBlock::MemoryBlock(unsigned int size) {
    alloc(size);
}

MemoryBlock::MemoryBlock(const void* source, unsigned int size) {
    if (!source || size == 0) {
        return;
    }
    alloc(size);
    if (data) {
        std::memcpy(data, source, size);
    }
}

MemoryBlock::MemoryBlock(const MemoryBlock& other) {
    alloc(other.size);
    if (data) {
        std::memcpy(data, other.data, size);
    }
}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (&other == this) {
        return *this;
    }
    alloc(other.size);
    // Data is null here when the other block is empty or the allocation failed.
    if (data) {
        std::memcpy(data, other.data, size);
    }
    return *this;
}

MemoryBlock::~MemoryBlock() {
    free();
}

void MemoryBlock::alloc(unsigned int newSize) {
    if (newSize == size) {
        return;
    }
    // The old buffer goes before the new one is requested, so its bytes are lost even if malloc
    // fails.
    free();
    if (newSize > 0) {
        data = static_cast<unsigned char*>(std::malloc(newSize));
        size = data ? newSize : 0;
    }
}

void MemoryBlock::free() {
    if (data) {
        std::free(data);
    }
    data = nullptr;
    size = 0;
}

void MemoryBlock::attach(void*& buffer, unsigned int& bufferSize) {
    // Freeing first would destroy the very buffer being taken over; in this case the arguments
    // keep their values.
    if (buffer == data) {
        return;
    }
    free();
    data = static_cast<unsigned char*>(buffer);
    size = data ? bufferSize : 0;
    buffer = nullptr;
    bufferSize = 0;
}

void* MemoryBlock::release() {
    void* buffer = data;
    data = nullptr;
    size = 0;
    return buffer;
}

void MemoryBlock::shrink(unsigned int newSize) {
    // A request for 0 bytes is ignored and does not empty the block.
    if (!data || newSize == 0 || newSize >= size) {
        return;
    }
    void* smaller = std::realloc(data, newSize);
    // A failed realloc leaves the old buffer allocated, so it is freed here and the block ends up
    // empty.
    if (!smaller) {
        free();
        return;
    }
    data = static_cast<unsigned char*>(smaller);
    size = newSize;
}

void MemoryBlock::swap(MemoryBlock& other) {
    if (&other == this) {
        return;
    }
    std::swap(data, other.data);
    std::swap(size, other.size);
}

void MemoryBlock::zero() {
    if (data) {
        std::memset(data, 0, size);
    }
}

unsigned int MemoryBlock::computeImageSize(unsigned int width, unsigned int height,
                                           unsigned int channels, bool alignRows) {
    // A size that does not fit 32 bits becomes 0, which allocates nothing, rather than a
    // wrapped-around size smaller than the image.
    const unsigned long long bytes =
        static_cast<unsigned long long>(
            ImageData::computeRequiredRowStride(width, channels, alignRows)) *
        height;
    // 40000 x 40000 pixels of 4 channels need 6,400,000,000 bytes, so the result is 0.
    return bytes > UINT_MAX ? 0 : static_cast<unsigned int>(bytes);
}
