#pragma once

#include "PackedReference.h"
#include "TempFolder.h"
#include "engine/KarvexRenderInternal.h"
#include "packed/ShaderRender.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace karvex::test {

// A frame geometry of the packed road's agreement tests.
struct AgreementLayout {
    const char* name;
    INPUT_YUV_TYPE type;
    int width, height, stride, scanline;
};

inline void PrintTo(const AgreementLayout& layout, std::ostream* out) {
    *out << layout.name;
}

// An aligned frame, a cropped one with a stride off the four-byte grid, an odd scanline, and
// folded rows.
extern const AgreementLayout skAgreementLayouts[4];

// The overlay image, the padding bytes around the frames and the orientations of the agreement
// tests: codes 0 to 3, and one outside them, which behaves like 3.
constexpr int kAgreementOverlayWidth = 40;
constexpr int kAgreementOverlayHeight = 30;
constexpr uint8_t kAgreementPadding = 0xA5;
inline constexpr int skAgreementOrientations[] = {0, 1, 2, 3, 7};

// How the visible bytes of an engine frame stand against a program's texture of the same
// input: the largest difference (and where it lies), how many bytes differ at all, how many
// are visible, and how many the look changed from the input.
struct PackedAgreement {
    int worst = 0;
    int worstRow = 0;
    int worstByte = 0;
    size_t differing = 0;
    size_t visible = 0;
    size_t changed = 0;
};

// The engine on its own context with the table "look.bin", and programs of the test drawn on
// that context as the engine draws its own, with a copy of the engine's state after each of its
// frames, over the input the engine's last frame uploaded, in the packed layout (rows of the
// padded stride).
class PackedProgramHarness : public testing::TestWithParam<AgreementLayout> {
protected:
    static constexpr int kLutEdge = 16;

    void SetUp() override;
    // With the test's programs released.
    void TearDown() override;

    void makeCurrent();
    void release();
    // Makes the engine's context current and copies its state, which the test's programs read.
    void beginDraw();
    // Draws the input with the two programs (nothing when either is missing), reads the
    // texture back and releases the context.
    std::vector<uint8_t> finishDraw(ShaderRender* luma, ShaderRender* chroma);
    // The engine's frame against the programs' texture `want`, `input` the frame before.
    PackedAgreement compare(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& input,
                            const std::vector<uint8_t>& want);

    TempFolder tables;
    KarvexRenderInternal engine;
    KvRenderState state;

private:
    GLuint target = 0;
    GLuint framebuffer = 0;
};

} // namespace karvex::test
