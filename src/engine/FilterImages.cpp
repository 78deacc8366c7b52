/*
 * Turns two zlib streams built into the library into pixel buffers and hands out read-only
 * pointers to them. Both accessors use one inflating helper and keep its result in a
 * function-local static, so each stream is inflated at most once and the memory stays with this
 * code.
 */
#include "engine/FilterImages.h"

#include "base/EmbeddedResource.h"
#include "base/Log.h"

#include <zlib.h>

#include <vector>

KARVEX_RESOURCE(film_grain);
KARVEX_RESOURCE(overlay);

namespace {

// Inflates a whole image; anything but a stream of exactly `size` bytes gives an empty
// buffer.
std::vector<unsigned char> inflateImage(const char* name, const unsigned char* stream,
                                        std::size_t streamSize, std::size_t size) {
    std::vector<unsigned char> pixels(size);
    uLongf inflated = static_cast<uLongf>(size);
    const int result = uncompress(pixels.data(), &inflated, stream, static_cast<uLong>(streamSize));
    // uncompress also reports Z_OK for a stream that ends early, so the byte count is compared
    // too.
    if (result != Z_OK || inflated != size) {
        KLOGE("FilterImages: cannot inflate the %s image (zlib result %d, %lu of %lu bytes)", name,
              result, static_cast<unsigned long>(inflated), static_cast<unsigned long>(size));
        return {};
    }
    return pixels;
}

} // namespace

const unsigned char* FilterImages::filmGrain() {
    // A failure is kept as well: later calls find the empty vector and return null without another
    // attempt.
    static const std::vector<unsigned char> pixels =
        inflateImage("film grain", karvex_res_film_grain_begin, KARVEX_RESOURCE_SIZE(film_grain),
                     kFilmGrainBytes);
    return pixels.empty() ? nullptr : pixels.data();
}

const unsigned char* FilterImages::overlay() {
    static const std::vector<unsigned char> pixels = inflateImage(
        "overlay", karvex_res_overlay_begin, KARVEX_RESOURCE_SIZE(overlay), kOverlayBytes);
    return pixels.empty() ? nullptr : pixels.data();
}
