#pragma once

// An owned byte buffer on the process heap (malloc, realloc, free). A buffer handed over by
// attach must come from that heap; the one returned by release is freed by its new owner
// with free.
class MemoryBlock {
public:
    MemoryBlock();
    explicit MemoryBlock(unsigned int size);
    MemoryBlock(const void* source, unsigned int size);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock& operator=(const MemoryBlock& other);
    virtual ~MemoryBlock();

    // Keeps the bytes when `size` is the current size; otherwise frees and takes a new,
    // uninitialised buffer. On a failed allocation the block is empty.
    void alloc(unsigned int size);
    void free();
    // Takes ownership of `buffer` and `size` and sets both arguments to 0.
    void attach(void*& buffer, unsigned int& size);
    // Gives up ownership without freeing; the block is left empty.
    void* release();
    // Reallocates to a smaller size only; never grows.
    void shrink(unsigned int size);
    void swap(MemoryBlock& other);
    void zero();

    // Bytes of `height` rows laid out by the row-stride rule of ImageData.
    static unsigned int computeImageSize(unsigned int width, unsigned int height,
                                         unsigned int channels, bool alignRows);

    unsigned char* data = nullptr;
    unsigned int size = 0;
};
