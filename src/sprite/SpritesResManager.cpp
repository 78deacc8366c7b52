/*
 * Serves sprite images from a table of zipped bitmaps linked into the library. A request walks the
 * table for a row with the same path, allocates an image of the size that row states and has the
 * zip reader inflate the bytes into it. The table is the one piece of shared state and is constant
 * once built, while each image is new and belongs to the caller.
 */
#include "sprite/SpritesResManager.h"

#include "image/ImageData.h"
#include "image/ZipReader.h"
#include "sprite/SpriteTextures.h"

#include <vector>

namespace sprite {

namespace {

struct SpriteBitmap {
    const char* path;
    const unsigned char* bytes;
    unsigned int size;
    int width;
    int height;
};

// In the order in which paths are compared. Made on first use, once the sizes of the
// embedded streams are set.
const std::vector<SpriteBitmap>& spriteBitmaps() {
    // The rows hold pointers to the embedded arrays, not copies, so building the table costs
    // little.
    static const std::vector<SpriteBitmap> bitmaps = {
        {"textures/zor00001.png", textures__zor00001, textures__zor00001_size,
         textures__zor00001_width, textures__zor00001_height},
        {"textures/zor00002.png", textures__zor00002, textures__zor00002_size,
         textures__zor00002_width, textures__zor00002_height},
        {"textures/zor00003.png", textures__zor00003, textures__zor00003_size,
         textures__zor00003_width, textures__zor00003_height},
        {"textures/zor00004.png", textures__zor00004, textures__zor00004_size,
         textures__zor00004_width, textures__zor00004_height},
        {"textures/zor00005.png", textures__zor00005, textures__zor00005_size,
         textures__zor00005_width, textures__zor00005_height},
        {"textures/zorbel_01.png", textures__zorbel_01, textures__zorbel_01_size,
         textures__zorbel_01_width, textures__zorbel_01_height},
        {"textures/zorbel_02.png", textures__zorbel_02, textures__zorbel_02_size,
         textures__zorbel_02_width, textures__zorbel_02_height},
        {"textures/zorbel_07.png", textures__zorbel_07, textures__zorbel_07_size,
         textures__zorbel_07_width, textures__zorbel_07_height},
        {"textures/zorbel_08.png", textures__zorbel_08, textures__zorbel_08_size,
         textures__zorbel_08_width, textures__zorbel_08_height},
    };
    return bitmaps;
}

} // namespace

SpritesResManager::~SpritesResManager() = default;

std::shared_ptr<IImageData>
SpritesResManager::getSpriteImageData(karvex::StackString const& path) const {
    for (const SpriteBitmap& bitmap : spriteBitmaps()) {
        // The whole path has to match: "zorbel_01.png" without its "textures/" finds nothing.
        if (!(path == karvex::StackString(bitmap.path))) {
            continue;
        }
        // The reader gets no dimensions apart from the image itself, so the table's width and
        // height must be those of the zipped pixels, at 4 bytes each.
        auto image =
            std::make_shared<ImageData>(static_cast<unsigned int>(bitmap.width),
                                        static_cast<unsigned int>(bitmap.height), 4, false);
        // No later row can match, as the table's paths are distinct.
        if (!karvex::ZipReader::readZippedBitmap(bitmap.bytes, bitmap.size, *image)) {
            return nullptr;
        }
        return image;
    }
    return nullptr;
}

} // namespace sprite
