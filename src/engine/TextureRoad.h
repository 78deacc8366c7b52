#pragma once

#include "gl/ContextTag.h"
#include "gl/Shader.h"
#include "state/KvRenderState.h"

#include <array>
#include <memory>

class OrvaneRenderer;

// A frame of the texture road: the caller's input texture, its target and the optional
// column-major transform of its coordinates (null: none), and the caller's output framebuffer
// with the size drawn in it from its origin.
struct TextureFrame {
    unsigned texture;
    unsigned target;
    const float* matrix;
    unsigned framebuffer;
    int width;
    int height;
};

// The texture road: filters a texture of the caller's (2D, or external where the context offers
// external images) into a framebuffer of the caller's, on the caller's context. A look without
// effect passes is one draw of a program made for the colour passes it has on, built when the
// look is selected and kept; an effect look draws the texture into the effect renderer's ring,
// runs the chain there and draws the result into the caller's framebuffer. The road owns its
// programs and one framebuffer object, which checks a 2D input's storage; nothing is made per
// frame.
class TextureRoad {
public:
    // With the caller's context current.
    TextureRoad();
    ~TextureRoad();
    TextureRoad(const TextureRoad&) = delete;
    TextureRoad& operator=(const TextureRoad&) = delete;

    // Builds the programs for the colour passes the state has on, for 2D input and, where the
    // context offers it, external input, unless that was tried before.
    void prepare(const KvRenderState& state);
    // Whether the frame can be drawn, textures no larger than `largestTexture` (0: not known);
    // if not, says why in one line. Leaves the output framebuffer bound.
    bool accepts(const TextureFrame& frame, int largestTexture);
    // Draws the state's look of the accepted frame into its framebuffer: through the chain of
    // `effects` when it is given, in one draw otherwise. False, with its line, when it could not.
    bool draw(KvRenderState& state, OrvaneRenderer* effects, const TextureFrame& frame);

private:
    // One bit per colour pass, in the chain's order.
    static constexpr unsigned kCombinations = 16;

    struct Program {
        std::shared_ptr<Shader> shader;
        bool tried = false;
    };

    static unsigned combinationOf(const KvRenderState& state);
    // The program of the combination for the input kind, built on first use; null when it
    // could not be built (logged once).
    Shader* program(unsigned combination, bool external);
    // Draws the input with the combination's program into the bound framebuffer over the
    // viewport; the passes see a frame of the call's size.
    bool drawInput(const KvRenderState& state, unsigned combination, const TextureFrame& frame);
    // Draws the ring's result into the caller's framebuffer.
    bool drawResult(const Texture& result, const TextureFrame& frame);
    static void bindOutput(const TextureFrame& frame);

    ContextTag context;
    bool externalOffered = false;
    unsigned probe = 0;
    std::array<Program, kCombinations * 2> programs;
};
