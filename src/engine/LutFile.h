#pragma once

#include "image/MemoryBlock.h"

#include <cstdint>
#include <memory>
#include <string>

// A lookup-table file of the table directory: raw bytes of n^3 entries of four bytes (red
// fastest, then green, then blue), n not stored but known from the length. Read with the file
// system alone; the engine uploads what it read.
class LutFile {
public:
    enum class Outcome {
        kRead,       // the table is read whole
        kMissing,    // nothing can be opened at the path
        kUnreadable, // not a table that can be read (see read)
    };

    // Whether an identifier names a file in the table directory: one with a separator would
    // reach beyond it, and "." and ".." name directories.
    static bool isFileName(const char* id);
    // The largest n with n^3 entries in a file of `length` bytes; 0 for a file shorter than
    // one entry.
    static int edgeLength(uint64_t length);
    // Whether a table of edge n fits a texture n*n texels wide; a limit of 0 is a context not
    // asked yet, and holds any table.
    static bool fitsTexture(int edge, int largestTexture);

    // Reads the table at `path` whole, opening it without waiting (a FIFO or a device opens at
    // once and is refused). Unreadable: not a regular file, empty, longer than a memory block
    // holds, of an edge beyond `largestTexture` (refused before its bytes are read), or no
    // memory for it. A short read keeps what the block held for the unread part.
    Outcome read(const std::string& path, int largestTexture);

    // The bytes read and the table's edge; null and 0 until a read succeeds.
    unsigned char* data() const { return block ? block->data : nullptr; }
    int edge() const { return block ? n : 0; }

private:
    std::shared_ptr<MemoryBlock> block;
    int n = 0;
};
