/*
 * Checks that a square image has a side that is a cube of an allowed level, then copies its pixels
 * straight into a table, adding the fourth byte. The caller's table is replaced only after every
 * check has passed.
 */
#include "lut/HaldReader.h"

namespace karvex::tools {

bool HaldReader::fromImage(const RgbImage& image, LutTable& table, std::string& error) {
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (image.width != image.height) {
        error = "HaldCLUT image " + size + " is not square";
        return false;
    }
    int level = skMinLevel;
    // Finds the smallest level whose cube reaches the width. Width 64 stops at level 4, giving
    // edge 16 and 4096 entries; width 100 stops at 5, whose cube is 125, and is refused below.
    while (level < skMaxLevel && level * level * level < image.width) {
        ++level;
    }
    if (level * level * level != image.width) {
        error = "HaldCLUT image " + size + " is not of a level " + std::to_string(skMinLevel) +
                " to " + std::to_string(skMaxLevel) + " (side = level^3)";
        return false;
    }
    const size_t entries = size_t(image.width) * size_t(image.height);
    // The copy loop indexes by the image's stated size, so the pixel buffer must match it exactly.
    if (image.pixels.size() != entries * 3) {
        error = "HaldCLUT image " + size + " has a pixel count that does not match its size";
        return false;
    }
    LutTable converted;
    converted.edge = level * level;
    converted.rgba.resize(entries * LutTable::skEntryBytes);
    for (size_t i = 0; i < entries; ++i) {
        converted.rgba[i * 4 + 0] = image.pixels[i * 3 + 0];
        converted.rgba[i * 4 + 1] = image.pixels[i * 3 + 1];
        converted.rgba[i * 4 + 2] = image.pixels[i * 3 + 2];
        converted.rgba[i * 4 + 3] = 255;
    }
    table = std::move(converted);
    return true;
}

bool HaldReader::parse(const uint8_t* data, size_t size, LutTable& table, std::string& error) {
    RgbImage image;
    return ImageFile::decodePng(data, size, image, error) && fromImage(image, table, error);
}

} // namespace karvex::tools
