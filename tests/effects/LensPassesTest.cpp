/*
 * Runs the bloom and colour fringing passes on a real GL context and compares the pixels read back
 * with values worked out on the CPU. A test loads a frame into a PassHarness, draws one pass, and
 * reads the current texture; a changed texture id shows that a pass drew, an unchanged one that it
 * was skipped. Bloom is checked against a lower and an upper image, because its blur jitter cannot
 * be reproduced exactly, while fringing is checked against a single reference image. The sample
 * photo is loaded once per suite and shared by its tests, which work on copies of it.
 */
#include "PassHarness.h"

#include "Tolerance.h"
#include "gl/GLUtils.h"
#include "gl/Shader.h"
#include "state/KvRenderState.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr float kBloomThreshold = 0.9f;

RgbaImage flatImage(int width, int height, uint8_t grey, uint8_t alpha) {
    // The cast comes before the multiplication, so the byte count is computed in size_t and not in
    // int.
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = grey;
        image.pixels[i + 3] = alpha;
    }
    return image;
}

// The colours scaled to `percent`, alpha kept.
RgbaImage dimmed(RgbaImage image, int percent) {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        for (int ch = 0; ch < 3; ++ch) {
            // The product is formed in int and the division truncates: at 85 percent a full 255
            // becomes 216, or 0.847, which lies below the bloom threshold of 0.9.
            image.pixels[i + ch] = static_cast<uint8_t>(image.pixels[i + ch] * percent / 100);
        }
    }
    return image;
}

// FringingPassTest derives from this fixture and forms a suite of its own, so the suite set-up
// runs again for it and reloads the shared photo.
class LensPassesTest : public PassTest {
protected:
    static void SetUpTestSuite() {
        PassTest::SetUpTestSuite();
        photo = loadSample("coffee.png");
    }
    void SetUp() override {
        PassTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to tile an
        // empty photo.
        ASSERT_GT(photo.width, 0) << "the sample photo cannot be read";
    }

    // The photo with odd sides (one pixel sits at the centre) and a textured alpha.
    static RgbaImage photoFrame() {
        RgbaImage image = tiledPhoto(photo, 161, 121, 0);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // Alpha runs from 60 to 249 and so never reaches 255. A pass that makes the frame
                // opaque therefore changes every pixel's alpha, and one that should leave the
                // frame alone is caught if it touches alpha.
                image.at(x, y)[3] = static_cast<uint8_t>(60 + (x + 2 * y) % 190);
            }
        }
        return image;
    }

    inline static RgbPicture photo;
};

// A frame size and the bloom texture size expected for it, which is 0.7 of each side with the
// fraction dropped: 3 gives 2.1 and so 2.
struct BloomRingCase {
    int width, height;
    unsigned bloomWidth, bloomHeight;
};

TEST_F(LensPassesTest, BloomRingIsSevenTenthsOfTheFrameAndFollowsItsSize) {
    // The first size appears twice to exercise reuse, the next forces a resize, and the last is
    // small enough for truncation to matter.
    const BloomRingCase cases[] = {
        {1920, 1080, 1344, 756}, {1920, 1080, 1344, 756}, {1280, 720, 896, 504}, {3, 3, 2, 2}};
    PassHarness renderer;
    unsigned previousIds[2] = {0, 0};
    unsigned previousWidth = 0;
    for (const BloomRingCase& c : cases) {
        renderer.setInputYuvDataSize(c.width, c.width, c.height, c.height);
        const std::shared_ptr<CycleTextures> ring = renderer.getBlurCycleTextures();
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring, renderer.blurRing);
        EXPECT_EQ(ring->current().width, c.bloomWidth) << c.width;
        EXPECT_EQ(ring->current().height, c.bloomHeight) << c.height;
        EXPECT_EQ(ring->current().id, renderer.blurRingTextures[0].id);
        for (int i = 0; i < 2; ++i) {
            const Texture& texture = renderer.blurRingTextures[i];
            EXPECT_TRUE(glIsTexture(texture.id));
            EXPECT_EQ(texture.width, c.bloomWidth);
            // Ids are compared just when the size repeats. After a resize nothing is demanded of
            // them, because GL may hand out a freed name again.
            if (c.bloomWidth == previousWidth) {
                EXPECT_EQ(texture.id, previousIds[i]) << "the same size reuses the textures";
            }
            previousIds[i] = texture.id;
        }
        EXPECT_EQ(renderer.getBlurCycleTextures(), ring);
        previousWidth = c.bloomWidth;
    }

    renderer.clearCache();
    EXPECT_FALSE(renderer.blurRing);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(renderer.blurRingTextures[i].id, 0u);
        // The harness records are already zeroed here, so the ids saved in the loop are what can
        // show that the GL textures themselves were deleted.
        EXPECT_FALSE(glIsTexture(previousIds[i]));
    }
}

TEST_F(LensPassesTest, BloomFramesReuseTheBloomRing) {
    PassHarness renderer;
    const RgbaImage frame = photoFrame();
    renderer.load(frame);
    renderer.renderBloom(kBloomThreshold);
    // The ids are copied out before the second frame, as the harness records would otherwise be
    // compared with themselves.
    const unsigned first[2] = {renderer.blurRingTextures[0].id, renderer.blurRingTextures[1].id};
    renderer.load(frame);
    renderer.renderBloom(kBloomThreshold);
    EXPECT_EQ(renderer.blurRingTextures[0].id, first[0]);
    EXPECT_EQ(renderer.blurRingTextures[1].id, first[1]);
    EXPECT_EQ(renderer.blurRing->current().id, first[0]) << "four draws leave the ring at B0";
    EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
}

TEST_F(LensPassesTest, BloomAdvancesTheFrameRingOnceAndMakesItOpaque) {
    // Pure green has the luminance of its weight alone, exactly in single precision too.
    const float greenLuminance = 0.7152f;
    // Outside the square the grey of 40 has a luminance of about 0.157, far below the threshold,
    // so the green pixels alone decide this case. If they passed the threshold, their glow would
    // lift the grey around them.
    RgbaImage green = flatImage(97, 61, 40, 255);
    for (int y = 20; y < 40; ++y) {
        for (int x = 35; x < 60; ++x) {
            uint8_t* p = green.at(x, y);
            p[0] = p[2] = 0;
            p[1] = 255;
        }
    }
    // In the white case everything passes the threshold, yet the colours cannot change: the screen
    // blend 1 - (1 - s)(1 - b) is 1 for s = 1 whatever the glow b. In the other two the glow is
    // black, and with b = 0 the blend returns s.
    const struct {
        const char* name;
        RgbaImage frame;
        float threshold;
    } cases[] = {
        {"white", flatImage(97, 61, 255, 90), kBloomThreshold},
        // Every pixel darker than the threshold: only alpha changes.
        {"dim photo", dimmed(photoFrame(), 85), kBloomThreshold},
        // Only pixels above the threshold glow, not those on it.
        {"green at the threshold", green, greenLuminance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaImage& input = c.frame;
        // A new harness per case means that no ring or texture left by one case can influence the
        // next.
        PassHarness renderer;
        renderer.load(input);
        const unsigned source = renderer.currentId();
        renderer.renderBloom(c.threshold);
        EXPECT_NE(renderer.currentId(), source);
        const RgbaImage output = renderer.readCurrent();
        for (size_t i = 0; i < input.pixels.size(); i += 4) {
            for (int ch = 0; ch < 3; ++ch) {
                ASSERT_EQ(output.pixels[i + ch], input.pixels[i + ch]) << "byte " << i + ch;
            }
            ASSERT_EQ(output.pixels[i + 3], 255) << "alpha at byte " << i + 3;
        }
        EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
    }
}

TEST_F(LensPassesTest, BloomGlowsAroundBrightPartsWithinTheBlurReach) {
    // A white square on a dark frame; the blur reaches about 0.32 of the frame's width and
    // height from each pixel.
    const int width = 240, height = 180;
    RgbaImage input = flatImage(width, height, 40, 255);
    // The square covers x 90 to 149 and y 60 to 119. The blur reaches about 76 pixels across and
    // 57 up, so column 0, at 90 pixels from the square, and row 0, at 60, both stay dark.
    const int left = 90, right = 150, bottom = 60, top = 120;
    for (int y = bottom; y < top; ++y) {
        for (int x = left; x < right; ++x) {
            std::fill_n(input.at(x, y), 3, 255);
        }
    }
    PassHarness renderer;
    renderer.load(input);
    renderer.renderBloom(kBloomThreshold);
    const RgbaImage output = renderer.readCurrent();
    for (size_t i = 0; i < input.pixels.size(); ++i) {
        // The addition takes place in int, so 255 + 1 does not wrap. It allows for one code value
        // lost to rounding.
        ASSERT_GE(output.pixels[i] + 1, input.pixels[i]) << "screen blend never darkens";
    }
    // The columns are 155, 170 and 70, on both sides of the square and level with its middle. Each
    // must rise by more than 20 above the background of 40.
    for (int x : {right + 5, right + 20, left - 20}) {
        EXPECT_GT(output.at(x, 90)[0], 40 + 20) << "next to the square at x = " << x;
    }
    EXPECT_GT(output.at(120, top + 15)[1], 40 + 20) << "above the square";
    // Out of reach both ways: a corner, and a pixel level with the square but too far left.
    EXPECT_LE(output.at(0, 0)[0], 41);
    // Row 90 is level with the square, so the vertical blur alone would reach it. This pixel stays
    // dark just because the horizontal reach ends before column 0.
    EXPECT_LE(output.at(0, 90)[0], 41);
}

// Lower and upper bounds of an image a bloom draw makes, as the 8-bit target stores it.
struct ImageBounds {
    // Both images have the same size. Each later stage takes lo to lo and hi to hi, which keeps
    // the true value between them as long as the stage does not decrease when its input grows.
    RgbaImage lo, hi;
};

// The weights add up to 1, so a grey pixel's luminance equals its own value.
constexpr double kLuminance709[3] = {0.2126, 0.7152, 0.0722};
constexpr float kBloomScale = 0.7f;
constexpr int kBlurRadius = 8;
constexpr int kBlurTaps = 2 * kBlurRadius + 1;
constexpr double kBlurSpread = 0.3;
// The GPU's 8-bit filter weights move a filtered value by up to half a code value before the
// target rounds it, so bright-pass texels this close to the threshold may go either way.
constexpr double kFilterError = 0.5 / 255;
// With a threshold of 0.9, luminances from about 0.896 to 0.904 are treated as undecided.
constexpr double kThresholdMargin = 1.0 / 255;

RgbaImage opaqueBlack(int width, int height) {
    return flatImage(width, height, 0, 255);
}

void storeBounds(ImageBounds& bounds, int x, int y, int channel, double lo, double hi) {
    // Widens the range by half a code value at each end before it is turned into bytes. The
    // argument can fall slightly outside 0 to 1: a black texel asks for -0.5/255.
    bounds.lo.at(x, y)[channel] = toByte(lo - kFilterError);
    bounds.hi.at(x, y)[channel] = toByte(hi + kFilterError);
}

// The bright pass: the frame sampled at the bloom ring's texel centres, kept where its
// luminance lies above the threshold.
ImageBounds brightPass(const RgbaImage& frame, int width, int height, double threshold) {
    ImageBounds bright{opaqueBlack(width, height), opaqueBlack(width, height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Adding 0.5 gives the texel centre. The same normalised position addresses the larger
            // frame, so the linear sampling does the downscaling.
            const double u = (x + 0.5) / width, v = (y + 0.5) / height;
            double rgb[3], luminance = 0;
            for (int c = 0; c < 3; ++c) {
                rgb[c] = sampleLinear(frame, u, v, c, false);
                luminance += rgb[c] * kLuminance709[c];
            }
            for (int c = 0; c < 3; ++c) {
                // The lower image keeps the colour just when the luminance clearly passes, the
                // upper one unless it clearly fails. At a threshold of 0.9, a luminance of 0.902
                // stores black in lo and the colour in hi.
                storeBounds(bright, x, y, c, luminance > threshold + kThresholdMargin ? rgb[c] : 0,
                            luminance > threshold - kThresholdMargin ? rgb[c] : 0);
            }
        }
    }
    return bright;
}

// One blur draw: 17 taps spread over the pass's direction, all moved by the pixel's jitter in
// [-0.5, 0.5), which hashes the pixel position through a single-precision sine. The taps of a
// pixel lie on the texel centres of its row (or column), where GL's linear filter works along
// that line alone. The tap sum is piecewise linear in the jitter, bending where a tap crosses a
// texel centre, so its extremes over every jitter lie at those points or at the ends of the
// range.
ImageBounds blurPass(const ImageBounds& in, bool vertical) {
    const int width = in.lo.width, height = in.lo.height;
    const int extent = vertical ? height : width;
    // Distance between neighbouring taps as a fraction of the side: 0.3 / 8 = 0.0375, or 4.2
    // texels on a side of 112. The outermost taps with full jitter reach 8.5 steps, about 0.319 of
    // the side.
    const double step = kBlurSpread / kBlurRadius;
    ImageBounds out{opaqueBlack(width, height), opaqueBlack(width, height)};
    // Lower bounds of red, green and blue, then upper bounds, of each texel of one line.
    std::vector<std::array<double, 6>> texels(static_cast<size_t>(extent));
    std::vector<double> jitters;
    for (int line = 0; line < (vertical ? width : height); ++line) {
        for (int i = 0; i < extent; ++i) {
            // Copying the row or column into one array lets the rest of the loop work the same way
            // for both directions.
            const uint8_t* lo = vertical ? in.lo.at(line, i) : in.lo.at(i, line);
            const uint8_t* hi = vertical ? in.hi.at(line, i) : in.hi.at(i, line);
            for (int c = 0; c < 3; ++c) {
                texels[i][c] = lo[c] / 255.0;
                texels[i][c + 3] = hi[c] / 255.0;
            }
        }
        for (int i = 0; i < extent; ++i) {
            const double along = (i + 0.5) / extent;
            // The ends of the range are candidates in every case; the loop below adds the bends
            // between them. The list is rebuilt for each pixel because the bends depend on its
            // position.
            jitters.assign({-0.5, 0.5});
            for (int t = -kBlurRadius; t <= kBlurRadius; ++t) {
                // The tap's position in texel units at jitter -0.5 and at 0.5, where whole numbers
                // are texel centres. For a side of 112, pixel 56 and t = 0, these are 53.9 and
                // 58.1, so the centres 54 to 58 are crossed.
                const double first = (along + step * (t - 0.5)) * extent - 0.5;
                const double last = (along + step * (t + 0.5)) * extent - 0.5;
                for (double n = std::ceil(first); n <= last; ++n) {
                    // Solves the tap position for the jitter that puts it on texel centre n. In
                    // the same example n = 56 gives 0 and n = 57 gives (1/112) / 0.0375, about
                    // 0.238.
                    jitters.push_back(((n + 0.5) / extent - along) / step - t);
                }
            }
            // Lower bounds start at the largest possible value and upper bounds at the smallest,
            // so the first jitter replaces them. Texel values lie within 0 to 1, and so does their
            // average.
            std::array<double, 6> bounds = {1, 1, 1, 0, 0, 0};
            for (double jitter : jitters) {
                // The three lower and three upper channels are summed side by side. The filter
                // weights are not negative, so darker texels cannot give a larger sum and the
                // bounds keep their order.
                std::array<double, 6> sum = {};
                for (int t = -kBlurRadius; t <= kBlurRadius; ++t) {
                    const double s = (along + step * (t + jitter)) * extent - 0.5;
                    const int i0 = static_cast<int>(std::floor(s));
                    const double f = s - i0;
                    // Taps beyond the side repeat the outermost texel, as clamping to the edge
                    // does. Both neighbours need the clamp, since i0 can be -1 while i0 + 1 is
                    // still 0.
                    const auto& a = texels[std::clamp(i0, 0, extent - 1)];
                    const auto& b = texels[std::clamp(i0 + 1, 0, extent - 1)];
                    for (int k = 0; k < 6; ++k) {
                        sum[k] += a[k] * (1 - f) + b[k] * f;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    bounds[c] = std::min(bounds[c], sum[c] / kBlurTaps);
                    bounds[c + 3] = std::max(bounds[c + 3], sum[c + 3] / kBlurTaps);
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Undoes the swap made when the line was read: for the vertical pass the line
                // number is the column and i is the row.
                storeBounds(out, vertical ? line : i, vertical ? i : line, c, bounds[c],
                            bounds[c + 3]);
            }
        }
    }
    return out;
}

// The bloomed frame: the bright pass at 0.7 of the frame size (the single-precision ring
// size), blurred across and then up, screen-blended over the frame.
ImageBounds bloomReference(const RgbaImage& frame, double threshold) {
    // A frame of 161 x 121 gives a glow of 112 x 84. The conversion to int drops the fraction.
    const int width = static_cast<int>(kBloomScale * static_cast<float>(frame.width));
    const int height = static_cast<int>(kBloomScale * static_cast<float>(frame.height));
    const ImageBounds glow =
        blurPass(blurPass(brightPass(frame, width, height, threshold), false), true);
    ImageBounds out{opaqueBlack(frame.width, frame.height), opaqueBlack(frame.width, frame.height)};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const double u = (x + 0.5) / frame.width, v = (y + 0.5) / frame.height;
            for (int c = 0; c < 3; ++c) {
                const double s = frame.at(x, y)[c] / 255.0;
                // Screen blending grows with b, so the lower glow gives the lower result. With s
                // and b both 0.5 the result is 0.75, and a black glow returns s.
                auto screen = [s](double b) { return 1 - (1 - s) * (1 - b); };
                out.lo.at(x, y)[c] = toByte(screen(sampleLinear(glow.lo, u, v, c, false)));
                out.hi.at(x, y)[c] = toByte(screen(sampleLinear(glow.hi, u, v, c, false)));
            }
        }
    }
    return out;
}

TEST_F(LensPassesTest, BloomMatchesTheReferenceOnAPhotoWithHighlights) {
    // Highlights of 15 x 15 pixels in four colours, one cut by the frame's corner.
    RgbaImage frame = photoFrame();
    // Seven pixels either way plus the middle one make 15. The spot at (2, 118) is clipped to
    // columns 0 to 9 and rows 111 to 120, which puts a highlight where taps run off the frame and
    // the edge clamp matters.
    const int reach = 7;
    const struct {
        int x, y;
        uint8_t rgb[3];
    } spots[] = {{30, 40, {255, 255, 255}},
                 {100, 90, {255, 240, 120}},
                 {140, 20, {170, 255, 255}},
                 {2, 118, {255, 235, 255}}};
    // All four colours clear the threshold of 0.9 and its margin; the closest, (255, 240, 120),
    // has a luminance of about 0.92. Their coloured glow would expose swapped channels that a
    // white spot hides.
    for (const auto& spot : spots) {
        for (int y = std::max(0, spot.y - reach); y <= std::min(frame.height - 1, spot.y + reach);
             ++y) {
            for (int x = std::max(0, spot.x - reach);
                 x <= std::min(frame.width - 1, spot.x + reach); ++x) {
                std::copy_n(spot.rgb, 3, frame.at(x, y));
            }
        }
    }
    PassHarness renderer;
    renderer.load(frame);
    renderer.renderBloom(kBloomThreshold);
    const RgbaImage output = renderer.readCurrent();
    const ImageBounds expected = bloomReference(frame, kBloomThreshold);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int got = output.at(x, y)[c];
                const int lo = expected.lo.at(x, y)[c], hi = expected.hi.at(x, y)[c];
                // The jitter hash depends on how the GPU evaluates the sine, so a pixel may land
                // anywhere in the band, widened by the tolerance of the pass.
                ASSERT_TRUE(got >= lo - kPassTolerance && got <= hi + kPassTolerance)
                    << "pixel (" << x << ", " << y << ") channel " << c << " got " << got
                    << " want " << lo << " .. " << hi;
            }
            ASSERT_EQ(output.at(x, y)[3], 255);
        }
    }
    EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
}

TEST_F(LensPassesTest, BloomIsSkippedWithoutThreshold) {
    const RgbaImage frame = photoFrame();
    PassHarness renderer;
    // Zero, negative and NaN thresholds all have to skip the pass. NaN compares false with
    // everything, so a test of the form "threshold <= 0" would let it through.
    for (float threshold : {0.0f, -0.5f, NAN}) {
        renderer.load(frame);
        const unsigned before = renderer.currentId();
        renderer.renderBloom(threshold);
        EXPECT_EQ(renderer.currentId(), before);
        EXPECT_FALSE(renderer.blurRing) << "no bloom ring is made";
        // The comparison includes alpha. Since the frame's alpha is below 255 and bloom makes it
        // opaque, a pass that ran with no visible glow would still fail here.
        EXPECT_EQ(renderer.readCurrent().pixels, frame.pixels);
    }
}

// The blur as it fetched each tap twice, colour along delta.xy and alpha along delta.zw.
const char s_twoFetchBlur[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec4 delta;
varying vec4 coord;
const int kTaps = 17;
const float kRadius = 8.0;
void main() {
    float jitter =
        fract(sin(dot(gl_FragCoord.xyz, vec3(12.9898, 78.233, 151.7182))) * 43758.5453) - 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kTaps; ++i) {
        float s = (float(i) - kRadius + jitter) / kRadius;
        sum.rgb += texture2D(texture, coord.xy + delta.xy * s).rgb / float(kTaps);
        sum.a += texture2D(texture, coord.xy + delta.zw * s).a / float(kTaps);
    }
    gl_FragColor = sum;
}
)SHADER";

// Both blur draws of the bloom give one offset for colour and alpha: one fetch per tap gives
// the bytes of two.
TEST_F(LensPassesTest, BlurWithOneFetchPerTapGivesTheBytesOfTwo) {
    constexpr float kSpread = 0.3f; // the bloom's blur reach
    PassHarness renderer;
    renderer.makeOnTheFlyResource();
    const std::shared_ptr<Shader> single = renderer.getShader(karvex::BLUR);
    const std::shared_ptr<Shader> twice = Shader::Make(s_twoFetchBlur);
    ASSERT_TRUE(single && twice);
    const RgbaImage input = photoFrame();
    const ImageTexture source(input);
    Texture targets[2];
    for (Texture& target : targets) {
        GLUtils::createTexture(target, input.width, input.height, 4, nullptr, 4);
    }
    unsigned fbo = GLUtils::createFBO();
    const float directions[2][2] = {{kSpread, 0.0f}, {0.0f, kSpread}};
    for (const auto& d : directions) {
        std::vector<uint8_t> outputs[2];
        // Form 0 draws with the program that fetches once per tap, form 1 with the one that
        // fetches twice. The jitter comes from the pixel position, so targets of equal size give
        // both forms the same jitter at each pixel.
        for (int form = 0; form < 2; ++form) {
            Shader& program = form == 0 ? *single : *twice;
            GLUtils::selectTextureToFBO(fbo, targets[form], false);
            program.useShader();
            GLUtils::bind(source.record(), 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                          GL_CLAMP_TO_EDGE);
            program.setInt("texture", 0);
            if (form == 0) {
                program.setVec2("delta", d[0], d[1]);
            } else {
                // Repeating the direction in z and w places the alpha taps exactly on the colour
                // taps, which is the condition for equal bytes.
                program.setVec4("delta", d[0], d[1], d[0], d[1]);
            }
            program.render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
            outputs[form].resize(input.pixels.size());
            // Reads the target while it is still attached to the framebuffer; the next turn of the
            // loop attaches the other one.
            glReadPixels(0, 0, input.width, input.height, GL_RGBA, GL_UNSIGNED_BYTE,
                         outputs[form].data());
        }
        // Without this check, two programs that merely copied their input would agree and pass.
        EXPECT_TRUE(outputs[0] != input.pixels) << "the blur changes the frame";
        EXPECT_TRUE(outputs[0] == outputs[1]) << "direction " << d[0] << ", " << d[1];
    }
    GLUtils::unbindFbo();
    GLUtils::deleteFBO(fbo);
    for (Texture& target : targets) {
        GLUtils::deleteTexture(target);
    }
}

// Stripes three pixels wide in every channel alike, so any channel displacement shows.
RgbaImage stripeFrame() {
    RgbaImage image{161, 121, std::vector<uint8_t>(161 * 121 * 4)};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.at(x, y);
            // Squares of 3 x 3 pixels alternate between 230 and 20 in both directions, so a shift
            // along either axis meets an edge within three pixels.
            const uint8_t value = ((x / 3) + (y / 3)) % 2 ? 230 : 20;
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    }
    return image;
}

// The inner radius must differ from the outer one, because the reference divides by their
// difference.
struct FringingCase {
    const char* name;
    float fringing;
    std::array<float, 2> centre;
    float radius, inner;
};

// GoogleTest finds this function by the type of its argument, so it has to stay in the same
// namespace as FringingCase. Failures then show the case name.
void PrintTo(const FringingCase& c, std::ostream* os) {
    *os << c.name;
}

// The frame through the fringing pass in double precision. The per-channel coordinates are
// made at the quad's corners and interpolated over its two triangles, (0,0)-(1,0)-(0,1) and
// (0,1)-(1,0)-(1,1), as the strip draws them.
RgbaImage fringingReference(const RgbaImage& input, const FringingCase& f) {
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Indexed by corner, then by channel, then by u and v.
    double coords[4][3][2];
    for (int v = 0; v < 4; ++v) {
        const double cx = corners[v][0], cy = corners[v][1];
        const double d = std::hypot(cx - f.centre[0], cy - f.centre[1]);
        // A smooth step from the inner to the outer radius. With the default settings a corner
        // lies 0.7071 from the centre, so t is 0.768, the smoothed value 0.863 and the strength
        // 0.138. Red is then scaled by 1.0069 and blue by 0.9931, while green keeps its position.
        const double t = std::clamp((d - f.inner) / (f.radius - f.inner), 0.0, 1.0);
        const double strength = t * t * (3 - 2 * t) * f.fringing;
        const double scale[3] = {1 + 0.05 * strength, 1, 1 - 0.05 * strength};
        for (int k = 0; k < 3; ++k) {
            coords[v][k][0] = scale[k] * (cx - f.centre[0]) + f.centre[0];
            coords[v][k][1] = scale[k] * (cy - f.centre[1]) + f.centre[1];
        }
    }
    RgbaImage output = input;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            const double s = (x + 0.5) / input.width, t = (y + 0.5) / input.height;
            double w[4];
            // Barycentric weights of the pixel in its triangle; they add up to 1, and the corner
            // outside the triangle gets 0. On the diagonal s + t = 1 both branches agree.
            // Evaluating the smooth step per pixel instead would give other coordinates, since it
            // is not linear between the corners.
            if (s + t < 1) {
                w[0] = 1 - s - t, w[1] = s, w[2] = t, w[3] = 0;
            } else {
                w[0] = 0, w[1] = 1 - t, w[2] = 1 - s, w[3] = s + t - 1;
            }
            double alpha = 0;
            for (int k = 0; k < 3; ++k) {
                double u = 0, v = 0;
                for (int corner = 0; corner < 4; ++corner) {
                    u += w[corner] * coords[corner][k][0];
                    v += w[corner] * coords[corner][k][1];
                }
                output.at(x, y)[k] = toByte(sampleLinear(input, u, v, k, false));
                // Each channel samples at its own position, so alpha is the mean of the alphas
                // found at those three positions.
                alpha += sampleLinear(input, u, v, 3, false) / 3;
            }
            output.at(x, y)[3] = toByte(alpha);
        }
    }
    return output;
}

class FringingPassTest : public LensPassesTest, public testing::WithParamInterface<FringingCase> {};

TEST_P(FringingPassTest, MatchesTheReference) {
    const FringingCase& f = GetParam();
    KvRenderState state;
    state.fringing = f.fringing;
    state.fringing_center[0] = f.centre[0];
    state.fringing_center[1] = f.centre[1];
    state.fringing_radius = f.radius;
    state.fringing_radius_inner = f.inner;
    PassHarness renderer;
    // The photo brings a varying alpha into the comparison, and the sharp edges of the second
    // frame make small errors in the coordinates visible.
    for (const RgbaImage& frame : {photoFrame(), stripeFrame()}) {
        renderer.load(frame);
        const unsigned before = renderer.currentId();
        renderer.applyCA(&state);
        EXPECT_NE(renderer.currentId(), before);
        const RgbaImage output = renderer.readCurrent();
        const RgbaImage expected = fringingReference(frame, f);
        for (int c = 0; c < 4; ++c) {
            EXPECT_LE(worstDifference(output, expected, c), kPassTolerance) << "channel " << c;
        }
    }
    EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
}

// The last function supplies the test name suffix, so the case names must be unique and free of
// spaces. In StrongOffCentre the corner (0, 1) lies 0.99 from the centre, beyond the outer radius
// of 0.9, which exercises the upper clamp.
INSTANTIATE_TEST_SUITE_P(
    Settings, FringingPassTest,
    testing::Values(FringingCase{"Defaults", 0.16f, {0.5f, 0.5f}, 0.8f, 0.4f},
                    FringingCase{"OffCentre", 0.16f, {0.25f, 0.5f}, 0.8f, 0.4f},
                    FringingCase{"StrongOffCentre", 1.0f, {0.7f, 0.3f}, 0.9f, 0.1f}),
    [](const testing::TestParamInfo<FringingCase>& info) { return std::string(info.param.name); });

TEST_F(LensPassesTest, FringingKeepsTheCentreAndSeparatesRedAndBlueAtTheCorners) {
    KvRenderState state;
    // Sets the strength alone; centre and radii stay as a new state holds them.
    state.fringing = 0.16f;
    const RgbaImage frame = stripeFrame();
    PassHarness renderer;
    renderer.load(frame);
    renderer.applyCA(&state);
    const RgbaImage output = renderer.readCurrent();
    // The middle pixel is (80, 60), whose centre is exactly (0.5, 0.5) in texture coordinates.
    // Scaling about that point leaves it in place, so all three channels must return the original
    // value.
    const int cx = frame.width / 2, cy = frame.height / 2;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(output.at(cx, cy)[c], frame.at(cx, cy)[c]) << "channel " << c;
    }
    // The largest red-blue split over a 9 x 9 block around a position.
    auto split = [&](int x0, int y0) {
        int worst = 0;
        for (int y = std::max(0, y0 - 4); y <= std::min(frame.height - 1, y0 + 4); ++y) {
            for (int x = std::max(0, x0 - 4); x <= std::min(frame.width - 1, x0 + 4); ++x) {
                // The input has equal red and blue, so any difference between them comes from the
                // pass.
                worst = std::max(worst, std::abs(output.at(x, y)[0] - output.at(x, y)[2]));
            }
        }
        return worst;
    };
    const int centre = split(cx, cy);
    for (const auto& corner : {std::array<int, 2>{4, 4},
                               {frame.width - 5, 4},
                               {4, frame.height - 5},
                               {frame.width - 5, frame.height - 5}}) {
        // The squares differ by 210, so a split above 100 means red and blue are displaced by a
        // good part of a pixel. The factor of three ties the effect to the distance from the
        // centre and rejects a uniform shift.
        EXPECT_GT(split(corner[0], corner[1]), std::max(100, 3 * centre))
            << "corner (" << corner[0] << ", " << corner[1] << ")";
    }
}

TEST_F(LensPassesTest, FringingIsSkippedWithoutStrength) {
    const RgbaImage frame = photoFrame();
    PassHarness renderer;
    KvRenderState state;
    // NaN stands beside zero and a negative value because it slips through a check written as
    // "fringing <= 0".
    for (float fringing : {0.0f, -0.16f, NAN}) {
        state.fringing = fringing;
        renderer.load(frame);
        const unsigned before = renderer.currentId();
        renderer.applyCA(&state);
        EXPECT_EQ(renderer.currentId(), before);
        EXPECT_EQ(renderer.readCurrent().pixels, frame.pixels);
    }
    renderer.load(frame);
    const unsigned before = renderer.currentId();
    // A null state has to leave the frame current, just like a strength of zero.
    renderer.applyCA(nullptr);
    EXPECT_EQ(renderer.currentId(), before);
}

} // namespace
