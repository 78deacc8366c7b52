/*
 * Runs photo frames through the renderer's YUV to RGB to YUV round trip and compares the returned
 * bytes with a CPU model of the same arithmetic. photoFrame builds the input, referenceRoundTrip
 * predicts the output and marks the bytes that hold samples, and roundTrip makes the renderer's
 * four calls in order, converting the frame in place. A conversion needs both the programs from
 * makeOnTheFlyResource and an accepted frame size; several tests withhold one of them and expect
 * the frame back untouched. The others follow shaders and GL names through repeated frames, size
 * changes, cache clearing and destruction.
 */
#include "yuv/YuvIORenderer.h"

#include "FrameGeometry.h"
#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "Tolerance.h"
#include "YuvReference.h"

#include "KarvexRender.h"
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

// Fills the bytes of a frame that hold no sample. The padding check looks for this exact value, so
// a stray write shows up only if it stores something else.
constexpr uint8_t kPadding = 0xA5;

// The renderer with its frame-size objects in view.
class InspectableRenderer : public YuvIORenderer {
public:
    using YuvIORenderer::fbo;
    using YuvIORenderer::height;
    using YuvIORenderer::ring;
    using YuvIORenderer::ringTextures;
    using YuvIORenderer::texU;
    using YuvIORenderer::texV;
    using YuvIORenderer::texY;
    using YuvIORenderer::width;

    // The four calls of an effect frame with no pass in between.
    void roundTrip(std::vector<uint8_t>& frame, INPUT_YUV_TYPE type) {
        // The same buffer is source and destination, so a caller that needs the input afterwards
        // has to copy it or compute its expectation first.
        setInputYuvData(frame.data(), type);
        loadToGPU();
        unloadFromGPU();
        copyToYuvData(frame.data());
    }
};

// A half-size plane sampled with a linear filter and edge clamping at the centre of frame
// pixel (x, y), as the quad stretches it over the frame.
double sampleLinear(const std::vector<double>& plane, int planeWidth, int planeHeight, int x, int y,
                    int width, int height) {
    // Maps pixel centres, not corners. With a 300 wide plane under a 600 wide frame, x = 0 gives s
    // = -0.25 and x = 1 gives s = 0.25, which is three parts column 0 and one part column 1.
    const double s = (x + 0.5) * planeWidth / width - 0.5;
    const double t = (y + 0.5) * planeHeight / height - 0.5;
    // floor matters for the negative positions at the left and top edge: -0.25 must become -1 with
    // fx = 0.75. A plain cast would give 0 and fx = -0.25, which extrapolates instead of blending.
    const int x0 = static_cast<int>(std::floor(s));
    const int y0 = static_cast<int>(std::floor(t));
    const double fx = s - x0;
    const double fy = t - y0;
    // Clamps each tap separately, so at x0 = -1 both taps read column 0 and the edge value comes
    // through unblended.
    auto at = [&](int px, int py) {
        px = std::clamp(px, 0, planeWidth - 1);
        py = std::clamp(py, 0, planeHeight - 1);
        return plane[static_cast<size_t>(py) * planeWidth + px];
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// What the round trip makes of a frame: per pixel Y and the interpolated chroma to RGB, stored
// as bytes in the RGBA ring, back to Y, U, V bytes; chroma the truncated mean of 2x2 blocks.
// The chroma row of an odd last row covers that row (its block holds the row twice); a chroma
// row a YV12 frame has no room for repeats the one above. `isSample` marks the bytes the
// caller's frame carries samples in.
std::vector<uint8_t> referenceRoundTrip(const std::vector<uint8_t>& frame, const FrameGeometry& l,
                                        std::vector<bool>& isSample) {
    // Rounds down, so a width of 451 has 225 chroma columns and the last pixel column has no
    // chroma sample of its own.
    const int cw = l.width / 2;
    // Rounds up, so 299 rows have 150 chroma rows. The sampling below stretches them over 2 * ch =
    // 300 rows rather than 299, which keeps the vertical scale at exactly one half.
    const int ch = (l.height + 1) / 2;
    // Rows really present in the buffer, which can be fewer than ch: a YV12 height of 342 carries
    // 170 of 171 rows, and a height of 2 carries none.
    const int carried = l.type == YV12 ? 2 * (l.height / 4) : ch;
    const size_t chromaStart = static_cast<size_t>(l.stride) * l.scanline;
    // The starting value is neutral chroma, which remains in use when the frame carries no chroma
    // row. v takes its size from u, so u has to be declared first.
    std::vector<double> u(static_cast<size_t>(cw) * ch, 128 / 255.0), v(u.size(), 128 / 255.0);
    // The carried > 0 test also protects the index below, as min(j, carried - 1) would otherwise
    // be -1. With 170 carried rows, j = 170 reads row 169 again.
    for (int j = 0; j < ch && carried > 0; ++j) {
        for (int i = 0; i < cw; ++i) {
            const ChromaAt at = chromaAt(l, i, std::min(j, carried - 1));
            u[static_cast<size_t>(j) * cw + i] = frame[chromaStart + at.u] / 255.0;
            v[static_cast<size_t>(j) * cw + i] = frame[chromaStart + at.v] / 255.0;
        }
    }
    // Starting from a copy means that bytes without a sample are expected to keep their input
    // value.
    std::vector<uint8_t> expected = frame;
    isSample.assign(frame.size(), false);
    // Holds the chroma of each pixel before averaging. These arrays are packed by width, unlike
    // the frame, which is indexed by stride.
    std::vector<int> outU(static_cast<size_t>(l.width) * l.height), outV(outU.size());
    for (int y = 0; y < l.height; ++y) {
        for (int x = 0; x < l.width; ++x) {
            const size_t at = static_cast<size_t>(y) * l.stride + x;
            // Each chroma row lies on its two frame rows.
            const double yuv[3] = {frame[at] / 255.0,
                                   sampleLinear(u, cw, ch, x, y, l.width, 2 * ch),
                                   sampleLinear(v, cw, ch, x, y, l.width, 2 * ch)};
            double rgb[3];
            yuvToRgb(yuv, rgb);
            // The intermediate colour has to lose the same precision here as it does in an 8-bit
            // texture; carrying full doubles through would predict a different result.
            for (double& c : rgb) {
                c = toByte(c) / 255.0;
            }
            double back[3];
            rgbToYuv(rgb, back);
            expected[at] = toByte(back[0]);
            isSample[at] = true;
            outU[static_cast<size_t>(y) * l.width + x] = toByte(back[1]);
            outV[static_cast<size_t>(y) * l.width + x] = toByte(back[2]);
        }
    }
    // Stops at the carried rows, because writing a row that a YV12 frame lacks would land outside
    // its chroma samples.
    for (int j = 0; j < carried; ++j) {
        for (int i = 0; i < cw; ++i) {
            int sumU = 0, sumV = 0;
            for (int k = 0; k < 4; ++k) {
                // k runs through the block row by row: 0 and 1 are the upper pair, 2 and 3 the
                // lower. For height 299 and j = 149 the lower row 299 does not exist, so row 298
                // counts twice.
                const int row = std::min(2 * j + k / 2, l.height - 1);
                const size_t p = static_cast<size_t>(row) * l.width + 2 * i + k % 2;
                sumU += outU[p];
                sumV += outV[p];
            }
            const ChromaAt at = chromaAt(l, i, j);
            // The shift drops the remainder: 100, 100, 101 and 101 sum to 402 and give 100, where
            // rounding the mean of 100.5 would give 101.
            expected[chromaStart + at.u] = static_cast<uint8_t>(sumU >> 2);
            expected[chromaStart + at.v] = static_cast<uint8_t>(sumV >> 2);
            isSample[chromaStart + at.u] = true;
            isSample[chromaStart + at.v] = true;
        }
    }
    return expected;
}

class YuvIORendererTest : public GLTest {
protected:
    // Crops the photo instead of scaling it, so the sample must be at least as large as the
    // layout. The size checks are non-fatal EXPECTs because ASSERT macros cannot be used in a
    // function that returns a value.
    static std::vector<uint8_t> photoFrame(const std::string& sample, const FrameGeometry& l) {
        const RgbPicture photo = loadSample(sample);
        EXPECT_GE(photo.width, l.width) << sample;
        EXPECT_GE(photo.height, l.height) << sample;
        return makeFrame(cropPicture(photo, l.width, l.height), l.stride, l.scanline, l.type,
                         kPadding);
    }
};

// One input photo and the buffer layout it is placed in; the photo must cover the layout's visible
// width and height.
struct RoundTripCase {
    const char* sample;
    FrameGeometry layout;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. It makes a failing parameter readable in the test output.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    const FrameGeometry& l = c.layout;
    *os << c.sample << " " << l.width << "x" << l.height << " stride " << l.stride << " scanline "
        << l.scanline << " type " << l.type;
}

class RoundTripTest : public YuvIORendererTest,
                      public testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, MatchesTheReferenceAndLeavesThePaddingAlone) {
    const RoundTripCase& c = GetParam();
    const FrameGeometry& l = c.layout;
    std::vector<uint8_t> frame = photoFrame(c.sample, l);
    std::vector<bool> isSample;
    // Must be computed before the round trip, which overwrites the frame.
    const std::vector<uint8_t> expected = referenceRoundTrip(frame, l, isSample);

    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    EXPECT_EQ(renderer.texU.width, static_cast<unsigned>(l.width / 2));
    EXPECT_EQ(renderer.texV.height, static_cast<unsigned>((l.height + 1) / 2));

    const size_t chromaStart = static_cast<size_t>(l.stride) * l.scanline;
    int worstLuma = 0, worstChroma = 0;
    size_t paddingChanged = 0;
    // Sorts each byte into one of three groups. Bytes without a sample are held to the fill value;
    // the rest are luma below chromaStart and chroma from there on, since the Y plane takes stride
    // * scanline bytes including its padding rows.
    for (size_t i = 0; i < frame.size(); ++i) {
        const int diff = std::abs(frame[i] - expected[i]);
        if (!isSample[i]) {
            paddingChanged += frame[i] != kPadding;
        } else if (i < chromaStart) {
            worstLuma = std::max(worstLuma, diff);
        } else {
            worstChroma = std::max(worstChroma, diff);
        }
    }
    // The limits apply to the worst single sample, so one wrong pixel cannot hide in an average.
    EXPECT_LE(worstLuma, kPassTolerance);
    EXPECT_LE(worstChroma, kPassTolerance);
    EXPECT_EQ(paddingChanged, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The last case, 480x2 in YV12, carries 2 * (2 / 4) = 0 chroma rows. The reference converts it
// with neutral chroma, and only its luma is compared.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTripTest,
                         testing::Values(RoundTripCase{"coffee.png", {600, 400, 600, 400, NV21}},
                                         // Stride and scanline above the visible size.
                                         RoundTripCase{"coffee.png", {584, 384, 640, 400, NV21}},
                                         RoundTripCase{"chelsea.png", {448, 300, 512, 320, NV12}},
                                         RoundTripCase{"astronaut.png", {512, 512, 512, 512, YV12}},
                                         RoundTripCase{"astronaut.png", {480, 344, 544, 360, YV12}},
                                         // The last column of an odd width takes part in Y only.
                                         RoundTripCase{"chelsea.png", {451, 300, 452, 304, NV21}},
                                         // An odd last row has a chroma row of its own; a
                                         // YV12 height that is not a multiple of 4 has no room
                                         // for its last chroma row.
                                         RoundTripCase{"chelsea.png", {448, 299, 448, 299, NV12}},
                                         RoundTripCase{"astronaut.png", {480, 342, 544, 360, YV12}},
                                         RoundTripCase{"astronaut.png", {480, 2, 480, 2, YV12}}));

TEST_F(YuvIORendererTest, NamesStayWhileTheSizeStaysAndFollowASizeChange) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    FrameGeometry l{64, 48, 64, 48, NV12};
    std::vector<uint8_t> frame = photoFrame("coffee.png", l);
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    // Recorded after a complete frame, so objects made at any of the four calls already exist.
    const GLuint y = renderer.texY.id, ring0 = renderer.ringTextures[0].id,
                 ring1 = renderer.ringTextures[1].id, fbo = renderer.fbo;
    // Holding this reference keeps the old ring alive, so a new ring cannot be allocated at the
    // same address and pass for the old one in the comparison after the size change.
    const std::shared_ptr<CycleTextures> ring = renderer.ring;
    EXPECT_NE(fbo, 0u);
    renderer.roundTrip(frame, l.type);
    EXPECT_EQ(renderer.texY.id, y);
    EXPECT_EQ(renderer.ringTextures[0].id, ring0);
    EXPECT_EQ(renderer.ringTextures[1].id, ring1);
    EXPECT_EQ(renderer.fbo, fbo);
    EXPECT_EQ(renderer.ring, ring);

    l = {96, 80, 96, 80, NV12};
    frame = photoFrame("coffee.png", l);
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    EXPECT_NE(renderer.ring, ring);
    // Checks sizes rather than new names, because GL may hand out a deleted texture's name again.
    // The framebuffer name is expected to stay, as only its attachments depend on the size.
    for (const Texture& texture : renderer.ringTextures) {
        EXPECT_TRUE(glIsTexture(texture.id));
        EXPECT_EQ(texture.width, 96u);
        EXPECT_EQ(texture.height, 80u);
    }
    EXPECT_EQ(renderer.texY.width, 96u);
    EXPECT_EQ(renderer.texU.width, 48u);
    EXPECT_EQ(renderer.fbo, fbo);
}

TEST_F(YuvIORendererTest, RegistersItsTwoProgramsOnce) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    EXPECT_EQ(LogRecorder::count("getShader(0) -> nullptr"), 1u);
    EXPECT_EQ(LogRecorder::count("getShader(1) -> nullptr"), 1u);
    const std::shared_ptr<Shader> toRgb = renderer.getShader(karvex::YUV_TO_RGB);
    const std::shared_ptr<Shader> toYuv = renderer.getShader(karvex::RGB_TO_YUV);
    // Stops the test here on a null shader; otherwise the comparisons after the second call could
    // succeed by matching null with null.
    ASSERT_TRUE(toRgb && toYuv);
    // Drops the lines logged so far. The two lookups below also run before the final count, so
    // that count requires successful lookups to log nothing either.
    LogRecorder::clear();
    renderer.makeOnTheFlyResource();
    EXPECT_EQ(renderer.getShader(karvex::YUV_TO_RGB), toRgb);
    EXPECT_EQ(renderer.getShader(karvex::RGB_TO_YUV), toYuv);
    EXPECT_EQ(LogRecorder::countPrefix("getShader("), 0u);
}

TEST_F(YuvIORendererTest, ClearedCacheLeavesFramesAloneUntilTheSizeComesBack) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    const FrameGeometry l{64, 48, 72, 52, NV21};
    const std::vector<uint8_t> original = photoFrame("chelsea.png", l);
    std::vector<uint8_t> frame = original;
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    const std::vector<uint8_t> filtered = frame;
    // Copies the names while they are still live, so that they can be queried after clearCache.
    // The framebuffer is left out because it is expected to survive.
    const GLuint names[] = {renderer.texY.id, renderer.texU.id, renderer.texV.id,
                            renderer.ringTextures[0].id, renderer.ringTextures[1].id};

    renderer.clearCache();
    EXPECT_EQ(renderer.width, 0);
    EXPECT_EQ(renderer.height, 0);
    EXPECT_EQ(renderer.ring, nullptr);
    for (GLuint name : names) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    EXPECT_TRUE(glIsFramebuffer(renderer.fbo));
    frame = original;
    renderer.roundTrip(frame, l.type);
    EXPECT_EQ(frame, original);
    // Clearing again has nothing to free.
    renderer.clearCache();

    // The frame still equals the original here, as the round trip without a size left it alone.
    // Equal input must then give exactly the earlier result, so no tolerance is used.
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    EXPECT_EQ(frame, filtered);
}

TEST_F(YuvIORendererTest, FramesItCannotConvertComeBackUnchanged) {
    const FrameGeometry l{32, 16, 32, 16, NV21};
    const std::vector<uint8_t> original = photoFrame("coffee.png", l);
    std::vector<uint8_t> frame = original;

    // An unknown layout value has no extractor and no combiner.
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    renderer.roundTrip(frame, static_cast<INPUT_YUV_TYPE>(3));
    EXPECT_EQ(frame, original);

    // Without programs (their build failed) nothing is drawn or read back.
    InspectableRenderer unbuilt;
    // makeOnTheFlyResource is left out on purpose: the size is valid, so missing programs are the
    // only obstacle.
    unbuilt.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    unbuilt.roundTrip(frame, l.type);
    EXPECT_EQ(frame, original);

    // Geometries no frame can have are refused.
    const FrameGeometry refused[] = {
        {-4, 16, 32, 16, NV21}, {32, 16, 16, 16, NV21}, {32, 16, 32, 8, NV21}, {0, 0, 0, 0, NV21}};
    // The entries are a negative width, a stride below the width, a scanline below the height and
    // an empty frame. Each gets a new renderer and a cleared log, so the single refusal counted
    // belongs to that geometry alone.
    for (const FrameGeometry& bad : refused) {
        LogRecorder::clear();
        InspectableRenderer odd;
        odd.makeOnTheFlyResource();
        odd.setInputYuvDataSize(bad.width, bad.stride, bad.height, bad.scanline);
        EXPECT_EQ(LogRecorder::countPrefix("setInputYuvDataSize(): width = "), 1u);
        odd.roundTrip(frame, l.type);
        odd.setInputYuvData(frame.data(), bad.width, bad.stride, bad.height, bad.scanline, NV21);
        odd.setInputYuvData(nullptr, NV21);
        odd.setInputYuvData(nullptr, nullptr, NV21);
        odd.copyToYuvData(nullptr);
        EXPECT_EQ(frame, original);
    }
    // A refused geometry also ends the frames of the one before it.
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    // A stride of 16 under a width of 32 is refused. Had the accepted size survived, the next
    // round trip would convert the frame and the comparison would fail.
    renderer.setInputYuvDataSize(l.width, l.width / 2, l.height, l.scanline);
    renderer.roundTrip(frame, l.type);
    EXPECT_EQ(frame, original);
}

TEST_F(YuvIORendererTest, DestructionDeletesEveryNameItMade) {
    std::vector<GLuint> textures;
    GLuint fbo = 0, toRgb = 0, toYuv = 0;
    {
        // The inner scope ends the renderer's life before the checks, so only plain GL names are
        // carried out of it.
        InspectableRenderer renderer;
        renderer.makeOnTheFlyResource();
        const FrameGeometry l{40, 24, 40, 24, YV12};
        std::vector<uint8_t> frame = photoFrame("coffee.png", l);
        renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
        renderer.roundTrip(frame, l.type);
        textures = {renderer.texY.id, renderer.texU.id, renderer.texV.id,
                    renderer.ringTextures[0].id, renderer.ringTextures[1].id};
        fbo = renderer.fbo;
        // Keeps just the program number. The shared pointer returned by getShader is a temporary
        // that ends with the statement, so the test does not prolong the shader's life.
        toRgb = renderer.getShader(karvex::YUV_TO_RGB)->getProgram();
        // The read-back's program was the last one in use.
        toYuv = renderer.getShader(karvex::RGB_TO_YUV)->getProgram();
    }
    for (GLuint name : textures) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    // GL only marks a program for deletion while it is current, and glIsProgram stays true until
    // it is released. The check on toYuv therefore also requires that the program is no longer in
    // use.
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsProgram(toRgb));
    EXPECT_FALSE(glIsProgram(toYuv));
}

} // namespace
