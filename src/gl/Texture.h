#pragma once

#include <cstdint>

// Names a GL texture without owning it; the object that created the texture deletes it.
struct Texture {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t id = 0;
};
