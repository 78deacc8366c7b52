#pragma once

#include "image/IImageData.h"
#include "image/StackString.h"

#include <memory>

namespace sprite {

// Finds the sprite images compiled into the library by the resource paths of the sprite
// document. The paths look like image file names but are only lookup keys.
class SpritesResManager {
public:
    SpritesResManager() = default;
    virtual ~SpritesResManager();

    // A new RGBA image inflated from the bitmap of that exact path, or null when no bitmap has
    // the path or it does not inflate. Nothing is cached: every call gets its own image.
    std::shared_ptr<IImageData> getSpriteImageData(karvex::StackString const& path) const;
};

} // namespace sprite
