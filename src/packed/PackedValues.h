#pragma once

#include "gl/ContextTag.h"
#include "packed/ShaderRender.h"
#include "state/KvRenderState.h"

#include <array>
#include <memory>

// Values of the packed frame that depend on the place, the geometry and the look's settings,
// never on the frame: one float texel per fragment of the packed target, holding a value for
// each of the fragment's four samples, drawn by the program given. They are drawn again only
// when the settings they depend on change or their image does; the specialised programs read
// them with one exact fetch per fragment. The texture is 32-bit float, so a value reads back
// as it was computed; an implementation that cannot draw into such a texture has none.
class PackedValues {
public:
    // The uniforms the values depend on besides the packed target's size, as the state holds
    // them now; unused places stay 0.
    using Key = std::array<float, 32>;
    using KeyOf = Key (*)(const KvRenderState& state);

    PackedValues(KvRenderState* state, const char* programSource, KeyOf keyOf);
    ~PackedValues();
    PackedValues(const PackedValues&) = delete;
    PackedValues& operator=(const PackedValues&) = delete;

    // Whether this implementation can hold the values.
    bool available() const { return framebuffer != 0; }
    // The texture the specialised programs read.
    const Texture& values() const { return texture; }
    // Makes the values those of the state over a packed target of `width` x `rows` texels,
    // the chroma rows from `lumaRows` on, drawing them when they are not; keeps the bound
    // framebuffer and sets the viewport to the target. False (logged) when they cannot be
    // drawn.
    bool update(int width, int lumaRows, int rows);
    // An image the values are drawn from was uploaded again: the next update draws them.
    void imageChanged() { drawn = false; }
    // Gives the values' storage back, for frames without their pass.
    void release();

private:
    KvRenderState* state;
    KeyOf keyOf;
    // The texture and the framebuffer belong to the context they were made in.
    ContextTag context;
    Texture texture;
    unsigned int framebuffer = 0;
    std::unique_ptr<ShaderRender> program;
    Key key{};
    int drawnLumaRows = 0;
    bool drawn = false;
};

// What the grain values and the vignette ramps depend on.
PackedValues::Key grainValuesKey(const KvRenderState& state);
PackedValues::Key vignetteRampsKey(const KvRenderState& state);
