#pragma once

#include "gl/Texture.h"

#include <initializer_list>
#include <vector>

// A ring of render targets through which passes ping-pong: a pass reads current(), draws into
// the next texture and advances. The ring names its textures without owning them.
class CycleTextures {
public:
    CycleTextures(std::initializer_list<Texture> textures);
    virtual ~CycleTextures() = default;

    // An empty ring answers with a record of no texture.
    Texture const& current() const;
    CycleTextures& operator++();
    // Deletes every live texture the ring names, in one call, and empties the ring.
    void deleteTextures();

private:
    std::vector<Texture> textures;
    unsigned index = 0;
};
