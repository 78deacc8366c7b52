#pragma once

#include "gl/ContextTag.h"
#include "gl/Shader.h"
#include "gl/ShaderNames.h"

#include <array>
#include <memory>

// The root of the effect road's renderers: keeps every program of a renderer in a slot of
// karvex::ShaderNames. Each derived class registers its programs in makeOnTheFlyResource,
// after calling its base, building only slots that are still empty.
class CombineShaderRenderer {
public:
    CombineShaderRenderer() = default;
    virtual void makeOnTheFlyResource();
    virtual ~CombineShaderRenderer() = default;

    // False for MAX_SHADERS and for an empty program; a filled slot lets its old program go.
    bool addShader(karvex::ShaderNames name, std::shared_ptr<Shader> shader);
    // Empty for MAX_SHADERS and for a slot not filled yet.
    std::shared_ptr<Shader> getShader(karvex::ShaderNames name) const;

protected:
    // The renderers of the chain make their GL names in the context current at construction,
    // and delete them only while it is current.
    bool holdsContext() const { return context.isCurrent(); }

private:
    ContextTag context;
    std::array<std::shared_ptr<Shader>, karvex::MAX_SHADERS> shaders;
};
