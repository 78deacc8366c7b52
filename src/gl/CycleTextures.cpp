/*
 * Steps through a list of texture records as a circle: the index wraps from the last record to the
 * first.
 */
#include "gl/CycleTextures.h"

#include <GLES3/gl3.h>

CycleTextures::CycleTextures(std::initializer_list<Texture> textures) : textures(textures) {}

Texture const& CycleTextures::current() const {
    static const Texture kNoTexture;
    if (index >= textures.size()) {
        // Static, so the returned reference outlives the call.
        return kNoTexture;
    }
    return textures[index];
}

CycleTextures& CycleTextures::operator++() {
    if (!textures.empty()) {
        index = (index + 1) % textures.size();
    }
    return *this;
}

void CycleTextures::deleteTextures() {
    std::vector<GLuint> names;
    for (Texture const& texture : textures) {
        if (texture.id != 0) {
            // Records with name 0 are left out of the call.
            names.push_back(texture.id);
        }
    }
    if (!names.empty()) {
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    }
    textures.clear();
}
