/*
 * Stores shader programs in an array indexed by shader name, with one range check shared by setter
 * and getter so that no name outside the array reaches it.
 */
#include "gl/CombineShaderRenderer.h"

#include "base/Log.h"

#include <utility>

namespace {

bool isSlot(karvex::ShaderNames name) {
    return name >= 0 && name < karvex::MAX_SHADERS;
}

} // namespace

void CombineShaderRenderer::makeOnTheFlyResource() {}

bool CombineShaderRenderer::addShader(karvex::ShaderNames name, std::shared_ptr<Shader> shader) {
    if (!isSlot(name)) {
        return false;
    }
    if (!shader) {
        KLOGD("add a null shader to %d", name);
        return false;
    }
    // Replacing drops only this reference; a program handed out by getShader lives on with its
    // holder.
    shaders[name] = std::move(shader);
    return true;
}

std::shared_ptr<Shader> CombineShaderRenderer::getShader(karvex::ShaderNames name) const {
    if (!isSlot(name)) {
        KLOGE("Invalid operation : getShader(karvex::MAX_SHADERS)");
        return nullptr;
    }
    if (!shaders[name]) {
        KLOGD("getShader(%d) -> nullptr", name);
        return nullptr;
    }
    return shaders[name];
}
