#pragma once

#include "engine/KvRenderState.h"
#include "packed/PackedLutShader.h"
#include "packed/ShaderRender.h"

#include <array>
#include <memory>

// The specialised packed programs: for each combination of passes a selection switches on, one
// program for the Y rows and one for the chroma rows, drawn as two scissored draws. They are
// built when a look is selected and kept until the engine goes, so no frame builds a program.
class PackedPrograms {
public:
    explicit PackedPrograms(KvRenderState* state);
    PackedPrograms(const PackedPrograms&) = delete;
    PackedPrograms& operator=(const PackedPrograms&) = delete;

    // Builds the two programs for the passes the state has on, unless that was tried before.
    // A failure is logged once; frames with those passes then take the general program.
    void prepare();
    // True when the programs for the passes the state has on are built. They draw a frame with
    // the general program's bytes as long as its Y rows are even in number, which the engine's
    // packed layout keeps: with an odd number, 2 x 2 fragment blocks would straddle the two
    // draws, and the grain's mip level, which comes from the whole block, would differ.
    bool draws() const;
    // Draws them into the bound target of `width` x `rows` texels, the chroma rows from
    // `lumaRows` on, and leaves the scissor test off.
    void draw(int width, int lumaRows, int rows);

private:
    struct Pair {
        std::unique_ptr<ShaderRender> luma;
        std::unique_ptr<ShaderRender> chroma;
        bool tried = false;
    };

    KvRenderState* state;
    std::array<Pair, kPackedPassCombinations> pairs;
};
