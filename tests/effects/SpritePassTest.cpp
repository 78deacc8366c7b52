#include "effects/OrvaneRenderer.h"

#include "engine/KarvexRenderInternal.h"
#include "gl/GLUtils.h"
#include "sprite/SpritesResManager.h"
#include "sprite/ZorbelJson.h"

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "YuvReference.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using karvex::test::kBlendTolerance;

// Alpha of the frames the tests draw over: every pixel the pass writes becomes opaque.
constexpr uint8_t kFrameAlpha = 128;
// Past the first keyframe of the compiled-in document (sprite 1 at 500 ms), with some margin.
constexpr int kSpriteShownMs = 700;

// An RGBA8 picture, row 0 first (texture row 0 once uploaded).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Picture photo(int width, int height) {
    const karvex::test::RgbPicture source =
        karvex::test::cropPicture(karvex::test::loadSample("coffee.png"), width, height);
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (size_t i = 0; i < size_t(width) * height && !source.pixels.empty(); ++i) {
        std::copy_n(&source.pixels[i * 3], 3, &picture.rgba[i * 4]);
        picture.rgba[i * 4 + 3] = kFrameAlpha;
    }
    return picture;
}

Picture gradient(int width, int height) {
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<uint8_t>((x + y) % 256);
            p[3] = kFrameAlpha;
        }
    }
    return picture;
}

// A sprite image as the library ships it.
Picture spriteImage(const char* path) {
    const sprite::SpritesResManager resources;
    const std::shared_ptr<IImageData> image = resources.getSpriteImageData(path);
    Picture picture;
    if (image) {
        picture.width = static_cast<int>(image->width());
        picture.height = static_cast<int>(image->height());
        picture.rgba.assign(image->imageData(),
                            image->imageData() + size_t(image->stride()) * image->height());
    }
    return picture;
}

Picture readTexture(Texture const& texture) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    Picture picture{int(texture.width), int(texture.height),
                    std::vector<uint8_t>(size_t(texture.width) * texture.height * 4)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return picture;
}

void upload(Texture const& texture, const Picture& picture) {
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, picture.rgba.data());
}

// The blend colour of one channel, values 0..1.
double blendChannel(sprite::BlendingMode mode, double f, double b) {
    switch (mode) {
    case sprite::BLEND_SCREEN:
        return 1.0 - (1.0 - f) * (1.0 - b);
    case sprite::BLEND_MULTIPLY:
        return f * b;
    case sprite::BLEND_OVERLAY:
        return b < 0.5 ? 2.0 * f * b : 1.0 - 2.0 * (1.0 - f) * (1.0 - b);
    default:
        return f;
    }
}

// The pass's output channel for foreground and background bytes.
int blendReference(sprite::BlendingMode mode, int f, int b, int fAlpha, double opacity) {
    const double fg = f / 255.0;
    const double bg = b / 255.0;
    const double out = bg + (blendChannel(mode, fg, bg) - bg) * (fAlpha / 255.0) * opacity;
    return static_cast<int>(std::lround(std::clamp(out, 0.0, 1.0) * 255.0));
}

// One sprite of a test document: a single image with one visible keyframe from 0 to 1000 ms.
struct SpriteSpec {
    int spriteId;
    const char* path;
    float maxWidth;
    float maxHeight;
    const char* blending;
    float centerX;
    float centerY;
    float opacity;
    float rotation;
};

std::string document(const std::vector<SpriteSpec>& sprites) {
    std::string text = R"({"sprites":[)";
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteSpec& s = sprites[i];
        char sprite[1024];
        std::snprintf(sprite, sizeof(sprite),
                      R"(%s{"spriteId":%d,"maxWidth":%.9g,"maxHeight":%.9g,)"
                      R"("imageList":[{"imageId":1,"path":"%s"}],"animation":[)"
                      R"({"animationId":1,"blendingMode":"%s","center":[%.9g,%.9g],"imageId":1,)"
                      R"("opacity":%.9g,"rotation":%.9g,"scale":1,"timeInMS":0,"visibility":true},)"
                      R"({"animationId":2,"blendingMode":"%s","center":[%.9g,%.9g],"imageId":1,)"
                      R"("opacity":%.9g,"rotation":%.9g,"scale":1,"timeInMS":1000,)"
                      R"("visibility":false}]})",
                      i ? "," : "", s.spriteId, s.maxWidth, s.maxHeight, s.path, s.blending,
                      s.centerX, s.centerY, s.opacity, s.rotation, s.blending, s.centerX, s.centerY,
                      s.opacity, s.rotation);
        text += sprite;
    }
    return text + "]}";
}

// The effect renderer with its sprite manager, frame ring and hook in reach.
class SpriteRenderer : public OrvaneRenderer {
public:
    using OrvaneRenderer::_copyFrame;
    using OrvaneRenderer::_copyPass;
    using OrvaneRenderer::FrameStage;
    using OrvaneRenderer::ringTextures;
    using OrvaneRenderer::spritesManager;
    using OrvaneRenderer::stage;

    SpriteRenderer() { optimizeFunc = static_cast<OptimizeFunc>(&SpriteRenderer::countHook); }
    void countHook() { ++hooks; }

    // The frame in both ring textures, as the sprite block leaves it before the pass, with the
    // framebuffer on the texture that is not current().
    void load(const Picture& frame) {
        setInputYuvDataSize(frame.width, frame.width, frame.height, frame.height);
        const std::shared_ptr<CycleTextures> ring = getCycleTextures();
        upload(ringTextures[0], frame);
        upload(ringTextures[1], frame);
        selectTextureToFBO(other(), false);
    }
    Texture current() { return getCycleTextures()->current(); }
    Texture other() {
        return ringTextures[0].id == current().id ? ringTextures[1] : ringTextures[0];
    }
    void useDocument(const std::string& text, long long position) {
        spritesManager = std::make_shared<sprite::SpritesManager>(text.c_str());
        spritesManager->setSpriteSeed(position);
    }

    int hooks = 0;
};

class SpritePassTest : public karvex::test::GLTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLTest::SetUp());
        renderer = std::make_unique<SpriteRenderer>();
        renderer->makeOnTheFlyResource();
        state.zorbelEnabled = true;
    }
    void TearDown() override { renderer.reset(); }

    std::unique_ptr<SpriteRenderer> renderer;
    KvRenderState state;
};

struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Pixels outside every rectangle are the frame's own bytes; inside, `expected` gives the
// reference colour of a pixel; every pixel inside is opaque.
template <typename Expected>
void expectComposite(const Picture& out, const Picture& frame, const std::vector<Rect>& rects,
                     Expected expected) {
    int worst = 0;
    int outsideChanged = 0;
    int insideTransparent = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* o = out.at(x, y);
            const auto rect = std::find_if(rects.begin(), rects.end(),
                                           [&](const Rect& r) { return r.contains(x, y); });
            if (rect == rects.end()) {
                outsideChanged += std::memcmp(o, frame.at(x, y), 4) != 0;
                continue;
            }
            insideTransparent += o[3] != 255;
            int reference[3];
            expected(int(rect - rects.begin()), x - rect->x, y - rect->y, x, y, reference);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(o[c] - reference[c]));
            }
        }
    }
    EXPECT_LE(worst, kBlendTolerance);
    EXPECT_EQ(outsideChanged, 0);
    EXPECT_EQ(insideTransparent, 0);
}

TEST_F(SpritePassTest, BlendProgramsAtKnownPixels) {
    struct Case {
        karvex::ShaderNames program;
        sprite::BlendingMode mode;
        uint8_t foreground[4];
        uint8_t background;
        float opacity;
        double expected; // the worked value, 0..1
    };
    // Mid grey under opaque white, screened at 0.7: 0.5 + 0.5 * 0.7. An overlay of 0.2 over
    // 0.6: 1 - 2 * 0.8 * 0.4.
    const Case cases[] = {
        {karvex::SPRITE_SCREEN, sprite::BLEND_SCREEN, {255, 255, 255, 255}, 128, 0.7f, 0.85},
        {karvex::SPRITE_SCREEN, sprite::BLEND_SCREEN, {255, 255, 255, 0}, 128, 0.7f, 0.5},
        {karvex::SPRITE_OVERLAY, sprite::BLEND_OVERLAY, {51, 51, 51, 255}, 153, 1.0f, 0.36},
        {karvex::SPRITE_OVERLAY, sprite::BLEND_OVERLAY, {51, 51, 51, 255}, 102, 1.0f, 0.16},
        {karvex::SPRITE_MULTIPLY, sprite::BLEND_MULTIPLY, {128, 128, 128, 255}, 153, 1.0f, 0.3},
        {karvex::SPRITE_NORMAL, sprite::BLEND_NORMAL, {51, 51, 51, 128}, 153, 1.0f, 0.4},
    };
    Texture background;
    Texture foreground;
    Texture target;
    GLUtils::createTexture(background, 4, 4, 4, nullptr, 1);
    GLUtils::createTexture(foreground, 4, 4, 4, nullptr, 1);
    GLUtils::createTexture(target, 4, 4, 4, nullptr, 1);
    const GLuint fbo = GLUtils::createFBO();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.program));
        const std::vector<uint8_t> bg(64, c.background);
        std::vector<uint8_t> fg(64);
        for (size_t i = 0; i < fg.size(); ++i) {
            fg[i] = c.foreground[i % 4];
        }
        upload(background, Picture{4, 4, bg});
        upload(foreground, Picture{4, 4, fg});
        GLUtils::selectTextureToFBO(fbo, target, false);

        const std::shared_ptr<Shader> program = renderer->getShader(c.program);
        ASSERT_NE(program, nullptr);
        program->useShader();
        GLUtils::bind(background, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        GLUtils::bind(foreground, 1, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        program->setInt("texture", 0);
        program->setInt("sprite", 1);
        program->setFloat("opacity", c.opacity);
        program->setVec4("bkgndCrop", 0, 0, 1, 1);
        program->setMatrix3x3("spriteMatrix", GLUtils::skIdentityMat3x3);
        program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);

        const Picture out = readTexture(target);
        const int reference =
            blendReference(c.mode, c.foreground[0], c.background, c.foreground[3], c.opacity);
        // The worked values hold for the nearest code values.
        EXPECT_NEAR(reference / 255.0, c.expected, 1.5 / 255);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(out.rgba[i * 4], reference, kBlendTolerance);
            EXPECT_EQ(out.rgba[i * 4 + 3], 255);
        }
    }
    GLuint names[] = {background.id, foreground.id, target.id};
    glDeleteTextures(3, names);
    GLuint framebuffer = fbo;
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SpritePassTest, FourModesOverAPhotoTouchOnlyTheSpriteRectangles) {
    // Four 130 x 130 boxes side by side on a 520 x 260 frame, each at the image's own size, so
    // every fragment samples one texel of the image and one of the frame.
    const std::vector<SpriteSpec> sprites = {
        {1, "textures/zorbel_01.png", 0.25f, 0.5f, "normal", 0.125f, 0.5f, 1.0f, 0},
        {2, "textures/zorbel_02.png", 0.25f, 0.5f, "screen", 0.375f, 0.5f, 0.7f, 0},
        {3, "textures/zorbel_01.png", 0.25f, 0.5f, "multiply", 0.625f, 0.5f, 0.85f, 0},
        {4, "textures/zorbel_02.png", 0.25f, 0.5f, "overlay", 0.875f, 0.5f, 0.6f, 0},
    };
    const sprite::BlendingMode modes[] = {sprite::BLEND_NORMAL, sprite::BLEND_SCREEN,
                                          sprite::BLEND_MULTIPLY, sprite::BLEND_OVERLAY};
    const Picture images[] = {spriteImage("textures/zorbel_01.png"),
                              spriteImage("textures/zorbel_02.png")};
    const Picture frame = photo(520, 260);
    ASSERT_EQ(images[0].width, 130);
    renderer->useDocument(document(sprites), 500);
    renderer->load(frame);
    const Texture before = renderer->current();

    renderer->renderSprites(&state);
    EXPECT_EQ(renderer->hooks, 1);
    EXPECT_NE(renderer->current().id, before.id);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const std::vector<Rect> rects = {
        {0, 65, 130, 130}, {130, 65, 130, 130}, {260, 65, 130, 130}, {390, 65, 130, 130}};
    expectComposite(readTexture(renderer->current()), frame, rects,
                    [&](int index, int i, int j, int x, int y, int reference[3]) {
                        const uint8_t* f = images[index % 2].at(i, j);
                        const uint8_t* b = frame.at(x, y);
                        for (int c = 0; c < 3; ++c) {
                            reference[c] = blendReference(modes[index], f[c], b[c], f[3],
                                                          sprites[index].opacity);
                        }
                    });
}

TEST_F(SpritePassTest, QuarterTurnsPickTheSpriteMatrix) {
    enum Turn { None, Ccw90, Half, Ccw270 };
    struct Case {
        float rotation;
        Turn turn;
    };
    const Case cases[] = {{90, Ccw90},  {-270, Ccw90}, {450, Ccw90},  {180, Half},
                          {-180, Half}, {270, Ccw270}, {-90, Ccw270}, {89.9f, None},
                          {45, None},   {0, None},     {360, None},   {1e20f, None}};
    // zorbel_02 has an off-centre ghost, so no turn or mirror maps it onto itself.
    const Picture image = spriteImage("textures/zorbel_02.png");
    const Picture frame = photo(260, 260);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        renderer->useDocument(document({{1, "textures/zorbel_02.png", 0.5f, 0.5f, "normal", 0.5f,
                                         0.5f, 1.0f, c.rotation}}),
                              500);
        renderer->load(frame);
        renderer->renderSprites(&state);
        expectComposite(readTexture(renderer->current()), frame, {{65, 65, 130, 130}},
                        [&](int, int i, int j, int x, int y, int reference[3]) {
                            // The image texel under quad texel (i, j).
                            int u = i;
                            int v = j;
                            switch (c.turn) {
                            case Ccw90:
                                u = 129 - j;
                                v = i;
                                break;
                            case Half:
                                u = 129 - i;
                                v = 129 - j;
                                break;
                            case Ccw270:
                                u = j;
                                v = 129 - i;
                                break;
                            case None:
                                break;
                            }
                            const uint8_t* f = image.at(u, v);
                            const uint8_t* b = frame.at(x, y);
                            for (int k = 0; k < 3; ++k) {
                                reference[k] =
                                    blendReference(sprite::BLEND_NORMAL, f[k], b[k], f[3], 1.0);
                            }
                        });
    }
}

TEST_F(SpritePassTest, TurnedFrameLaysSpritesOutOnTheViewersFrame) {
    // Sprite 1 of the compiled-in document alone, at its first keyframe, on a 1920 x 1080 ring
    // turned a quarter: the viewer's frame is 1080 x 1920, and the sprite at (0.8631034,
    // 0.083125) sized 0.06 x 0.03375 covers the texture's pixels (1657, 89) to (1772, 125).
    const Picture frame = gradient(1920, 1080);
    renderer->getSpritesManager()->setSpriteSeed(510);
    renderer->load(frame);
    state.globalScreenRotation = DEVICE_ORIENTATION_1;
    renderer->renderSprites(&state);

    const Picture out = readTexture(renderer->current());
    const Rect viewport{1657, 89, 115, 36};
    int outsideChanged = 0;
    int insideTransparent = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            if (viewport.contains(x, y)) {
                insideTransparent += out.at(x, y)[3] != 255;
            } else {
                outsideChanged += std::memcmp(out.at(x, y), frame.at(x, y), 4) != 0;
            }
        }
    }
    EXPECT_EQ(insideTransparent, 0);
    EXPECT_EQ(outsideChanged, 0);
    EXPECT_EQ(renderer->hooks, 1);
}

// The viewport of a sprite covers whole pixels; the frame under it is read from exactly those
// pixels, so where the image is fully transparent the frame stays as it was.
TEST_F(SpritePassTest, TransparentSpritePixelsLeaveTheFrameInPlace) {
    const Picture image = spriteImage("textures/zorbel_01.png");
    ASSERT_GT(image.width, 0);
    // Centres and sizes that put every edge of the rectangle between pixels.
    const std::vector<SpriteSpec> sprites = {
        {1, "textures/zorbel_01.png", 0.2371f, 0.3113f, "screen", 0.3127f, 0.4419f, 1.0f, 0},
        {2, "textures/zorbel_01.png", 0.1733f, 0.2297f, "normal", 0.7291f, 0.6583f, 1.0f, 90},
    };
    const Picture frame = photo(300, 220);
    for (const int orientation : {DEVICE_ORIENTATION_0, DEVICE_ORIENTATION_1}) {
        SCOPED_TRACE(orientation);
        renderer->useDocument(document(sprites), 500);
        renderer->load(frame);
        state.globalScreenRotation = orientation;
        renderer->renderSprites(&state);
        const Picture out = readTexture(renderer->current());

        const bool turned = orientation == DEVICE_ORIENTATION_1;
        std::vector<sprite::Sprite> layout;
        renderer->spritesManager->loadSprites(turned ? frame.height : frame.width,
                                              turned ? frame.width : frame.height, layout);
        ASSERT_EQ(layout.size(), 2u);
        int transparent = 0;
        int worst = 0;
        for (const sprite::Sprite& s : layout) {
            const Rect viewport{int(s.x * frame.width), int(s.y * frame.height),
                                int(s.width * frame.width), int(s.height * frame.height)};
            for (int j = 0; j < viewport.height; ++j) {
                for (int i = 0; i < viewport.width; ++i) {
                    // The image texels that linear filtering mixes at this pixel, turned as the
                    // sprite's matrix turns them.
                    double u = (i + 0.5) / viewport.width;
                    double v = (j + 0.5) / viewport.height;
                    if (s.rotation == 90) {
                        const double quadU = u;
                        u = 1 - v;
                        v = quadU;
                    }
                    const int s0 = int(std::floor(u * image.width - 0.5));
                    const int t0 = int(std::floor(v * image.height - 0.5));
                    bool clear = true;
                    for (int k = 0; k < 4; ++k) {
                        const int sx = std::clamp(s0 + k % 2, 0, image.width - 1);
                        const int ty = std::clamp(t0 + k / 2, 0, image.height - 1);
                        clear = clear && image.at(sx, ty)[3] == 0;
                    }
                    if (!clear) {
                        continue;
                    }
                    ++transparent;
                    const int x = viewport.x + i;
                    const int y = viewport.y + j;
                    for (int c = 0; c < 3; ++c) {
                        worst = std::max(worst, std::abs(out.at(x, y)[c] - frame.at(x, y)[c]));
                    }
                }
            }
        }
        EXPECT_GT(transparent, 1000);
        EXPECT_LE(worst, kBlendTolerance);
    }
}

TEST_F(SpritePassTest, SwitchedOffOrEmptyPassesLeaveTheRingAlone) {
    const Picture frame = gradient(64, 48);
    renderer->load(frame);
    const Texture before = renderer->current();

    // Switched off: no manager is made and the reset waits for a sprite frame.
    state.zorbelEnabled = false;
    state.zorbelTimelineReset = true;
    renderer->renderSprites(&state);
    EXPECT_EQ(renderer->spritesManager, nullptr);
    EXPECT_TRUE(state.zorbelTimelineReset);

    // The restart puts the timeline before every sprite's first keyframe: nothing to draw.
    state.zorbelEnabled = true;
    const long long start = sprite::SpritesManager::getCurrentTimeInMS();
    renderer->renderSprites(&state);
    const long long end = sprite::SpritesManager::getCurrentTimeInMS();
    EXPECT_FALSE(state.zorbelTimelineReset);
    ASSERT_NE(renderer->spritesManager, nullptr);
    // The live timeline counts from 1 ms.
    EXPECT_LE(renderer->spritesManager->getSpriteSeed(), std::max(1LL, end - start));
    EXPECT_EQ(renderer->current().id, before.id);
    EXPECT_EQ(renderer->hooks, 0);
    const Picture out = readTexture(renderer->current());
    EXPECT_EQ(out.rgba, frame.rgba);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The sprite block copies the unturned frame into the other ring texture without a draw: the
// copy holds the frame's bytes, alpha included, as the copy program's draw does (exactly where
// the linear filter returns the texel at its centre, as on llvmpipe), and leaves the ring and
// the framebuffer where the draw leaves them. Odd sizes included.
TEST_F(SpritePassTest, FrameCopyGivesTheBytesOfTheCopyProgram) {
    for (const auto& [width, height] : {std::pair{64, 48}, {95, 37}, {17, 9}, {2, 3}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Picture frame = photo(width, height);
        const Picture stale = gradient(width, height);
        renderer->load(frame);
        renderer->stage = SpriteRenderer::FrameStage::Loaded;
        Picture results[2];
        for (const bool draw : {true, false}) {
            upload(renderer->current(), frame);
            upload(renderer->other(), stale);
            renderer->selectTextureToFBO(renderer->other(), false);
            const Texture before = renderer->current();
            if (draw) {
                renderer->_copyPass(GLUtils::skIdentityMat4x4);
            } else {
                renderer->_copyFrame();
            }
            EXPECT_NE(renderer->current().id, before.id);
            GLint attached = 0;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
            EXPECT_EQ(GLuint(attached), before.id);
            results[draw ? 0 : 1] = readTexture(renderer->current());
        }
        EXPECT_EQ(results[1].rgba, frame.rgba);
        int worst = 0;
        for (size_t i = 0; i < frame.rgba.size(); ++i) {
            worst = std::max(worst, std::abs(results[0].rgba[i] - results[1].rgba[i]));
        }
        EXPECT_LE(worst, kBlendTolerance);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(SpritePassTest, SpritesOfAMissingProgramAreSkipped) {
    const std::vector<SpriteSpec> sprites = {
        {1, "textures/zorbel_01.png", 0.25f, 0.5f, "multiply", 0.125f, 0.5f, 1.0f, 0},
        {2, "textures/zorbel_01.png", 0.25f, 0.5f, "screen", 0.625f, 0.5f, 1.0f, 0},
    };
    // A renderer whose multiply program never built.
    SpriteRenderer partial;
    partial.addShader(karvex::SPRITE_SCREEN, renderer->getShader(karvex::SPRITE_SCREEN));
    partial.useDocument(document(sprites), 500);
    const Picture frame = photo(520, 260);
    partial.load(frame);
    partial.renderSprites(&state);
    const Picture out = readTexture(partial.current());
    // Only the screen sprite was drawn.
    EXPECT_EQ(std::memcmp(out.at(65, 130), frame.at(65, 130), 4), 0);
    EXPECT_EQ(out.at(325, 130)[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SpritePassTest, SeedStringCarriesTheTimelineAndTheGlitchSeed) {
    // A null string makes the manager.
    renderer->setZorbelSeed(nullptr);
    ASSERT_NE(renderer->spritesManager, nullptr);
    EXPECT_STREQ(renderer->getZorbelSeed().c_str(),
                 ("{\"s\":1,\"g\":" + std::to_string(renderer->getGlitchSeed()) + "}").c_str());

    renderer->setZorbelSeed(R"({"s":1500,"g":70131})");
    EXPECT_EQ(renderer->getGlitchSeed(), 70131);
    std::vector<sprite::Sprite> sprites;
    renderer->getSpritesManager()->loadSprites(1080, 1920, sprites);
    EXPECT_STREQ(renderer->getZorbelSeed().c_str(), R"({"s":1500,"g":70131})");

    // Strings that do not parse return the sprites to the clock.
    for (const char* seed : {R"({"s":1.5,"g":70131})", static_cast<const char*>(nullptr)}) {
        renderer->setZorbelSeed(R"({"s":1500,"g":70131})");
        renderer->setZorbelSeed(seed);
        const long long before = sprite::SpritesManager::getCurrentTimeInMS();
        renderer->getSpritesManager()->loadSprites(1080, 1920, sprites);
        EXPECT_GE(renderer->getSpritesManager()->getSpriteSeed(), before);
    }

    // The renderer deletes the sprite textures with its manager.
    Texture texture;
    ASSERT_TRUE(renderer->getSpritesManager()->getTexture(1, 1, texture));
    EXPECT_TRUE(glIsTexture(texture.id));
    renderer.reset();
    EXPECT_FALSE(glIsTexture(texture.id));
}

// The effect chain's output with sprites differs from the one without only inside the sprite
// rectangles (and the chroma samples next to them).
TEST_F(SpritePassTest, SpritesChangeTheOutputFrameOnlyInsideTheirRectangles) {
    const int width = 600;
    const int height = 400;
    const karvex::test::RgbPicture picture = karvex::test::loadSample("coffee.png");
    ASSERT_EQ(picture.width, width);
    const std::vector<uint8_t> input = karvex::test::makeFrame(picture, width, height, NV21, 0);
    renderer->setInputYuvDataSize(width, width, height, height);
    auto run = [&](long long position) {
        std::vector<uint8_t> frame = input;
        renderer->getSpritesManager()->setSpriteSeed(position);
        renderer->setInputYuvData(frame.data(), NV21);
        renderer->render(&state, frame.data());
        return frame;
    };
    const std::vector<uint8_t> without = run(100);
    const std::vector<uint8_t> with = run(2000);

    sprite::SpritesManager layout(zorbel::sk_zorbel_json);
    layout.setSpriteSeed(2000);
    std::vector<sprite::Sprite> sprites;
    layout.loadSprites(width, height, sprites);
    ASSERT_EQ(sprites.size(), 3u);
    // Texture row r is buffer row r; one pixel of slack for the rounding of the edges and one
    // more for the 2 x 2 chroma blocks.
    std::vector<bool> allowed(size_t(width) * height, false);
    for (const sprite::Sprite& s : sprites) {
        const int x0 = std::max(0, int(s.x * width) - 2);
        const int y0 = std::max(0, int(s.y * height) - 2);
        const int x1 = std::min(width, int(s.x * width + s.width * width) + 2);
        const int y1 = std::min(height, int(s.y * height + s.height * height) + 2);
        for (int y = y0; y < y1; ++y) {
            std::fill(allowed.begin() + y * width + x0, allowed.begin() + y * width + x1, true);
        }
    }
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t luma = size_t(y) * width + x;
            const size_t chroma = size_t(width) * height + size_t(y / 2) * width + (x / 2) * 2;
            const bool changed = with[luma] != without[luma] || with[chroma] != without[chroma] ||
                                 with[chroma + 1] != without[chroma + 1];
            (allowed[luma] ? changedInside : changedOutside) += changed;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 1000);
}

// Engines with the sprite filter on contexts of their own, over an identity table, filtering
// copies of one photo frame; the preview and capture of a camera.
class ZorbelEngines {
public:
    ZorbelEngines() {
        std::vector<uint8_t> lut(16 * 16 * 16 * 4);
        for (int i = 0; i < 16 * 16 * 16; ++i) {
            lut[i * 4] = static_cast<uint8_t>((i % 16) * 17);
            lut[i * 4 + 1] = static_cast<uint8_t>((i / 16 % 16) * 17);
            lut[i * 4 + 2] = static_cast<uint8_t>((i / 256) * 17);
            lut[i * 4 + 3] = 255;
        }
        tables.write("identity.bin", lut);
        input = karvex::test::makeFrame(karvex::test::loadSample("coffee.png"), kWidth, kHeight,
                                        NV21, 0);
    }
    std::unique_ptr<KarvexRenderInternal> make() const {
        auto engine = std::make_unique<KarvexRenderInternal>();
        engine->init(true);
        engine->setStaticLUTPath(tables.path().c_str());
        engine->setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
        engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_SPRITES);
        engine->setOrientation(DEVICE_ORIENTATION_1);
        return engine;
    }
    std::vector<uint8_t> frameOf(KarvexRenderInternal& engine) const {
        std::vector<uint8_t> frame = input;
        engine.applyFilter(frame.data(), NV21);
        return frame;
    }
    static std::string seedOf(const KarvexRenderInternal& engine) {
        char seed[64] = {};
        EXPECT_TRUE(engine.getZorbelSeed(seed, sizeof(seed)));
        return seed;
    }

private:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    karvex::test::TempFolder tables;
    std::vector<uint8_t> input;
};

// Preview and capture: a capture given the preview's seed string shows the same picture.
TEST_F(SpritePassTest, EnginesGivenOneSeedStringRenderIdenticalFrames) {
    {
        const ZorbelEngines engines;
        std::unique_ptr<KarvexRenderInternal> preview = engines.make();
        preview->setZorbelSeed(R"({"s":2000,"g":0})");
        const std::vector<uint8_t> shown = engines.frameOf(*preview);
        const std::string seed = ZorbelEngines::seedOf(*preview);
        EXPECT_EQ(seed.rfind(R"({"s":2000,"g":)", 0), 0u) << seed;

        std::unique_ptr<KarvexRenderInternal> capture = engines.make();
        capture->setZorbelSeed(seed.c_str());
        EXPECT_EQ(engines.frameOf(*capture), shown);
        preview->setZorbelSeed(seed.c_str());
        EXPECT_EQ(engines.frameOf(*preview), shown);
        // The sprites are really there: the same frame at a position without them differs.
        preview->setZorbelSeed((R"({"s":100,"g":)" + seed.substr(seed.find("\"g\":") + 4)).c_str());
        EXPECT_NE(engines.frameOf(*preview), shown);
    }
    // The engines leave no context current; the fixture's renderer is released in its own.
    context->makeCurrent();
}

// Every seed string read after a live frame, the first after a selection included, makes
// another engine draw that frame.
TEST_F(SpritePassTest, SeedsReadAfterLiveFramesBringThemBack) {
    {
        const ZorbelEngines engines;
        // The capture's own live timeline runs on meanwhile: a seed that left it on its clock
        // would show it at another position.
        std::unique_ptr<KarvexRenderInternal> capture = engines.make();
        engines.frameOf(*capture);
        const auto captureStart = std::chrono::steady_clock::now();

        std::unique_ptr<KarvexRenderInternal> preview = engines.make();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> shown;
        // The first frames after the selection, on a new glitch configuration each third one.
        for (int frame = 0; frame < 4; ++frame) {
            const std::vector<uint8_t> picture = engines.frameOf(*preview);
            shown.emplace_back(ZorbelEngines::seedOf(*preview), picture);
        }
        // Sprite 1 of the compiled-in document shows from 500 ms of the timeline on: by then
        // both timelines reach it, and the preview shows it in a later frame.
        std::this_thread::sleep_until(captureStart + std::chrono::milliseconds(kSpriteShownMs));
        const std::vector<uint8_t> later = engines.frameOf(*preview);
        shown.emplace_back(ZorbelEngines::seedOf(*preview), later);
        EXPECT_NE(later, shown.front().second) << "the later frame shows a sprite";

        for (const auto& [seed, picture] : shown) {
            capture->setZorbelSeed(seed.c_str());
            EXPECT_EQ(engines.frameOf(*capture), picture) << seed;
        }
    }
    context->makeCurrent();
}

} // namespace
