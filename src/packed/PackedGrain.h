#pragma once

#include "gl/ContextTag.h"
#include "packed/ShaderRender.h"
#include "state/KvRenderState.h"

#include <array>
#include <memory>

// The grain values of the packed frame: one float texel per fragment of the packed target,
// holding the grain values before the brightness masks of the fragment's four samples. They
// depend on the geometry, the orientation and the grain settings, never on the frame, so they
// are drawn again only when one of those or the grain image changes; the specialised programs
// with the grain read them with one exact fetch per fragment. The texture is 32-bit float, so
// a value reads back as it was computed; an implementation that cannot draw into such a
// texture has none, and its programs look the grain up per sample.
class PackedGrain {
public:
    explicit PackedGrain(KvRenderState* state);
    ~PackedGrain();
    PackedGrain(const PackedGrain&) = delete;
    PackedGrain& operator=(const PackedGrain&) = delete;

    // Whether this implementation can hold the grain values.
    bool available() const { return framebuffer != 0; }
    // The texture the specialised programs read as `grainValues`.
    const Texture& values() const { return texture; }
    // Makes the values those of the state's grain over a packed target of `width` x `rows`
    // texels, the chroma rows from `lumaRows` on, drawing them when they are not; keeps the
    // bound framebuffer and sets the viewport to the target. False (logged) when they cannot
    // be drawn.
    bool update(int width, int lumaRows, int rows);
    // The grain image was uploaded again: the next update draws the values.
    void grainImageChanged() { drawn = false; }
    // Gives the values' storage back, for frames without the grain.
    void release();

private:
    // What the values depend on besides the grain image.
    using Key = std::array<float, 13>;
    Key keyOf(int width, int lumaRows, int rows) const;

    KvRenderState* state;
    // The texture and the framebuffer belong to the context they were made in.
    ContextTag context;
    Texture texture;
    unsigned int framebuffer = 0;
    std::unique_ptr<ShaderRender> program;
    Key key{};
    bool drawn = false;
};
