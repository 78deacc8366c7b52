#include "packed/PackedPrograms.h"

#include "base/Log.h"
#include "gl/Shader.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<ShaderRender> build(KvRenderState* state, unsigned int passes, PackedRows rows) {
    const std::string source = specialisedPackedSource(passes, rows);
    std::vector<StateParameter> parameters = packedLutParameters(*state);
    return std::unique_ptr<ShaderRender>(
        createRenderer(state, s_vertex, source.c_str(), parameters));
}

} // namespace

PackedPrograms::PackedPrograms(KvRenderState* renderState) : state(renderState) {}

void PackedPrograms::prepare() {
    const unsigned int passes = packedPassesOn(*state);
    Pair& pair = pairs[passes];
    if (pair.tried) {
        return;
    }
    pair.tried = true;
    pair.luma = build(state, passes, PackedRows::kLuma);
    pair.chroma = build(state, passes, PackedRows::kChroma);
    if (!pair.luma || !pair.chroma) {
        KLOGE("The specialised packed programs for passes %u failed to build; the general "
              "program draws these frames",
              passes);
        pair.luma.reset();
        pair.chroma.reset();
    }
}

bool PackedPrograms::draws() const {
    const Pair& pair = pairs[packedPassesOn(*state)];
    return pair.luma && pair.chroma;
}

void PackedPrograms::draw(int width, int lumaRows, int rows) {
    const Pair& pair = pairs[packedPassesOn(*state)];
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, lumaRows);
    pair.luma->render(false);
    glScissor(0, lumaRows, width, rows - lumaRows);
    pair.chroma->render(false);
    glDisable(GL_SCISSOR_TEST);
}
