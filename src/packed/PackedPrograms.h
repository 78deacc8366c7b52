#pragma once

#include "packed/PackedLutShader.h"
#include "packed/PackedValues.h"
#include "packed/ShaderRender.h"
#include "state/KvRenderState.h"

#include <array>
#include <memory>

// The specialised packed programs: for each combination of passes a selection switches on, one
// program for the Y rows and one for the chroma rows, drawn as two scissored draws. They are
// built when a look is selected and kept until the engine goes, so no frame builds a program.
// With the grain or the vignette on they read the grain values and the vignette ramps
// (PackedValues) where the implementation can hold them, and compute them per sample where it
// cannot.
class PackedPrograms {
public:
    explicit PackedPrograms(KvRenderState* state);
    PackedPrograms(const PackedPrograms&) = delete;
    PackedPrograms& operator=(const PackedPrograms&) = delete;

    // Builds the two programs for the passes the state has on, unless that was tried before.
    // A failure is logged once; frames with those passes then take the general program.
    void prepare();
    // True when the programs for the passes the state has on were built.
    bool draws() const;
    // Draws them into the bound target of `width` x `rows` texels, the chroma rows from
    // `lumaRows` on, and leaves the scissor test off. False, with nothing drawn, when the
    // position values they read cannot be drawn: the general program draws that frame.
    bool draw(int width, int lumaRows, int rows);
    // The grain image was uploaded again.
    void grainImageChanged() { grainValues.imageChanged(); }

private:
    struct Pair {
        std::unique_ptr<ShaderRender> luma;
        std::unique_ptr<ShaderRender> chroma;
        bool tried = false;
    };

    // Whether the programs read the position values.
    PackedPositionForm form() const;
    std::unique_ptr<ShaderRender> build(unsigned int passes, PackedRows rows);
    // Brings the values of the passes on up to date and frees those of the passes off.
    bool updateValues(unsigned int passes, int width, int lumaRows, int rows);

    KvRenderState* state;
    PackedValues grainValues;
    PackedValues vignetteRamps;
    std::array<Pair, kPackedPassCombinations> pairs;
};

// Draws a packed frame into the bound target of `width` x `rows` texels as two scissored
// draws: the Y rows (below `lumaRows`) with `luma`, the chroma rows with `chroma`, each with the
// frame's filter for its rows (nearest for the Y rows, linear for the chroma rows) and, when the
// grain is on, the grain's level of detail for its rows set on their textures. Leaves the
// scissor test off. The general program draws as `luma` and `chroma` both.
void drawPackedFrame(const KvRenderState& state, ShaderRender& luma, ShaderRender& chroma,
                     int width, int lumaRows, int rows);
