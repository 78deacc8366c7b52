#pragma once

#include <string>
#include <vector>

// Writes `raw` as one zlib stream (compress2 at `level`) to `path`; on a failure prints one
// line naming `tool` and returns false. On success prints the compressed size.
bool writeCompressed(const char* tool, const std::string& path,
                     const std::vector<unsigned char>& raw, int level);
