/*
 * Judges a lookup table by its name and file length alone, without reading its entries.
 * checkTable() tests the folder, the name, the file, its readability and its length in turn, and
 * reports the first that fails. tables() applies the same length test to a whole folder and also
 * supplies the names for the unknown-filter message. edgeForLength() rounds down, so both compare
 * the exact table size with the length afterwards.
 */
#include "filter/LutDirectory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace karvex::tools {

namespace {

constexpr int kBytesPerEntry = 4;
constexpr int kMinEdge = 2;

unsigned long long tableBytes(int edge) {
    // Widened before multiplying: as an int the product would overflow from an edge of 813.
    const unsigned long long n = static_cast<unsigned long long>(edge);
    return kBytesPerEntry * n * n * n;
}

} // namespace

int LutDirectory::edgeForLength(unsigned long long length) {
    int edge = 0;
    // Finds the largest edge whose table fits: 131072 bytes give 32, one byte less gives 31, and
    // fewer than 4 bytes give 0.
    while (tableBytes(edge + 1) <= length) {
        ++edge;
    }
    return edge;
}

bool LutDirectory::checkTable(const std::string& dir, const std::string& id, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    if (!fs::is_directory(dir, failure)) {
        error = "lookup-table folder \"" + dir + "\" does not exist (see --lut-dir)";
        return false;
    }
    // The engine reads only names of files in the folder.
    if (id.find('/') != std::string::npos || id == "." || id == "..") {
        error = "filter \"" + id + "\" is not the name of a file in the lookup-table folder " + dir;
        return false;
    }
    const fs::path path = fs::path(dir) / id;
    if (!fs::is_regular_file(path, failure)) {
        const std::vector<std::string> known = tables(dir);
        std::string names;
        for (const std::string& name : known) {
            names += (names.empty() ? "" : ", ") + name;
        }
        error = "unknown filter \"" + id + "\": no table file " + path.string() +
                (names.empty() ? std::string(" (the folder holds no tables)")
                               : " (tables there: " + names + ")");
        return false;
    }
    // Opened only to learn whether it can be read, which the file type and size do not tell.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read the table file " + path.string();
        return false;
    }
    std::fclose(file);
    const unsigned long long length = fs::file_size(path, failure);
    // A failed size query counts as edge 0, which the next test rejects.
    const int edge = failure ? 0 : edgeForLength(length);
    // 32 bytes pass with n = 2. 33 bytes also give edge 2 but fail the exact comparison, and 4
    // bytes fail the minimum.
    if (edge < kMinEdge || tableBytes(edge) != length) {
        error = "filter \"" + id + "\": " + path.string() +
                " is not a lookup table: " + std::to_string(length) +
                " bytes, but a table of n x n x n entries takes n x n x n x " +
                std::to_string(kBytesPerEntry) + " bytes, n at least " + std::to_string(kMinEdge);
        return false;
    }
    return true;
}

std::vector<std::string> LutDirectory::tables(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code failure;
    // The error-code forms do not throw: a folder that cannot be opened gives an empty list, and
    // an error on the way ends the list early.
    for (fs::directory_iterator entry(dir, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::error_code ignored;
        if (!entry->is_regular_file(ignored)) {
            continue;
        }
        const unsigned long long length = entry->file_size(ignored);
        const int edge = edgeForLength(length);
        if (edge >= kMinEdge && tableBytes(edge) == length) {
            found.push_back(entry->path().filename().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace karvex::tools
