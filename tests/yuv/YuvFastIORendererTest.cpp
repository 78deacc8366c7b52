#include "yuv/YuvFastIORenderer.h"

#include "FrameGeometry.h"
#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "Tolerance.h"
#include "YuvReference.h"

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

constexpr uint8_t kPadding = 0xA5;
// Bytes appended past the caller's frame, which nothing may write.
constexpr size_t kGuardBytes = 256;
// Between the two paths: where a pixel's colour does not clip, Y survives either path within
// one code value of rounding each. Chroma differs because the per-pixel path interpolates the
// chroma planes linearly, which softens chroma edges (by up to 16 code values at the sharpest,
// under one on average), while the packed path repeats each sample over its 2x2 block and so
// gives it back unchanged.
constexpr int kPathLumaTolerance = 2;
constexpr int kPathChromaTolerance = 16;
constexpr double kPathChromaMeanTolerance = 1.0;
constexpr double kSmallPathChromaMeanTolerance = 3.0;

// The renderer with its frame-size objects in view.
class InspectableRenderer : public YuvFastIORenderer {
public:
    using YuvFastIORenderer::halfTexture;
    using YuvFastIORenderer::height;
    using YuvFastIORenderer::imageBuffer;
    using YuvFastIORenderer::planeU;
    using YuvFastIORenderer::planeV;
    using YuvFastIORenderer::planeY;
    using YuvFastIORenderer::texU;
    using YuvFastIORenderer::texV;
    using YuvFastIORenderer::texY;
    using YuvFastIORenderer::width;
};

// The four calls of an effect frame with no pass in between.
void roundTrip(YuvIORenderer& renderer, std::vector<uint8_t>& frame, INPUT_YUV_TYPE type) {
    renderer.setInputYuvData(frame.data(), type);
    renderer.loadToGPU();
    renderer.unloadFromGPU();
    renderer.copyToYuvData(frame.data());
}

size_t chromaStart(const FrameGeometry& l) {
    return static_cast<size_t>(l.stride) * l.scanline;
}

// The chroma rows the caller's frame carries: one for an odd last row of its own; a YV12 frame
// whose height is not a multiple of 4 has no room for its last one.
int chromaRowsOf(const FrameGeometry& l) {
    return l.type == YV12 ? l.height / 4 * 2 : (l.height + 1) / 2;
}

// The bytes of the caller's frame that carry samples.
std::vector<bool> sampleMask(const FrameGeometry& l, size_t size) {
    std::vector<bool> isSample(size, false);
    for (int y = 0; y < l.height; ++y) {
        std::fill_n(isSample.begin() + static_cast<long>(y) * l.stride, l.width, true);
    }
    for (int j = 0; j < chromaRowsOf(l); ++j) {
        for (int i = 0; i < l.width / 2; ++i) {
            const ChromaAt at = chromaAt(l, i, j);
            isSample[chromaStart(l) + at.u] = true;
            isSample[chromaStart(l) + at.v] = true;
        }
    }
    return isSample;
}

// What the packed round trip makes of a frame: each pixel's Y with the chroma of its 2x2 block
// to RGB, stored as bytes in the RGBA ring, back to Y; each block's chroma the mean of the U
// and V of its four stored pixels. The packed path takes even heights only.
std::vector<uint8_t> referenceRoundTrip(const std::vector<uint8_t>& frame, const FrameGeometry& l) {
    std::vector<uint8_t> expected = frame;
    const size_t chroma = chromaStart(l);
    for (int j = 0; j < l.height / 2; ++j) {
        for (int i = 0; i < l.width / 2; ++i) {
            const ChromaAt at = chromaAt(l, i, j);
            double sumU = 0, sumV = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t p = static_cast<size_t>(2 * j + k / 2) * l.stride + 2 * i + k % 2;
                const double yuv[3] = {frame[p] / 255.0, frame[chroma + at.u] / 255.0,
                                       frame[chroma + at.v] / 255.0};
                double rgb[3];
                yuvToRgb(yuv, rgb);
                for (double& c : rgb) {
                    c = toByte(c) / 255.0;
                }
                double back[3];
                rgbToYuv(rgb, back);
                expected[p] = toByte(back[0]);
                sumU += back[1];
                sumV += back[2];
            }
            expected[chroma + at.u] = toByte(sumU / 4);
            expected[chroma + at.v] = toByte(sumV / 4);
        }
    }
    return expected;
}

// A textured picture of any size: the sample photo stretched with bilinear filtering.
RgbPicture scaledSample(const std::string& name, int width, int height) {
    const RgbPicture photo = loadSample(name);
    RgbPicture picture{width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    if (photo.width == 0) {
        return picture;
    }
    for (int y = 0; y < height; ++y) {
        const double t = std::max(0.0, (y + 0.5) * photo.height / height - 0.5);
        const int y0 = std::min(static_cast<int>(t), photo.height - 1);
        const int y1 = std::min(y0 + 1, photo.height - 1);
        for (int x = 0; x < width; ++x) {
            const double s = std::max(0.0, (x + 0.5) * photo.width / width - 0.5);
            const int x0 = std::min(static_cast<int>(s), photo.width - 1);
            const int x1 = std::min(x0 + 1, photo.width - 1);
            const double fx = s - x0, fy = t - y0;
            for (int c = 0; c < 3; ++c) {
                const double top = (1 - fx) * photo.at(x0, y0)[c] + fx * photo.at(x1, y0)[c];
                const double bottom = (1 - fx) * photo.at(x0, y1)[c] + fx * photo.at(x1, y1)[c];
                picture.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround((1 - fy) * top + fy * bottom));
            }
        }
    }
    return picture;
}

// The camera frame of the layout, followed by guard bytes.
std::vector<uint8_t> photoFrame(const FrameGeometry& l, const char* sample = "coffee.png") {
    std::vector<uint8_t> frame =
        makeFrame(scaledSample(sample, l.width, l.height), l.stride, l.scanline, l.type, kPadding);
    frame.resize(frame.size() + kGuardBytes, kPadding);
    return frame;
}

struct Differences {
    int luma = 0;
    int chroma = 0;
    size_t otherBytesChanged = 0;
};

Differences compare(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& expected,
                    const FrameGeometry& l) {
    const std::vector<bool> isSample = sampleMask(l, frame.size());
    Differences d;
    for (size_t i = 0; i < frame.size(); ++i) {
        const int diff = std::abs(frame[i] - expected[i]);
        if (!isSample[i]) {
            d.otherBytesChanged += frame[i] != kPadding;
        } else if (i < chromaStart(l)) {
            d.luma = std::max(d.luma, diff);
        } else {
            d.chroma = std::max(d.chroma, diff);
        }
    }
    return d;
}

class YuvFastIORendererTest : public GLTest {};

class PackedRoundTripTest : public YuvFastIORendererTest,
                            public testing::WithParamInterface<FrameGeometry> {};

TEST_P(PackedRoundTripTest, MatchesTheReferenceAndWritesOnlyTheSamples) {
    const FrameGeometry& l = GetParam();
    std::vector<uint8_t> frame = photoFrame(l);
    const std::vector<uint8_t> expected = referenceRoundTrip(frame, l);

    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);

    // Four samples per texel; the staging image of the per-pixel path is not made.
    const unsigned w = static_cast<unsigned>(l.width), h = static_cast<unsigned>(l.height);
    EXPECT_EQ(renderer.texY.width, w / 4);
    EXPECT_EQ(renderer.texY.height, h);
    for (const Texture* chroma : {&renderer.texU, &renderer.texV}) {
        EXPECT_EQ(chroma->width, w / 8);
        EXPECT_EQ(chroma->height, h / 2);
    }
    EXPECT_EQ(renderer.halfTexture.width, w / 2);
    EXPECT_EQ(renderer.halfTexture.height, h / 2);
    EXPECT_TRUE(glIsTexture(renderer.halfTexture.id));
    EXPECT_EQ(renderer.planeY.stride(), w);
    EXPECT_EQ(renderer.planeU.stride(), w / 2);
    EXPECT_TRUE(renderer.imageBuffer.isEmpty());

    const Differences d = compare(frame, expected, l);
    EXPECT_LE(d.luma, kPassTolerance);
    EXPECT_LE(d.chroma, kPassTolerance);
    EXPECT_EQ(d.otherBytesChanged, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PackedRoundTripTest,
                         testing::Values(FrameGeometry{640, 480, 640, 480, NV21},
                                         // Row and plane padding of a camera buffer.
                                         FrameGeometry{640, 480, 704, 496, NV12},
                                         FrameGeometry{640, 480, 672, 480, YV12},
                                         // A chroma texel row narrower than four texels.
                                         FrameGeometry{24, 8, 32, 8, NV21}));

struct PathCase {
    FrameGeometry layout;
    const char* sample;
    // Photos scaled down to a few dozen pixels have sharp chroma edges everywhere, which the
    // per-pixel path softens.
    double chromaMeanTolerance;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    PrintTo(c.layout, os);
    *os << " " << c.sample;
}

class PathAgreementTest : public YuvFastIORendererTest,
                          public testing::WithParamInterface<PathCase> {};

TEST_P(PathAgreementTest, AgreesWithThePerPixelPath) {
    const FrameGeometry& l = GetParam().layout;
    const std::vector<uint8_t> original = photoFrame(l, GetParam().sample);
    std::vector<uint8_t> fast = original;
    std::vector<uint8_t> standard = original;

    InspectableRenderer fastRenderer;
    fastRenderer.makeOnTheFlyResource();
    fastRenderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(fastRenderer, fast, l.type);
    ASSERT_FALSE(fastRenderer.planeY.isEmpty()) << "the packed path serves this size";
    YuvIORenderer standardRenderer;
    standardRenderer.makeOnTheFlyResource();
    standardRenderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(standardRenderer, standard, l.type);

    // A YV12 frame whose height is not a multiple of 4 has no last chroma row: both paths give
    // its pixels the row above (neutral chroma when the frame has no chroma row at all).
    const int chromaRows = chromaRowsOf(l);
    const size_t chroma = chromaStart(l);
    auto chromaOf = [&](int i, int j, double& u, double& v) {
        u = v = 0.0;
        if (chromaRows > 0) {
            const ChromaAt at =
                chromaAt(l, std::clamp(i, 0, l.width / 2 - 1), std::clamp(j, 0, chromaRows - 1));
            u = original[chroma + at.u] / 255.0 - 0.5;
            v = original[chroma + at.v] / 255.0 - 0.5;
        }
    };
    // Y is compared where the pixel's colour stays inside RGB with the chroma of its own block
    // and of each neighbouring block: the per-pixel path interpolates between those, and a
    // colour inside RGB at every corner stays inside in between.
    auto insideRgb = [&](size_t p, int i, int j) {
        double u, v;
        chromaOf(i, j, u, v);
        const double y = original[p] / 255.0;
        const double rgb[3] = {y + 1.370705 * v, y - 0.698001 * v - 0.337633 * u, y + 1.732446 * u};
        return std::all_of(rgb, rgb + 3, [](double c) { return c > 0.0 && c < 1.0; });
    };
    int worstLuma = 0, worstChroma = 0;
    size_t lumaCompared = 0;
    double chromaSum = 0;
    for (int y = 0; y < l.height; ++y) {
        for (int x = 0; x < l.width; ++x) {
            const size_t p = static_cast<size_t>(y) * l.stride + x;
            bool inside = true;
            for (int k = 0; k < 9; ++k) {
                inside = inside && insideRgb(p, x / 2 + k % 3 - 1, y / 2 + k / 3 - 1);
            }
            if (inside) {
                ++lumaCompared;
                worstLuma = std::max(worstLuma, std::abs(fast[p] - standard[p]));
            }
        }
    }
    for (int j = 0; j < chromaRows; ++j) {
        for (int i = 0; i < l.width / 2; ++i) {
            const ChromaAt at = chromaAt(l, i, j);
            for (size_t sample : {chroma + at.u, chroma + at.v}) {
                const int diff = std::abs(fast[sample] - standard[sample]);
                worstChroma = std::max(worstChroma, diff);
                chromaSum += diff;
            }
        }
    }
    EXPECT_GT(lumaCompared, static_cast<size_t>(l.width * l.height) / 2);
    EXPECT_LE(worstLuma, kPathLumaTolerance);
    EXPECT_LE(worstChroma, kPathChromaTolerance);
    if (chromaRows > 0) {
        EXPECT_LE(chromaSum / (l.width / 2 * chromaRows * 2), GetParam().chromaMeanTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, PathAgreementTest,
    testing::Values(PathCase{{640, 480, 640, 480, NV21}, "astronaut.png", kPathChromaMeanTolerance},
                    // Heights of 2 modulo 4: YV12 has no last chroma row.
                    PathCase{{64, 38, 64, 38, YV12}, "coffee.png", kSmallPathChromaMeanTolerance},
                    PathCase{
                        {64, 38, 80, 40, YV12}, "astronaut.png", kSmallPathChromaMeanTolerance},
                    PathCase{{64, 38, 72, 38, NV12}, "coffee.png", kSmallPathChromaMeanTolerance},
                    // A frame of one chroma row, which YV12 does not carry.
                    PathCase{{16, 2, 16, 2, YV12}, "coffee.png", kSmallPathChromaMeanTolerance},
                    // Narrow frames with padded rows and planes.
                    PathCase{{8, 12, 12, 16, YV12}, "astronaut.png", kSmallPathChromaMeanTolerance},
                    PathCase{{24, 10, 32, 14, NV21}, "coffee.png", kSmallPathChromaMeanTolerance}));

TEST_F(YuvFastIORendererTest, RegistersItsProgramsInOrderOnce) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    std::vector<std::string> registered;
    for (const LogLine& line : LogRecorder::lines()) {
        registered.push_back(line.text);
    }
    const std::vector<std::string> order = {"getShader(0) -> nullptr",  "getShader(1) -> nullptr",
                                            "getShader(20) -> nullptr", "getShader(17) -> nullptr",
                                            "getShader(18) -> nullptr", "getShader(19) -> nullptr",
                                            "getShader(15) -> nullptr"};
    EXPECT_EQ(registered, order);
    for (karvex::ShaderNames slot :
         {karvex::YUV_TO_RGB, karvex::RGB_TO_YUV, karvex::YUV4_TO_RGB, karvex::RGB_TO_Y4,
          karvex::RGB_TO_U4, karvex::RGB_TO_V4, karvex::COPY}) {
        EXPECT_TRUE(renderer.getShader(slot)) << slot;
    }
    const std::shared_ptr<Shader> copy = renderer.getShader(karvex::COPY);
    LogRecorder::clear();
    renderer.makeOnTheFlyResource();
    EXPECT_EQ(LogRecorder::countPrefix("getShader("), 0u);
    EXPECT_EQ(renderer.getShader(karvex::COPY), copy);
}

TEST_F(YuvFastIORendererTest, SizeChangeRemakesTheSizedTexturesAndKeepsThemOtherwise) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    FrameGeometry l{64, 48, 64, 48, NV12};
    std::vector<uint8_t> frame = photoFrame(l);
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);
    const Texture half = renderer.halfTexture, y = renderer.texY, u = renderer.texU;
    frame = photoFrame(l);
    roundTrip(renderer, frame, l.type);
    EXPECT_EQ(renderer.halfTexture.id, half.id);
    EXPECT_EQ(renderer.texY.id, y.id);
    EXPECT_EQ(renderer.texU.id, u.id);

    l = {96, 80, 96, 80, NV12};
    frame = photoFrame(l);
    const std::vector<uint8_t> expected = referenceRoundTrip(frame, l);
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);
    EXPECT_TRUE(glIsTexture(renderer.halfTexture.id));
    EXPECT_EQ(renderer.halfTexture.width, 48u);
    EXPECT_EQ(renderer.halfTexture.height, 40u);
    EXPECT_EQ(renderer.texY.width, 24u);
    EXPECT_EQ(renderer.texY.height, 80u);
    EXPECT_EQ(renderer.texV.width, 12u);
    EXPECT_EQ(renderer.texV.height, 40u);
    const Differences d = compare(frame, expected, l);
    EXPECT_LE(d.luma, kPassTolerance);
    EXPECT_LE(d.chroma, kPassTolerance);
    EXPECT_EQ(d.otherBytesChanged, 0u);
}

TEST_F(YuvFastIORendererTest, ClearedCacheLeavesFramesAloneUntilTheSizeComesBack) {
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    const FrameGeometry l{64, 48, 72, 52, NV21};
    const std::vector<uint8_t> original = photoFrame(l, "chelsea.png");
    std::vector<uint8_t> frame = original;
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);
    const std::vector<uint8_t> filtered = frame;
    const GLuint half = renderer.halfTexture.id;
    ASSERT_TRUE(glIsTexture(half));

    renderer.clearCache();
    EXPECT_EQ(renderer.halfTexture.id, 0u);
    EXPECT_FALSE(glIsTexture(half));
    EXPECT_EQ(renderer.width, 0);
    EXPECT_EQ(renderer.height, 0);
    frame = original;
    roundTrip(renderer, frame, l.type);
    EXPECT_EQ(frame, original);
    EXPECT_EQ(renderer.halfTexture.id, 0u);

    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);
    EXPECT_TRUE(glIsTexture(renderer.halfTexture.id));
    EXPECT_EQ(renderer.halfTexture.width, 32u);
    EXPECT_EQ(frame, filtered);
}

class FallbackTest : public YuvFastIORendererTest,
                     public testing::WithParamInterface<FrameGeometry> {};

// Sizes the packed addressing cannot cover take the per-pixel path: the frame comes back as
// YuvIORenderer returns it, and a renderer that has served them goes on to packed frames.
TEST_P(FallbackTest, OtherSizesTakeThePerPixelPath) {
    const FrameGeometry& l = GetParam();
    const std::vector<uint8_t> original = photoFrame(l);
    std::vector<uint8_t> standard = original;
    YuvIORenderer standardRenderer;
    standardRenderer.makeOnTheFlyResource();
    standardRenderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(standardRenderer, standard, l.type);

    const FrameGeometry packed{l.width / 8 * 8, l.height / 2 * 2, l.stride, l.scanline, l.type};
    std::vector<uint8_t> packedFrame = photoFrame(packed);
    const std::vector<uint8_t> packedExpected = referenceRoundTrip(packedFrame, packed);

    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.setInputYuvDataSize(packed.width, packed.stride, packed.height, packed.scanline);
    std::vector<uint8_t> warmUp = packedFrame;
    roundTrip(renderer, warmUp, packed.type);

    std::vector<uint8_t> frame = original;
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, l.type);
    EXPECT_EQ(frame, standard);
    EXPECT_EQ(compare(frame, standard, l).otherBytesChanged, 0u);
    EXPECT_EQ(renderer.halfTexture.id, 0u);
    EXPECT_TRUE(renderer.planeY.isEmpty());
    EXPECT_EQ(renderer.texY.width, static_cast<unsigned>(l.width));

    renderer.setInputYuvDataSize(packed.width, packed.stride, packed.height, packed.scanline);
    roundTrip(renderer, packedFrame, packed.type);
    const Differences d = compare(packedFrame, packedExpected, packed);
    EXPECT_LE(d.luma, kPassTolerance);
    EXPECT_LE(d.chroma, kPassTolerance);
    EXPECT_EQ(d.otherBytesChanged, 0u);
    EXPECT_TRUE(renderer.imageBuffer.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FallbackTest,
                         testing::Values(
                             // Width a multiple of 4 but not of 8: chroma texels would straddle.
                             FrameGeometry{644, 480, 648, 484, NV21},
                             FrameGeometry{642, 482, 642, 482, NV12},
                             // Odd width and odd height.
                             FrameGeometry{641, 481, 704, 496, NV21},
                             FrameGeometry{640, 481, 640, 481, YV12},
                             FrameGeometry{12, 6, 16, 8, NV12}));

TEST_F(YuvFastIORendererTest, FramesItCannotConvertComeBackUnchanged) {
    const FrameGeometry l{32, 16, 32, 16, NV21};
    const std::vector<uint8_t> original = photoFrame(l);
    std::vector<uint8_t> frame = original;

    // An unknown layout value has no extractor and no combiner.
    InspectableRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(renderer, frame, static_cast<INPUT_YUV_TYPE>(3));
    EXPECT_EQ(frame, original);

    // Without programs (their build failed) nothing is drawn or read back.
    InspectableRenderer unbuilt;
    unbuilt.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
    roundTrip(unbuilt, frame, l.type);
    EXPECT_EQ(frame, original);

    // A packed size in a geometry no frame can have is refused before anything is staged.
    InspectableRenderer refusing;
    refusing.makeOnTheFlyResource();
    refusing.setInputYuvData(frame.data(), 32, 24, 16, 16, NV21);
    EXPECT_EQ(LogRecorder::countPrefix("setInputYuvData(): width = 32, stride = 24"), 1u);
    refusing.loadToGPU();
    refusing.unloadFromGPU();
    refusing.copyToYuvData(frame.data());
    refusing.setInputYuvData(nullptr, nullptr, NV21);
    refusing.copyToYuvData(nullptr, nullptr);
    EXPECT_EQ(frame, original);
}

TEST_F(YuvFastIORendererTest, DestructionDeletesEveryTextureItMade) {
    std::vector<GLuint> textures;
    {
        InspectableRenderer renderer;
        renderer.makeOnTheFlyResource();
        const FrameGeometry l{40, 24, 40, 24, YV12};
        std::vector<uint8_t> frame = photoFrame(l);
        renderer.setInputYuvDataSize(l.width, l.stride, l.height, l.scanline);
        roundTrip(renderer, frame, l.type);
        textures = {renderer.halfTexture.id, renderer.texY.id, renderer.texU.id, renderer.texV.id};
    }
    for (GLuint name : textures) {
        EXPECT_NE(name, 0u);
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
}

} // namespace
