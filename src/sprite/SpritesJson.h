#pragma once

#include "image/StackString.h"
#include "sprite/SpriteItem.h"
#include "sprite/SpritesJson_Internal.h"

#include <memory>
#include <vector>

namespace sprite {

// A parsed sprite document. A text that cannot be read at all leaves empty texts and no
// sprites.
class SpritesJson {
public:
    explicit SpritesJson(const char* jsonText);
    virtual ~SpritesJson();

    const karvex::StackString& version() const { return m_internal.version(); }
    const karvex::StackString& platform() const { return m_internal.platform(); }
    // The sprites in document order.
    const std::vector<std::shared_ptr<SpriteItem>>& getSprites() const {
        return m_internal.getSprites();
    }

private:
    SpritesJson_Internal m_internal;
};

} // namespace sprite
