/*
 * Draws a packed frame with programs specialised to the passes that are on, one for the Y rows and
 * one for the chroma rows. prepare() builds the pair for the current passes at most once, draws()
 * tells whether it exists, and draw() brings the grain and vignette values up to date before
 * rendering. Each reads the passes from the state anew, so no pass may switch on or off between
 * them.
 */
#include "packed/PackedPrograms.h"

#include "base/Log.h"
#include "gl/Shader.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace {

// The grain texture samples trilinearly, as it was made, at exactly `level`: the level of
// detail GL computes is clamped to it.
void fixGrainLevel(const Texture& grain, float level) {
    glBindTexture(GL_TEXTURE_2D, grain.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, level);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, level);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The Y rows read the packed frame at texel centres only (their own texel and the chroma texel
// above it), where nearest filtering returns exactly that texel in one fetch; the chroma rows
// average two Y rows through the linear filter.
void setFrameFilter(const Texture& frame, PackedRows rows) {
    // Chroma row 3 reads at height 3 * 2 + 1 = 7, the border between Y rows 6 and 7, where linear
    // filtering weighs both by half; nearest would return just one.
    const GLint filter = rows == PackedRows::kLuma ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, frame.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void drawRows(const KvRenderState& state, ShaderRender& program, PackedRows rows) {
    setFrameFilter(state.yuv_texture, rows);
    if (state.grain_amount != 0) {
        // With textureSize 1920 x 1080, size[0] 480, offset 1080 and rotation 0, the Y rows step
        // max(2.25, 1.78) texels, level 1.17, and the chroma rows max(2.25, 3.56), level 1.83.
        fixGrainLevel(state.grainTexture, packedGrainLevel(state, rows));
    }
    program.render(false);
}

} // namespace

PackedPrograms::PackedPrograms(KvRenderState* renderState)
    : state(renderState), grainValues(renderState, s_packed_grain_values, grainValuesKey),
      vignetteRamps(renderState, s_packed_vignette_ramps, vignetteRampsKey) {
    if (form() == PackedPositionForm::kPerSample) {
        KLOGW("No float render target for the grain values and the vignette ramps; the packed "
              "programs compute them per sample");
    }
}

PackedPositionForm PackedPrograms::form() const {
    // One shader switch covers both kinds of values, so a single unavailable texture sends both
    // passes to the per-sample form.
    return grainValues.available() && vignetteRamps.available() ? PackedPositionForm::kValues
                                                                : PackedPositionForm::kPerSample;
}

std::unique_ptr<ShaderRender> PackedPrograms::build(unsigned int passes, PackedRows rows) {
    const std::string source = specialisedPackedSource(passes, rows, form());
    std::vector<StateParameter> parameters = packedLutParameters(*state);
    if (form() == PackedPositionForm::kValues) {
        parameters.emplace_back("grainValues", StateParameter::kTexture, grainValues.values());
        parameters.emplace_back("vignetteRamps", StateParameter::kTexture, vignetteRamps.values());
    }
    return std::unique_ptr<ShaderRender>(
        createRenderer(state, s_vertex, source.c_str(), parameters));
}

void PackedPrograms::prepare() {
    const unsigned int passes = packedPassesOn(*state);
    Pair& pair = pairs[passes];
    if (pair.tried) {
        return;
    }
    // Set before building, so a combination that fails is not compiled again on later calls.
    pair.tried = true;
    pair.luma = build(passes, PackedRows::kLuma);
    pair.chroma = build(passes, PackedRows::kChroma);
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

// Requires draws() to be true, since both programs are dereferenced. On false, no row of the frame
// has been rendered.
bool PackedPrograms::draw(int width, int lumaRows, int rows) {
    const unsigned int passes = packedPassesOn(*state);
    if (!updateValues(passes, width, lumaRows, rows)) {
        return false;
    }
    const Pair& pair = pairs[passes];
    drawPackedFrame(*state, *pair.luma, *pair.chroma, width, lumaRows, rows);
    return true;
}

bool PackedPrograms::updateValues(unsigned int passes, int width, int lumaRows, int rows) {
    const auto bringUp = [&](PackedValues& values, unsigned int pass) {
        if ((passes & pass) == 0) {
            values.release();
            return true;
        }
        return form() == PackedPositionForm::kPerSample || values.update(width, lumaRows, rows);
    };
    // Both calls run before their results are combined; joining the calls with && would skip the
    // vignette's update or release whenever the grain failed.
    const bool grainDrawn = bringUp(grainValues, kPackedGrain);
    const bool rampsDrawn = bringUp(vignetteRamps, kPackedVignette);
    return grainDrawn && rampsDrawn;
}

void drawPackedFrame(const KvRenderState& state, ShaderRender& luma, ShaderRender& chroma,
                     int width, int lumaRows, int rows) {
    glEnable(GL_SCISSOR_TEST);
    // A specialised shader has no row test, so the scissor box confines it to its rows, without
    // altering the interpolated coordinates. With lumaRows 1080 and rows 1620, the boxes cover
    // rows 0 to 1079 and 1080 to 1619.
    glScissor(0, 0, width, lumaRows);
    drawRows(state, luma, PackedRows::kLuma);
    glScissor(0, lumaRows, width, rows - lumaRows);
    drawRows(state, chroma, PackedRows::kChroma);
    glDisable(GL_SCISSOR_TEST);
}
