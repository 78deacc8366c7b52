#pragma once

#include "image/StackString.h"

namespace sprite {

// One image of a sprite: the identifier keyframes refer to, and the resource path it is
// loaded from.
class ImageItem {
public:
    ImageItem();
    ImageItem(const ImageItem& other) = default;
    virtual ~ImageItem();

    ImageItem& operator=(const ImageItem& other) = default;

    void setImageId(int imageId) { m_imageId = imageId; }
    int getImageId() const { return m_imageId; }
    void setPath(const karvex::StackString& path) { m_path = path; }
    const karvex::StackString& getImagePath() const { return m_path; }

private:
    int m_imageId = 0;
    karvex::StackString m_path;
};

} // namespace sprite
