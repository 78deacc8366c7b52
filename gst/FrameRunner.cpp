/*
 * Runs mapped video frames one at a time through an engine made at the first of them. filter
 * brings the engine to the settings, hands it the geometry when needed, imposes the seeds, and
 * then filters in the frame's own planes or through a staging copy. The order matters: a new
 * selection loses both geometry and seeds, so these follow it. The engine, the geometry and the
 * two byte buffers live on between frames without a lock, so calls must not overlap.
 */
#include "gst/FrameRunner.h"

#include "gst/EngineLogScope.h"
#include "gst/VideoRange.h"

#include <cstring>

GST_DEBUG_CATEGORY_EXTERN(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace karvex::gst {

namespace {

uint8_t* planeData(GstVideoFrame& frame, int plane) {
    return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
}

int planeStride(const GstVideoFrame& frame, int plane) {
    return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
}

// Copies `bytes` of each row and steps by each side's own stride, so padding in the destination is
// not written.
void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytes, int rows) {
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst + static_cast<size_t>(r) * dstStride,
                    src + static_cast<size_t>(r) * srcStride, bytes);
    }
}

// The U and V planes of a planar frame into the interleaved U,V rows of NV12, or back.
void interleaveChroma(uint8_t* nv12, int nv12Stride, uint8_t* u, int uStride, uint8_t* v,
                      int vStride, int samples, int rows, bool toNv12) {
    for (int r = 0; r < rows; ++r) {
        uint8_t* pairs = nv12 + static_cast<size_t>(r) * nv12Stride;
        uint8_t* uRow = u + static_cast<size_t>(r) * uStride;
        uint8_t* vRow = v + static_cast<size_t>(r) * vStride;
        for (int i = 0; i < samples; ++i) {
            if (toNv12) {
                pairs[2 * i] = uRow[i];
                pairs[2 * i + 1] = vRow[i];
            } else {
                uRow[i] = pairs[2 * i];
                vRow[i] = pairs[2 * i + 1];
            }
        }
    }
}

void keep(std::vector<uint8_t>& kept, const uint8_t* base, const std::vector<ByteSpan>& spans) {
    for (const ByteSpan& span : spans) {
        kept.insert(kept.end(), base + span.offset, base + span.offset + span.length);
    }
}

// Reads the spans in the order keep appended them and returns the offset after the last, where the
// next plane's bytes begin.
size_t restore(const std::vector<uint8_t>& kept, size_t from, uint8_t* base,
               const std::vector<ByteSpan>& spans) {
    for (const ByteSpan& span : spans) {
        std::memcpy(base + span.offset, kept.data() + from, span.length);
        from += span.length;
    }
    return from;
}

} // namespace

FrameRunner::FrameRunner(GstObject* element) : element(element), selection(element) {}

FrameRunner::~FrameRunner() {
    // The engine logs its end, and releases its context, on the thread that stops the element.
    const EngineLogScope log(element, false);
    // Reset by hand: left to the member's own destruction, the engine would end after `log` had
    // gone out of scope.
    engine.reset();
}

FrameRunner::Outcome FrameRunner::filter(GstVideoFrame& frame, const FilterSettings& settings,
                                         long long frameTimeUs) {
    Outcome outcome;
    const EngineLogScope log(element, false);
    if (!engine) {
        engine = std::make_unique<KarvexRender>();
        engine->init(true);
        geometrySet = false;
    }
    if (selection.bring(*engine, settings)) {
        geometrySet = false;
    }
    // Leaves before the frame is touched. If the selection was new, geometrySet stays false, so
    // the next frame to get past here sets the geometry.
    if (!selection.failure().empty()) {
        outcome.refusal = selection.failure();
        return outcome;
    }

    const FrameLayout layout = FrameLayout::of(frame);
    // A new selection needs the geometry again: after a plain-filter frame the effect road
    // has forgotten it.
    if (!geometrySet || !layout.sameGeometry(geometry)) {
        GST_DEBUG_OBJECT(element, "engine geometry %dx%d, stride %d, scanline %d, layout %d",
                         layout.width, layout.height, layout.stride, layout.scanline, layout.type);
        engine->setYUVsize(layout.width, layout.height, layout.stride, layout.scanline,
                           layout.type);
        geometry = layout;
        geometrySet = true;
        // Kept until the next setYUVsize: later frames of the same geometry skip that call, yet
        // their refusals must still name its error.
        geometryError = engineError(*engine);
    }
    selection.applySeeds(*engine);

    std::string frameError;
    {
        const EngineLogScope frameLog(element, true);
        engine->setFrameTime(frameTimeUs);
        if (layout.limitedRange) {
            VideoRange::expand(frame);
        }
        frameError =
            layout.form == FrameForm::Staged ? _applyStaged(frame, layout) : _apply(frame, layout);
        // Runs after a refusal too, because expand has already worked on the caller's own frame.
        if (layout.limitedRange) {
            VideoRange::compress(frame);
        }
    }
    GST_LOG_OBJECT(element, "frame at %lld us, form %d, %s", frameTimeUs,
                   static_cast<int>(layout.form), frameError.empty() ? "filtered" : "refused");
    // A frame refused for its geometry names the geometry's problem, frame after frame.
    if (!frameError.empty()) {
        outcome.refusal = geometryError.empty() ? frameError : geometryError;
    }

    outcome.seed = selection.seedOf(*engine);
    return outcome;
}

std::string FrameRunner::_apply(GstVideoFrame& frame, const FrameLayout& layout) {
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
    const std::string error = engineError(*engine);
    // The inner call runs first and returns where the chroma bytes start in keptPadding: after two
    // luma spans of 8 bytes, that is 16.
    restore(keptPadding, restore(keptPadding, 0, y, layout.lumaPadding), chroma,
            layout.chromaPadding);
    return error;
}

std::string FrameRunner::_applyStaged(GstVideoFrame& frame, const FrameLayout& layout) {
    const int w = layout.width;
    const int h = layout.height;
    const int stride = layout.stride;
    const int chromaRows = (h + 1) / 2;
    const int chromaSamples = (w + 1) / 2;
    // The engine reads the bytes beside the picture as well, and its output at the picture's
    // edges can depend on them: they start as zeros in every frame, so that the output
    // depends on the frame alone.
    staging.assign(static_cast<size_t>(stride) * (layout.scanline + layout.scanline / 2), 0);
    // For a 5x3 frame the stride is 8 and the scanline 4: the buffer holds 8 * (4 + 2) = 48 bytes,
    // chroma starts at 32, and its 2 rows use 6 of their 8 bytes.
    uint8_t* stagedChroma = staging.data() + static_cast<size_t>(stride) * layout.scanline;
    const int u = layout.uPlane;
    const int v = layout.vPlane;

    std::string error;
    // The first pass copies the frame in and runs the engine; the second copies the result out. An
    // engine error breaks out before the second, so nothing is written to the frame's planes here.
    for (const bool toEngine : {true, false}) {
        if (toEngine) {
            copyRows(staging.data(), stride, planeData(frame, 0), planeStride(frame, 0), w, h);
        } else {
            copyRows(planeData(frame, 0), planeStride(frame, 0), staging.data(), stride, w, h);
        }
        // Planar frames are staged as NV12, hence U before V. An NV21 frame keeps its type, so its
        // rows are copied in their own byte order.
        if (layout.planar) {
            interleaveChroma(stagedChroma, stride, planeData(frame, u), planeStride(frame, u),
                             planeData(frame, v), planeStride(frame, v), chromaSamples, chromaRows,
                             toEngine);
        } else if (toEngine) {
            copyRows(stagedChroma, stride, planeData(frame, 1), planeStride(frame, 1),
                     2 * chromaSamples, chromaRows);
        } else {
            copyRows(planeData(frame, 1), planeStride(frame, 1), stagedChroma, stride,
                     2 * chromaSamples, chromaRows);
        }
        if (toEngine) {
            engine->applyFilter(staging.data(), layout.type);
            error = engineError(*engine);
            if (!error.empty()) {
                break;
            }
        }
    }
    return error;
}

} // namespace karvex::gst
