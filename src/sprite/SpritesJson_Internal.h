#pragma once

#include "image/StackString.h"
#include "sprite/Animation.h"
#include "sprite/ImageItem.h"
#include "sprite/SpriteItem.h"

#include <rapidjson/document.h>

#include <memory>
#include <vector>

namespace sprite {

// Reads a sprite document. The reader is lenient: unknown members are ignored, numbers
// written as strings or booleans are converted, and a malformed sprite, image or keyframe
// is left out while the rest of the document still loads.
class SpritesJson_Internal {
public:
    explicit SpritesJson_Internal(const char* jsonText);
    virtual ~SpritesJson_Internal();

    const karvex::StackString& version() const { return m_version; }
    const karvex::StackString& platform() const { return m_platform; }
    const std::vector<std::shared_ptr<SpriteItem>>& getSprites() const { return m_sprites; }

    // False only when the text is not JSON or its root is not an object.
    bool _loadJson(const char* jsonText);
    // Null when the sprite is dropped.
    std::shared_ptr<SpriteItem> _readSprite(const rapidjson::Value& value);
    bool _readImageItem(const rapidjson::Value& value, ImageItem& item);
    bool _readAnimation(const rapidjson::Value& value, Animation& keyframe);

private:
    karvex::StackString m_version;
    karvex::StackString m_platform;
    std::vector<std::shared_ptr<SpriteItem>> m_sprites;
};

} // namespace sprite
