#include "effects/GlitchRenderer.h"

#include "base/FrameTime.h"
#include "effects/GlitchTables.h"
#include "gl/GLUtils.h"
#include "gl/Shader.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// Copies the rgb of each pixel inside one of the first glitch_count rectangles from its
// displaced position; the first matching rectangle wins, the forbidden zone and the alpha are
// never touched. The loop only finds that rectangle, and one fetch follows it. GLSL ES 1.00
// wants a constant loop bound, hence the break.
// Like every program of the engine, it declares its samplers highp: a lookup returns at its
// sampler's precision, which a fragment program takes as lowp unless told otherwise.
static const char s_glitch[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec4 forbiddenZone;
uniform int glitch_count;
uniform vec4 rects[16];
uniform vec2 offsets[16];
varying vec4 coord;
bool inside(vec2 p, vec4 r) {
    return p.x >= r.x && p.x <= r.z && p.y >= r.w && p.y <= r.y;
}
void main() {
    vec2 p = coord.xy;
    vec4 color = texture2D(texture, p);
    if (!inside(p, forbiddenZone)) {
        bool displaced = false;
        vec2 offset = vec2(0.0);
        for (int i = 0; i < 16; ++i) {
            if (i >= glitch_count) {
                break;
            }
            if (inside(p, rects[i])) {
                displaced = true;
                offset = offsets[i];
                break;
            }
        }
        if (displaced) {
            color.rgb = texture2D(texture, clamp(p + offset, 0.0, 1.0)).rgb;
        }
    }
    gl_FragColor = color;
}
)SHADER";

namespace {

constexpr int kTableFrames = 16;
constexpr int kBlocks = 16;
constexpr int kFieldMask = 0xF;
constexpr int kCountShift = 16;
constexpr int kFramesPerConfiguration = 3;
constexpr unsigned kManyBlocksPeriod = 3;
constexpr int kManyBlocks = 10;
constexpr int kOneBlock = 1;
// A frame time keeps its configuration for 100 ms: three frames at 30 frames a second, as the
// random course keeps one.
constexpr long long kFrameTimePeriodMs = 100;
constexpr uint64_t kManyBlocksEvery = 4;
constexpr uint32_t kConfigurationBits = 0xFFFF;

// The finaliser of splitmix64: neighbouring periods get unrelated configurations.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A random number in [0, 1) as a table index: rounded to the nearest sixteenth, 16 wrapping
// to 0.
int randomIndex(float number) {
    return static_cast<int>(std::lround(number * kTableFrames)) % kTableFrames;
}

} // namespace

GlitchRenderer::CycleCounter::CycleCounter(unsigned period) : period(std::max(period, 1u)) {}

bool GlitchRenderer::CycleCounter::tick() {
    if (count == period) {
        count = 0;
        return true;
    }
    ++count;
    return false;
}

GlitchRenderer::GlitchRenderer() : cycleCounter(kManyBlocksPeriod) {}

GlitchRenderer::~GlitchRenderer() = default;

void GlitchRenderer::makeOnTheFlyResource() {
    YuvIORenderer::makeOnTheFlyResource();
    if (!getShader(karvex::GLITCH)) {
        addShader(karvex::GLITCH, Shader::Make(s_glitch));
    }
}

void GlitchRenderer::clearCache() {
    YuvIORenderer::clearCache();
}

void GlitchRenderer::reloadGlitchData(KvRenderState const* state) {
    _fillStaticParameters(isLandscape, state);
}

void GlitchRenderer::_fillStaticParameters(bool landscape, KvRenderState const* state) {
    if (!state) {
        return;
    }
    if (state->zorbelEnabled) {
        _loadGlitchParameters(landscape ? zorbel::sk_landscape_rects : zorbel::sk_portrait_rects,
                              landscape ? zorbel::sk_landscape_offsets
                                        : zorbel::sk_portrait_offsets);
    } else {
        _loadGlitchParameters(landscape ? glitch::sk_landscape_rects : glitch::sk_portrait_rects,
                              landscape ? glitch::sk_landscape_offsets
                                        : glitch::sk_portrait_offsets);
    }
}

void GlitchRenderer::_loadGlitchParameters(const float (*rects)[64], const float (*offsets)[32]) {
    if (!rects || !offsets) {
        return;
    }
    std::memcpy(this->rects, rects, sizeof(this->rects));
    std::memcpy(this->offsets, offsets, sizeof(this->offsets));
}

void GlitchRenderer::setGlitchSeed(int seed) {
    glitchSeed = seed;
    if (seed > 0 && ((seed >> kCountShift) & kFieldMask) != 0) {
        _showConfiguration(seed);
    } else {
        glitchSeed = 0;
    }
}

int GlitchRenderer::getGlitchSeed() const {
    const int shown = _shownSeed();
    if (shown > 0) {
        return shown;
    }
    return (rectFrame & kFieldMask) | rectStart << 4 | offsetFrame << 8 | offsetStart << 12 |
           glitchCount << kCountShift;
}

void GlitchRenderer::setFrameTime(long long presentationTimeUs) {
    frameTimeUs = presentationTimeUs < 0 ? -1 : presentationTimeUs;
    frameTimeSeed = frameTimeUs < 0 ? 0 : seedAtTime(frameTimeUs);
}

int GlitchRenderer::seedAtTime(long long presentationTimeUs) {
    if (presentationTimeUs < 0) {
        return 0;
    }
    const uint64_t period =
        static_cast<uint64_t>(karvex::nearestMillisecond(presentationTimeUs) / kFrameTimePeriodMs);
    const int count = period % kManyBlocksEvery == kManyBlocksEvery - 1 ? kManyBlocks : kOneBlock;
    return static_cast<int>(mix(period) & kConfigurationBits) | count << kCountShift;
}

int GlitchRenderer::_getGlitchCount() const {
    const int shown = _shownSeed();
    if (shown < 1) {
        return glitchCount;
    }
    return (shown >> kCountShift) & kFieldMask;
}

int GlitchRenderer::_shownSeed() const {
    return glitchSeed > 0 ? glitchSeed : frameTimeSeed;
}

void GlitchRenderer::_showConfiguration(int seed) {
    rectFrame = seed & kFieldMask;
    rectStart = (seed >> 4) & kFieldMask;
    offsetFrame = (seed >> 8) & kFieldMask;
    offsetStart = (seed >> 12) & kFieldMask;
}

void GlitchRenderer::applyGlitch(KvRenderState const* state) {
    // A renderer without a loaded frame has no image to draw on.
    if (!state || !state->glitchEnabled || stage != FrameStage::Loaded) {
        return;
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    const bool landscape = ring->current().width > ring->current().height;
    if (landscape != isLandscape) {
        isLandscape = landscape;
        reloadGlitchData(state);
    }

    if (glitchSeed == 0 && frameTimeSeed != 0) {
        _showConfiguration(frameTimeSeed);
    } else if (glitchSeed == 0) {
        if (frameCounter == 0) {
            rectFrame = randomIndex(randomMaker.next());
            offsetFrame = randomIndex(randomMaker.next());
            rectStart = randomIndex(randomMaker.next());
            glitchCount = cycleCounter.tick() ? kManyBlocks : kOneBlock;
            offsetStart = randomIndex(randomMaker.next());
        }
        frameCounter = (frameCounter + 1) % kFramesPerConfiguration;
    }

    float blockRects[kBlocks * 4];
    float blockOffsets[kBlocks * 2];
    for (int i = 0; i < kBlocks; ++i) {
        std::memcpy(&blockRects[4 * i], &rects[rectFrame][4 * ((rectStart + i) % kBlocks)],
                    4 * sizeof(float));
        std::memcpy(&blockOffsets[2 * i], &offsets[offsetFrame][2 * ((offsetStart + i) % kBlocks)],
                    2 * sizeof(float));
    }

    // Without its program the pass is skipped and the frame goes on unchanged.
    const std::shared_ptr<Shader> program = getShader(karvex::GLITCH);
    if (!program || !program->useShader()) {
        return;
    }
    GLUtils::bind(ring->current(), 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    program->setVec4("forbiddenZone", forbiddenZone[0], forbiddenZone[1], forbiddenZone[2],
                     forbiddenZone[3]);
    program->setInt("glitch_count", _getGlitchCount());
    program->setInt("texture", 0);
    program->setVec4s("rects", kBlocks, blockRects);
    program->setVec2s("offsets", kBlocks, blockOffsets);
    program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    selectTextureToFBO(ring->current(), false);
    ++*ring;
}
