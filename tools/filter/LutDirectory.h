#pragma once

#include <string>
#include <vector>

namespace karvex::tools {

// The folder of lookup-table files that the engine reads by filter identifier. A table file
// holds n x n x n RGBA entries of 4 bytes; the engine takes n from the file length.
class LutDirectory {
public:
    // True when `id` names a readable table in `dir`: the name of a file there (no "/", not
    // "." or "..") of exactly n x n x n entries, n at least 2, so that the engine's selection
    // cannot end in "Unknown filter" and no other file is read as a table.
    static bool checkTable(const std::string& dir, const std::string& id, std::string& error);
    // Identifiers of the files in `dir` whose length is exactly that of a table, sorted.
    static std::vector<std::string> tables(const std::string& dir);
    // The edge length the engine takes from a file of `length` bytes.
    static int edgeForLength(unsigned long long length);
};

} // namespace karvex::tools
