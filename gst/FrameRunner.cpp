#include "gst/FrameRunner.h"

#include "gst/EngineLogCapture.h"
#include "gst/RunningTimeSeeds.h"

#include <cstring>

namespace karvex::gst {

namespace {

constexpr unsigned int kEffectGlitch = 2;
constexpr unsigned int kEffectSprites = 8;
// The engine's seed strings have at most 42 characters.
constexpr unsigned int kSeedCapacity = 64;

// The engine's log lines when a selection finds no table.
const char* const kSelectionFailures[] = {"Unknown filter", "Cannot read lut file"};

uint8_t* planeData(GstVideoFrame& frame, int plane) {
    return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
}

int planeStride(const GstVideoFrame& frame, int plane) {
    return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
}

void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytes, int rows) {
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst + static_cast<size_t>(r) * dstStride,
                    src + static_cast<size_t>(r) * srcStride, bytes);
    }
}

// Copies one chroma plane between the caller's frame and the engine's YV12 chroma, where
// each row of the engine's stride holds two plane rows of width / 2 bytes. Only whole row
// pairs are copied: the engine reads height / 4 of them.
void copyYv12Plane(uint8_t* engineChroma, int engineStride, uint8_t* plane, int planeStride,
                   int width, int height, bool toEngine) {
    const int half = width / 2;
    for (int r = 0; r < height / 4 * 2; ++r) {
        uint8_t* engineRow =
            engineChroma + static_cast<size_t>(r / 2) * engineStride + (r % 2) * half;
        uint8_t* planeRow = plane + static_cast<size_t>(r) * planeStride;
        if (toEngine) {
            std::memcpy(engineRow, planeRow, half);
        } else {
            std::memcpy(planeRow, engineRow, half);
        }
    }
}

void keep(std::vector<uint8_t>& kept, const uint8_t* base, const std::vector<ByteSpan>& spans) {
    for (const ByteSpan& span : spans) {
        kept.insert(kept.end(), base + span.offset, base + span.offset + span.length);
    }
}

size_t restore(const std::vector<uint8_t>& kept, size_t from, uint8_t* base,
               const std::vector<ByteSpan>& spans) {
    for (const ByteSpan& span : spans) {
        std::memcpy(base + span.offset, kept.data() + from, span.length);
        from += span.length;
    }
    return from;
}

} // namespace

FrameRunner::Outcome FrameRunner::filter(GstVideoFrame& frame, const FilterSettings& settings,
                                         GstClockTime runningTime) {
    Outcome outcome;
    EngineLogCapture log;
    if (!engine) {
        engine = std::make_unique<KarvexRender>();
        engine->init(true);
        selected = false;
        geometrySet = false;
    }
    if (!selected || !settings.sameSelection(applied)) {
        selectionFailure = _select(settings);
        selected = true;
        geometrySet = false;
    } else {
        if (settings.orientation != applied.orientation) {
            engine->setOrientation(static_cast<DEVICE_ORIENTATION>(settings.orientation));
        }
        if (settings.intensity != applied.intensity) {
            engine->setIntensity(settings.intensity);
        }
        if (settings.optimization != applied.optimization) {
            engine->setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(settings.optimization));
        }
    }
    applied = settings;
    if (!selectionFailure.empty()) {
        outcome.refusal = selectionFailure;
        return outcome;
    }

    const FrameLayout layout = FrameLayout::of(frame);
    // A new selection needs the geometry again: after a plain-filter frame the effect road
    // has forgotten it.
    if (!geometrySet || !layout.sameGeometry(geometry)) {
        EngineLogCapture geometryLog;
        engine->setYUVsize(layout.width, layout.height, layout.stride, layout.scanline,
                           layout.type);
        geometry = layout;
        geometrySet = true;
        geometryError = geometryLog.firstError();
    }
    _applySeeds(settings, runningTime);
    if (layout.form == FrameForm::Staged) {
        _applyStaged(frame, layout);
    } else {
        _apply(frame, layout);
    }
    // A frame refused for its geometry names the geometry's problem, frame after frame.
    const std::string frameError = log.firstError();
    if (!frameError.empty()) {
        outcome.refusal = geometryError.empty() ? frameError : geometryError;
    }

    if (settings.effects & kEffectSprites) {
        char seed[kSeedCapacity];
        if (engine->getZorbelSeed(seed, sizeof seed)) {
            outcome.seed = seed;
        }
    }
    return outcome;
}

std::string FrameRunner::_select(const FilterSettings& settings) {
    EngineLogCapture log;
    engine->setStaticLUTPath(settings.lutDir.c_str());
    engine->setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(settings.optimization));
    engine->initFilterByStrID(settings.filter.c_str(), settings.effects);
    std::string failure;
    for (const char* line : kSelectionFailures) {
        if (failure.empty()) {
            failure = log.find(line);
        }
    }
    if (failure.empty()) {
        failure = log.firstError();
    }
    if (!failure.empty()) {
        return "the engine could not load filter \"" + settings.filter + "\" from \"" +
               settings.lutDir + "\": " + failure;
    }
    if (settings.effects & kEffectSprites) {
        engine->loadZorbelResource();
    }
    // A selection resets orientation and intensity, so they follow it.
    engine->setOrientation(static_cast<DEVICE_ORIENTATION>(settings.orientation));
    engine->setIntensity(settings.intensity);
    return std::string();
}

void FrameRunner::_applySeeds(const FilterSettings& settings, GstClockTime runningTime) {
    const bool timed = GST_CLOCK_TIME_IS_VALID(runningTime);
    // Without a running time the engine's own clock and random source take over.
    const int glitchSeed = settings.glitchSeed != 0 ? settings.glitchSeed
                           : timed                  ? RunningTimeSeeds::glitchSeed(runningTime)
                                                    : 0;
    if (settings.effects & kEffectSprites) {
        if (settings.spriteSeed.empty()) {
            const long long position = timed ? RunningTimeSeeds::spritePosition(runningTime) : 0;
            engine->setZorbelSeed(RunningTimeSeeds::seedString(position, glitchSeed).c_str());
        } else {
            engine->setZorbelSeed(settings.spriteSeed.c_str());
            if (settings.glitchSeed != 0) {
                engine->setGlitchSeed(settings.glitchSeed);
            }
        }
    } else if (settings.effects & kEffectGlitch) {
        engine->setGlitchSeed(glitchSeed);
    }
}

void FrameRunner::_apply(GstVideoFrame& frame, const FrameLayout& layout) {
    uint8_t* y = planeData(frame, 0);
    uint8_t* chroma = planeData(frame, 1);
    keptPadding.clear();
    keep(keptPadding, y, layout.lumaPadding);
    keep(keptPadding, chroma, layout.chromaPadding);
    if (layout.form == FrameForm::OneBuffer) {
        engine->applyFilter(y, layout.type);
    } else {
        engine->applyFilter(y, chroma, layout.type);
    }
    restore(keptPadding, restore(keptPadding, 0, y, layout.lumaPadding), chroma,
            layout.chromaPadding);
}

void FrameRunner::_applyStaged(GstVideoFrame& frame, const FrameLayout& layout) {
    const int w = layout.width;
    const int h = layout.height;
    const int stride = layout.stride;
    // The engine reads the bytes beside the picture as well, and its output at the picture's
    // edges can depend on them: they start as zeros in every frame, so that the output
    // depends on the frame alone.
    staging.assign(static_cast<size_t>(stride) * (h + h / 2), 0);
    uint8_t* stagedChroma = staging.data() + static_cast<size_t>(stride) * h;
    // Plane 1 is V in YV12 and U in I420.
    const int vPlane = layout.chromaSwapped ? 2 : 1;
    const int uPlane = layout.chromaSwapped ? 1 : 2;
    uint8_t* stagedU = stagedChroma + static_cast<size_t>(h / 4) * stride;

    for (const bool toEngine : {true, false}) {
        if (toEngine) {
            copyRows(staging.data(), stride, planeData(frame, 0), planeStride(frame, 0), w, h);
        } else {
            copyRows(planeData(frame, 0), planeStride(frame, 0), staging.data(), stride, w, h);
        }
        if (layout.type == YV12) {
            copyYv12Plane(stagedChroma, stride, planeData(frame, vPlane),
                          planeStride(frame, vPlane), w, h, toEngine);
            copyYv12Plane(stagedU, stride, planeData(frame, uPlane), planeStride(frame, uPlane), w,
                          h, toEngine);
        } else {
            // The engine reads height / 2 chroma rows; an odd last row is left as it is.
            const int bytes = 2 * ((w + 1) / 2);
            if (toEngine) {
                copyRows(stagedChroma, stride, planeData(frame, 1), planeStride(frame, 1), bytes,
                         h / 2);
            } else {
                copyRows(planeData(frame, 1), planeStride(frame, 1), stagedChroma, stride, bytes,
                         h / 2);
            }
        }
        if (toEngine) {
            engine->applyFilter(staging.data(), layout.type);
        }
    }
}

} // namespace karvex::gst
