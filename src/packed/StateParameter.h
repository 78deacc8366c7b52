#pragma once

#include "gl/Texture.h"
#include "state/KvRenderState.h"

#include <string>

// Binds one uniform of the packed program to a field of KvRenderState or to a texture.
struct StateParameter {
    // How a parameter is uploaded.
    enum Kind {
        kFloat = 1,
        kVec3 = 2,
        kVec4 = 3,
        kInt = 4,
        kVec2 = 5,
        kTexture = 100,
        kTexelStep = 1001,       // texelStepScale / frameTexture size
        kFrameSize = 1002,       // frameTexture size
        kTransformMatrix = 1003, // transformMatrix
        kRotationMatrix = 1004,  // rotationMatrix
    };

    StateParameter() = default;
    StateParameter(const std::string& name, int type, int field)
        : name(name), type(type), field(field) {}
    StateParameter(const std::string& name, int field) : name(name), field(field) {}
    StateParameter(const std::string& name, int type, const Texture& texture)
        : name(name), type(type), texture(texture) {}
    StateParameter(const StateParameter&) = default;
    StateParameter& operator=(const StateParameter&) = default;

    std::string name; // an entry with an empty name ends a list
    int type = kFloat;
    int field = kFieldNone;
    Texture texture;
};
