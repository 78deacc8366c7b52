#pragma once

#include "effects/RandomMaker.h"
#include "state/KvRenderState.h"
#include "yuv/YuvIORenderer.h"

// The glitch effect of the effect road: blocks of the frame copied from slightly displaced
// positions. The blocks come from compiled-in tables of 16 frames of 16 rectangles and 16
// frames of 16 displacements; a configuration names a rectangle frame and the first rectangle
// used in it, a displacement frame and its first pair, and the number of blocks. The glitch
// seed packs exactly these five numbers:
//   bits 0-3 rectFrame, 4-7 rectStart, 8-11 offsetFrame, 12-15 offsetStart,
//   16-19 block count (1 to 15), 20-30 kept as given.
// Without a seed a new configuration is drawn at random every third frame, and every fourth
// configuration has 10 blocks instead of 1; with a seed the configuration it names is shown on
// every frame. Frames that carry a presentation time and no seed show the configuration of
// their 100 ms period of that time, as though its seed had been given.
class GlitchRenderer : public YuvIORenderer {
public:
    // Answers true on every (period + 1)-th tick.
    class CycleCounter {
    public:
        explicit CycleCounter(unsigned period);
        bool tick();

    private:
        unsigned count = 0;
        unsigned period;
    };

    GlitchRenderer();
    // Registers YUV_TO_RGB and RGB_TO_YUV through the base, then GLITCH.
    void makeOnTheFlyResource() override;
    ~GlitchRenderer() override;
    // The frame-size caches of the base; the tables, seed and configuration stay.
    void clearCache() override;

    // The glitch pass of the chain; does nothing unless state->glitchEnabled.
    void applyGlitch(KvRenderState const* state);
    // Loads the tables of the selected filter (glitch or zorbel set) for the frame shape last
    // seen.
    void reloadGlitchData(KvRenderState const* state);

    // A positive seed with a non-zero block count shows its configuration on every frame; any
    // other value returns to random mode, starting from the configuration last shown.
    void setGlitchSeed(int seed);
    // The seed given, or the seed of the frame time, or in random mode the seed of the
    // configuration shown, which setGlitchSeed accepts and which reproduces it.
    int getGlitchSeed() const;

    // The presentation time of the frames that follow, in microseconds; negative: none, the
    // random course again. A seed given with setGlitchSeed wins over it.
    virtual void setFrameTime(long long presentationTimeUs);
    // The seed that frames at this time show: one configuration for each 100 ms period of the
    // time, unrelated to its neighbours', every fourth with 10 blocks, the others with 1.
    static int seedAtTime(long long presentationTimeUs);

protected:
    void _fillStaticParameters(bool landscape, KvRenderState const* state);
    void _loadGlitchParameters(const float (*rects)[64], const float (*offsets)[32]);
    int _getGlitchCount() const;
    // The seed shown instead of the random course: the given one, else the frame time's; 0
    // for none.
    int _shownSeed() const;
    // Takes the four table positions of a seed.
    void _showConfiguration(int seed);

    float forbiddenZone[4] = {0.3f, 0.7f, 0.7f, 0.3f}; // left, top, right, bottom
    int glitchCount = 1;
    float rects[16][64] = {};
    float offsets[16][32] = {};
    int rectStart = 0;
    int rectFrame = 0;
    int offsetStart = 0;
    int offsetFrame = 0;
    int glitchSeed = 0; // caller-given seed; 0 means random mode
    long long frameTimeUs = -1;
    int frameTimeSeed = 0; // the seed of frameTimeUs; 0 without a frame time
    int frameCounter = 0;
    bool isLandscape = false;
    RandomMaker randomMaker;
    CycleCounter cycleCounter;
};
