/*
 * Chooses a reader from the content and the name of the input, and chains reading, converting and
 * writing so that the first failure stops the rest.
 */
#include "lut/LutConverter.h"

#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"
#include "lut/CubeReader.h"
#include "lut/HaldReader.h"

#include <algorithm>
#include <cctype>

namespace karvex::tools {

namespace {

bool hasPngExtension(const std::string& path) {
    static const std::string kExtension = ".png";
    if (path.size() < kExtension.size()) {
        return false;
    }
    std::string tail = path.substr(path.size() - kExtension.size());
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == kExtension;
}

} // namespace

LutConverter::Format LutConverter::detect(const std::string& path, const uint8_t* data,
                                          size_t size) {
    // Either sign is enough, so a ".png" name with other content still goes to the PNG decoder and
    // is not tried as text.
    return ImageFile::isPng(data, size) || hasPngExtension(path) ? Format::Hald : Format::Cube;
}

bool LutConverter::convert(const std::string& path, const std::vector<uint8_t>& bytes,
                           LutTable& table, std::string& error) {
    const bool ok = detect(path, bytes.data(), bytes.size()) == Format::Hald
                        ? HaldReader::parse(bytes.data(), bytes.size(), table, error)
                        : CubeReader::parse(reinterpret_cast<const char*>(bytes.data()),
                                            bytes.size(), table, error);
    if (!ok) {
        // The readers do not know the path, so it is added here.
        error = path + ": " + error;
    }
    return ok;
}

bool LutConverter::run(const std::string& input, const std::string& output, LutTable& table,
                       std::string& error) {
    std::vector<uint8_t> bytes;
    // Writing comes last, so a failed conversion never reaches the output. If the write itself
    // fails, the caller's table is already filled.
    return FileBytes::read(input, bytes, error) && convert(input, bytes, table, error) &&
           FileBytes::write(output, table.rgba, error);
}

} // namespace karvex::tools
