/*
 * Runs the engine on its own EGL context, redraws the engine's last input with programs a test
 * supplies, and counts how the two results differ. A test filters a frame first, then calls
 * beginDraw to take the context and snapshot the state, and finishDraw to draw, read back and let
 * the context go. compare then walks the caller's frame row by row and finds each byte's place in
 * the texture that was read back.
 */
#include "PackedProgramHarness.h"

#include "packed/PackedPrograms.h"

#include <EGL/egl.h>

#include <cstdlib>

namespace karvex::test {

const AgreementLayout skAgreementLayouts[4] = {
    {"Nv21Aligned", NV21, 96, 64, 96, 64},
    {"Nv12CroppedStridePlusTwo", NV12, 94, 62, 98, 64},
    // An odd scanline: the chroma rows still start after an even number of texture rows.
    {"Nv21OddScanline", NV21, 96, 61, 96, 63},
    // 10924 rows need 16386 texels; llvmpipe's 16384 limit folds two rows into one.
    {"Nv21FoldedRowsCropped", NV21, 60, 10920, 64, 10924}};

void PackedProgramHarness::SetUp() {
    ASSERT_TRUE(tables.valid());
    tables.write("look.bin", makeLook(kLutEdge));
    engine.init(true);
    engine.setStaticLUTPath(tables.path().c_str());
}

void PackedProgramHarness::TearDown() {
    makeCurrent();
    // Deletion needs the context current. Both names are still 0 when no test drew anything, and
    // GL ignores 0.
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    release();
}

void PackedProgramHarness::makeCurrent() {
    const EglHelper& egl = engine.internals().egl;
    eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
}

void PackedProgramHarness::release() {
    const EglHelper& egl = engine.internals().egl;
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void PackedProgramHarness::beginDraw() {
    makeCurrent();
    state = engine.internals().state;
}

std::vector<uint8_t> PackedProgramHarness::finishDraw(ShaderRender* luma, ShaderRender* chroma) {
    if (!target) {
        glGenTextures(1, &target);
        glGenFramebuffers(1, &framebuffer);
    }
    const int wide = static_cast<int>(state.targetTexture.width);
    const int high = static_cast<int>(state.targetTexture.height);
    glBindTexture(GL_TEXTURE_2D, target);
    // The storage is specified anew on each call because the state's target size may have changed
    // since the last one. The null pointer leaves the texels undefined until the draw fills them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wide, high, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, wide, high);
    // Zero-filled, so a missing program yields an all-zero result of the full size instead of
    // undefined pixels.
    std::vector<uint8_t> out(static_cast<size_t>(wide) * high * 4);
    if (luma && chroma) {
        drawPackedFrame(state, *luma, *chroma, wide, engine.internals().scanline, high);
        glReadPixels(0, 0, wide, high, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    release();
    return out;
}

PackedAgreement PackedProgramHarness::compare(const std::vector<uint8_t>& frame,
                                              const std::vector<uint8_t>& input,
                                              const std::vector<uint8_t>& want) {
    const AgreementLayout& layout = GetParam();
    const RenderInternal& render = engine.internals();
    // A folded texture row holds two picture rows side by side. An engine stride of 128 and
    // scanline of 5462 thus unfold to rows of 64 bytes with chroma from row 10924, and the same
    // linear index works for both cases.
    const int fold = render.state.isAdjustHeight ? 2 : 1;
    const int paddedRow = render.stride / fold;
    const int chromaRow = render.scanline * fold;
    const FrameShape shape{layout.type, layout.width, layout.height, layout.stride,
                           layout.scanline};
    PackedAgreement agreement;
    const int rows = layout.scanline + (layout.scanline + 1) / 2;
    for (int row = 0; row < rows; ++row) {
        // The frame's chroma follows its scanline directly, the texture's starts at chromaRow:
        // with scanline 63 and chromaRow 64, frame row 63 is compared with texture row 64.
        const int textureRow = row < layout.scanline ? row : chromaRow + row - layout.scanline;
        for (int x = 0; x < layout.stride; ++x) {
            if (!isVisible(shape, textureRow, x, chromaRow)) {
                continue;
            }
            const size_t at = static_cast<size_t>(row) * layout.stride + x;
            const int difference =
                std::abs(frame[at] - want[static_cast<size_t>(textureRow) * paddedRow + x]);
            if (difference > agreement.worst) {
                agreement.worst = difference;
                agreement.worstRow = row;
                agreement.worstByte = x;
            }
            agreement.differing += difference != 0;
            ++agreement.visible;
            agreement.changed += frame[at] != input[at];
        }
    }
    return agreement;
}

} // namespace karvex::test
