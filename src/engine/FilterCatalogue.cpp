// Filter selection: lookup tables by identifier, the presets of the catalogue, and the
// loaders of the table, grain and overlay textures.
#include "engine/KarvexRenderInternal.h"

#include "base/Log.h"
#include "engine/ContextScope.h"
#include "engine/FilterImages.h"
#include "engine/LutFile.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <vector>

namespace {

// The look values that the effect flags and the catalogue presets write into the render state. The
// two radii are written on each reset; the others only when their flag or preset is chosen.
constexpr float kBloomThreshold = 0.9f;
constexpr float kPresetVignetteAmount = -0.45f;
constexpr float kPresetVignetteFeather = 1.0f;
constexpr float kPresetGrainAmount = 0.35f;
constexpr float kPresetGrainHighlights = 0.78f;
constexpr float kFringing = 0.16f;
constexpr float kFringingRadius = 0.8f;
constexpr float kFringingRadiusInner = 0.4f;

// Single bits, so that one catalogue entry can combine several presets with | and applyPresets can
// test each on its own.
enum Preset : unsigned int {
    kPresetVignette = 1,
    kPresetGrain = 2,
    kPresetOverlay = 4,
};

struct CatalogueEntry {
    const char* id;
    unsigned int presets;
};

// An identifier is also the file name of its table, and it must match an entry in full. A table
// that is not listed here still loads, just without presets.
const CatalogueEntry skCatalogue[] = {
    {"p4_1.cube.rgb.bin", kPresetVignette | kPresetGrain},
    {"p4_1b.cube.rgb.bin", kPresetGrain},
    {"p4_1c.cube.rgb.bin", kPresetVignette},
    {"p4_3.cube.rgb.bin", kPresetOverlay},
};
// A cheap first test before the catalogue is searched: sizeof counts the terminating zero, so 3
// characters are compared. An entry added without this prefix would never be found.
const char skPresetPrefix[] = "p4_";

unsigned int presetsOf(const char* id) {
    if (std::strncmp(id, skPresetPrefix, sizeof(skPresetPrefix) - 1) != 0) {
        return 0;
    }
    for (const CatalogueEntry& entry : skCatalogue) {
        if (std::strcmp(id, entry.id) == 0) {
            return entry.presets;
        }
    }
    return 0;
}

constexpr int kRgbaBytes = 4;

// The grain's mipmap levels below level 0, each texel the rounded mean of the 2 x 2 texels of
// the level above (one texel where that level is one wide or high). glGenerateMipmap leaves
// its filter to the implementation, and the packed road reads the grain between levels.
void uploadGrainLevels(const unsigned char* image, int width, int height) {
    // `above` and `width` x `height` describe the level being read, `w` x `h` the level being
    // written. The first source is the caller's image, later ones are the previous result.
    const unsigned char* above = image;
    std::vector<unsigned char> previous;
    std::vector<unsigned char> below;
    // Runs until both sides are 1, halving each side separately: 8 x 2 gives 4 x 1, 2 x 1 and 1 x
    // 1 as levels 1 to 3. The caller has the texture bound and level 0 uploaded.
    for (int level = 1; width > 1 || height > 1; ++level) {
        const int w = width > 1 ? width / 2 : 1;
        const int h = height > 1 ? height / 2 : 1;
        below.assign(static_cast<size_t>(w) * h * kRgbaBytes, 0);
        for (int y = 0; y < h; ++y) {
            // On a side of length 1 both samples are the same row or column, so the mean still has
            // four terms. On an odd side the last one is not read: a width of 5 gives 2 texels,
            // from columns 0 to 3.
            const int y0 = height > 1 ? 2 * y : 0;
            const int y1 = height > 1 ? 2 * y + 1 : 0;
            for (int x = 0; x < w; ++x) {
                const int x0 = width > 1 ? 2 * x : 0;
                const int x1 = width > 1 ? 2 * x + 1 : 0;
                auto at = [&](int tx, int ty, int c) {
                    return above[(static_cast<size_t>(ty) * width + tx) * kRgbaBytes + c];
                };
                for (int c = 0; c < kRgbaBytes; ++c) {
                    const int sum = at(x0, y0, c) + at(x1, y0, c) + at(x0, y1, c) + at(x1, y1, c);
                    // Adding 2 rounds to nearest, with halves going up: a sum of 10 (mean 2.5)
                    // gives 3, a sum of 9 gives 2. The largest sum, 1020, gives 255 and still fits
                    // the byte.
                    below[(static_cast<size_t>(y) * w + x) * kRgbaBytes + c] =
                        static_cast<unsigned char>((sum + 2) / 4);
                }
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     below.data());
        // The finished level becomes the next source, and the older buffer is reused as the next
        // target. `above` has to be set again after the swap, or the next pass would read the
        // buffer it is overwriting.
        previous.swap(below);
        above = previous.data();
        width = w;
        height = h;
    }
}

} // namespace

// Only stores the directory, with a closing slash because the identifier is appended directly:
// "luts" becomes "luts/", and an empty path becomes "/". A table already loaded stays in use until
// the next selection.
void KarvexRenderInternal::setStaticLUTPath(const char* path) {
    logTid("setStaticLUTPath");
    if (!path) {
        KLOGE("setStaticLUTPath(): the path is null; the table directory is unchanged");
        return;
    }
    render.staticLUTPath = path;
    if (render.staticLUTPath.empty() || render.staticLUTPath.back() != '/') {
        render.staticLUTPath += '/';
    }
}

// Selects a look in a fixed order: reset, effects from the flags, table, presets. The resets come
// before the table is read, so an identifier that fails to load still ends the previous presets
// and applies the flags, while the previous table texture stays.
void KarvexRenderInternal::initFilterByStrID(const char* id, unsigned int flags) {
    logThreads("initFilterByStrID()");
    if (!id) {
        KLOGE("initFilterByStrID(): the identifier is null; the filter is unchanged");
        return;
    }
    const std::string path = render.staticLUTPath + id;
    // An engine that is not initialised is not refused here: the state values are still set, and
    // the upload functions check isInitialized themselves.
    const ContextScope scope(render, "initFilterByStrID()");
    if (scope.refused()) {
        return;
    }
    resetEffects();
    switchEffects(flags);
    resetFilter();
    LutFile table;
    if (readTable(id, path, table)) {
        // Presets go in after resetFilter, which would clear them, and only once the table has
        // been read.
        applyPresets(id);
        initFilter_internal(table.data(), table.edge());
    }
    // Also needed when the table failed, because the resets and flags have changed the state by
    // then.
    preparePackedPrograms();
}

// Switches every effect of switchEffects off. The fringing centre and radii get their defaults
// here, so that the flag later has only the strength to set.
void KarvexRenderInternal::resetEffects() {
    KvRenderState& state = render.state;
    state.fringing_radius_inner = kFringingRadiusInner;
    state.fringing = 0;
    state.fringing_center[0] = 0.5f;
    state.fringing_center[1] = 0.5f;
    state.fringing_radius = kFringingRadius;
    state.glitchEnabled = false;
    state.bloomThreshold = 0;
    state.zorbelEnabled = false;
}

// Turns the requested effects on and none off, so it relies on resetEffects having run. Without an
// effect renderer the state is still set and only the renderer calls are left out.
void KarvexRenderInternal::switchEffects(unsigned int flags) {
    if (flags == 0) {
        return;
    }
    KvRenderState& state = render.state;
    OrvaneRenderer* effect = render.effectRenderer.get();
    if (effect) {
        effect->makeOnTheFlyResource();
    }
    // Sprites bring glitch and fringing with them, so this bit is tested before those two. With
    // the sprite flag alone, glitch is enabled and fringing becomes 0.16, while the bloom
    // threshold stays 0.
    if (flags & KARVEX_EFFECT_SPRITES) {
        flags |= KARVEX_EFFECT_GLITCH | KARVEX_EFFECT_FRINGING;
        state.zorbelEnabled = true;
        // A one-time request: the next renderSprites with sprites enabled restarts the timeline
        // and clears it.
        state.zorbelTimelineReset = true;
        if (effect) {
            effect->setZorbelSeed(nullptr);
        }
    }
    if (flags & KARVEX_EFFECT_BLOOM) {
        state.bloomThreshold = kBloomThreshold;
    }
    if (flags & KARVEX_EFFECT_GLITCH) {
        state.glitchEnabled = true;
        if (effect) {
            effect->reloadGlitchData(&state);
        }
    }
    if (flags & KARVEX_EFFECT_FRINGING) {
        state.fringing = kFringing;
        if (effect) {
            effect->setGlitchSeed(0);
        }
    }
}

// Returns the look to neutral: no overlay, grain or vignette, the table at full intensity and no
// rotation. It leaves the textures and lut_size alone, so the last table uploaded remains in
// effect.
void KarvexRenderInternal::resetFilter() {
    KvRenderState& state = render.state;
    state.overlay_amount = 0;
    state.grain_amount = 0;
    state.lookup_intensity = 1;
    state.globalScreenRotation = 0;
    setVignette(state, 0, 0.5f, 0.5f, 0, 0, 1);
}

// Checks the name first, so that the joined path is opened only for a plain file name. When it
// returns false, nothing has been uploaded and the reason is in the log.
bool KarvexRenderInternal::readTable(const char* id, const std::string& path, LutFile& table) {
    if (!LutFile::isFileName(id)) {
        KLOGE("initFilterByStrID(): \"%s\" is not a file name in the table directory; the table "
              "is unchanged",
              id);
        return false;
    }
    // A table is uploaded n*n texels wide: an edge beyond the context's texture limit (129 on a
    // limit of 16384, 65 on 4096) is refused like an unreadable file, before its bytes are read.
    const LutFile::Outcome outcome = render.staticLUTPath.empty()
                                         ? LutFile::Outcome::kMissing
                                         : table.read(path, largestTexture);
    if (outcome == LutFile::Outcome::kMissing) {
        karvex::logFailure(KARVEX_LOG_DEBUG, "Unknown filter \"%s\"", id);
        return false;
    }
    if (outcome == LutFile::Outcome::kUnreadable) {
        KLOGE("Cannot read lut file : \"%s\"", path.c_str());
        return false;
    }
    return true;
}

// Expects the state as resetFilter left it, since a preset that is not chosen is not cleared here.
// For "p4_1.cube.rgb.bin" it sets a vignette of -0.45 and grain of 0.35.
void KarvexRenderInternal::applyPresets(const char* id) {
    KvRenderState& state = render.state;
    const unsigned int presets = presetsOf(id);
    if (presets & kPresetVignette) {
        setVignette(state, kPresetVignetteAmount, kPresetVignetteFeather, 0.5f, 0, 0, 1);
    }
    if (presets & kPresetGrain) {
        // The cast only fits the parameter type shared with initGrain; the image is read for the
        // upload and never written.
        initGrain_internal(const_cast<unsigned char*>(FilterImages::filmGrain()), 0,
                           kPresetGrainAmount, 0, kPresetGrainHighlights, 0);
    }
    if (presets & kPresetOverlay) {
        // The compiled-in image has its own size, whatever a debug overlay set before.
        state.overlayWidth = static_cast<float>(FilterImages::kOverlayWidth);
        state.overlayHeight = static_cast<float>(FilterImages::kOverlayHeight);
        initOverlay_internal(FilterImages::overlay(), 0);
    }
}

void KarvexRenderInternal::initFilterByStrIDWithVignette(const char* id, float amount,
                                                         float feather, float highlights,
                                                         float exposure, float roundness,
                                                         float size, unsigned int flags) {
    logThreads("initFilterByStrIDWithVignette()");
    // One hold on the context for the selection and the vignette's programs: a refused call
    // changes neither.
    const ContextScope scope(render, "initFilterByStrIDWithVignette()");
    if (scope.refused()) {
        return;
    }
    // The selection resets the vignette and may apply a preset one, so the caller's values have to
    // follow it to win. The programs are then prepared again, because the state has changed since
    // the selection prepared them.
    initFilterByStrID(id, flags);
    setVignette(render.state, amount, feather, highlights, exposure, roundness, size);
    preparePackedPrograms();
}

// Call it with the ContextScope still held and after the last change to the state, which the
// texture road's preparation reads.
void KarvexRenderInternal::preparePackedPrograms() {
    if (needCombineShaders()) {
        return;
    }
    if (render.packedPrograms) {
        render.packedPrograms->prepare();
    }
    // The texture road, once in use, has the one draw of the look ready as well.
    if (render.textureRoad) {
        render.textureRoad->prepare(render.state);
    }
}

void KarvexRenderInternal::initFilter(unsigned char* data, int n) {
    const ContextScope scope(render, "initFilter()");
    if (!scope.refused()) {
        initFilter_internal(data, n);
    }
}

// The caller holds the context. `data` is n slices of n x n RGBA texels laid side by side, n * n *
// n * 4 bytes: 143748 for an edge of 33.
void KarvexRenderInternal::initFilter_internal(unsigned char* data, int n) {
    if (!data || n < 0 || !render.isInitialized) {
        KLOGE("initFilter(): no table data or no GL resources; the table is unchanged");
        return;
    }
    // Both checks come before the first write to the state, so lut_size keeps matching the texture
    // when a table is turned down.
    if (!LutFile::fitsTexture(n, largestTexture)) {
        KLOGE("initFilter(): a table of edge %d is wider than the largest texture (%d); the table "
              "is unchanged",
              n, largestTexture);
        return;
    }
    KvRenderState& state = render.state;
    // Width and height hold the table's edge, not the size of the texture, which is n * n texels
    // wide.
    state.lut_texture.width = n;
    state.lut_texture.height = n;
    state.lut_size = static_cast<float>(n);
    glBindTexture(GL_TEXTURE_2D, state.lut_texture.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n * n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void KarvexRenderInternal::initGrain(unsigned char* data, int rotation, float amount, float size,
                                     float highlights, float roughness) {
    {
        // The inner block ends the scope, giving the thread its previous context back, before the
        // pause is logged.
        const ContextScope scope(render, "initGrain()");
        if (scope.refused()) {
            return;
        }
        if (render.ownsContext) {
            KLOGD("egl resume");
        }
        initGrain_internal(data, rotation, amount, size, highlights, roughness);
        preparePackedPrograms();
    }
    if (render.ownsContext) {
        KLOGD("egl pause");
    }
}

// The image must have the size of the built-in film grain in RGBA, as no size is passed in. The
// rotation is shared with the overlay and the sprite pass, so the last loader called decides it.
void KarvexRenderInternal::initGrain_internal(unsigned char* data, int rotation, float amount,
                                              float size, float highlights, float roughness) {
    logTid("initGrain");
    KLOGD("karvexRender->initGrain: -- %d ", rotation);
    if (!data || !render.isInitialized) {
        KLOGE("initGrain(): no grain image or no GL resources; the grain is unchanged");
        return;
    }
    KvRenderState& state = render.state;
    state.globalScreenRotation = rotation;
    state.grainTextureSize[0] = FilterImages::kFilmGrainWidth;
    state.grainTextureSize[1] = FilterImages::kFilmGrainHeight;
    state.grain_roughness = roughness;
    state.grain_highlights = highlights;
    state.grain_amount = amount;
    state.grain_size = size;
    glBindTexture(GL_TEXTURE_2D, state.grainTexture.id);
    // This filter samples between mipmap levels, so the texture is complete only with every level
    // down to 1 x 1, which uploadGrainLevels supplies.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const int width = static_cast<int>(state.grainTextureSize[0]);
    const int height = static_cast<int>(state.grainTextureSize[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    // Has to run while the grain texture is still bound, as it uploads to the current binding.
    uploadGrainLevels(data, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (render.packedPrograms) {
        render.packedPrograms->grainImageChanged();
    }
}

void KarvexRenderInternal::initOverlay(const unsigned char* data, int rotation) {
    {
        const ContextScope scope(render, "initOverlay()");
        if (scope.refused()) {
            return;
        }
        if (render.ownsContext) {
            KLOGD("egl resume");
        }
        initOverlay_internal(data, rotation);
        preparePackedPrograms();
    }
    if (render.ownsContext) {
        KLOGD("egl pause");
    }
}

// The size is taken from the state, so overlayWidth and overlayHeight must be set first, and
// `data` must hold width * height * 4 bytes. A successful call also shows the overlay at full
// amount.
void KarvexRenderInternal::initOverlay_internal(const unsigned char* data, int rotation) {
    logTid("initOverlay");
    KLOGD("karvexRender->initOverlay: -- %d ", rotation);
    if (!data || !render.isInitialized) {
        KLOGE("initOverlay(): no overlay image or no GL resources; the overlay is unchanged");
        return;
    }
    KvRenderState& state = render.state;
    state.overlay_amount = 1;
    state.globalScreenRotation = rotation;
    glBindTexture(GL_TEXTURE_2D, state.overlayTexture.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<int>(state.overlayWidth),
                 static_cast<int>(state.overlayHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void KarvexRenderInternal::debug_setRgbaOverlay(int width, int height, const unsigned char* rgba) {
    if (!rgba || width < 1 || height < 1) {
        KLOGE("debug_setRgbaOverlay(): no image or an empty size; the overlay is unchanged");
        return;
    }
    // The size goes in before the upload, which reads it from the state. Passing the current
    // rotation back keeps initOverlay from changing it.
    render.state.overlayWidth = static_cast<float>(width);
    render.state.overlayHeight = static_cast<float>(height);
    initOverlay(rgba, render.state.globalScreenRotation);
}
