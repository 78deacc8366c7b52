// Frames that carry their presentation time, through the public interface: the glitch blocks
// and the sprites show what a seed string for that moment shows, byte for byte.
#include "KarvexRender.h"

#include "TempFolder.h"
#include "YuvReference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr long long kNoTime = -1;
constexpr long long kMicrosecondsPerMillisecond = 1000;

int countOf(int seed) {
    return (seed >> 16) & 0xF;
}

std::string seedString(long long position, int glitchSeed) {
    return "{\"s\":" + std::to_string(position) + ",\"g\":" + std::to_string(glitchSeed) + "}";
}

// A table folder with the identity table of edge 2 and a photo frame in NV21.
class FrameTimeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        ASSERT_TRUE(tables->valid());
        std::vector<uint8_t> table;
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < 2; ++g) {
                for (int r = 0; r < 2; ++r) {
                    table.insert(table.end(),
                                 {static_cast<uint8_t>(255 * r), static_cast<uint8_t>(255 * g),
                                  static_cast<uint8_t>(255 * b), 255});
                }
            }
        }
        tables->write("identity.bin", table);
        const RgbPicture photo = loadSample("chelsea.png");
        ASSERT_GT(photo.width, 0) << "the sample photo cannot be read";
        frame = makeFrame(cropPicture(photo, kWidth, kHeight), kWidth, kHeight, NV21, 0);
    }
    static void TearDownTestSuite() { tables.reset(); }

    // An engine on its own context with the filter selected.
    static std::unique_ptr<KarvexRender> engineWith(unsigned flags) {
        auto engine = std::make_unique<KarvexRender>();
        engine->init(true);
        engine->setStaticLUTPath(tables->path().c_str());
        engine->setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
        engine->initFilterByStrID("identity.bin", flags);
        if (flags & KARVEX_EFFECT_SPRITES) {
            engine->loadZorbelResource();
        }
        return engine;
    }
    static std::vector<uint8_t> filtered(KarvexRender& engine) {
        std::vector<uint8_t> bytes = frame;
        engine.applyFilter(bytes.data(), NV21);
        EXPECT_TRUE(engine.lastCallSucceeded()) << engine.lastError();
        return bytes;
    }
    static std::string zorbelSeed(const KarvexRender& engine) {
        char seed[64] = {};
        EXPECT_TRUE(engine.getZorbelSeed(seed, sizeof seed));
        return seed;
    }

    inline static std::unique_ptr<TempFolder> tables;
    inline static std::vector<uint8_t> frame;
};

// A glitch filter at a frame time shows the configuration of the time's 100 ms period, the
// time rounded to the nearest millisecond, as the glitch seed it reports would.
TEST_F(FrameTimeTest, GlitchBlocksShowTheSeedOfTheTimesPeriod) {
    const struct {
        long long timeUs;
        long long period;
    } cases[] = {{0, 0}, {99499, 0}, {99500, 1}, {100000, 1}, {350000, 3}, {1234567, 12}};
    std::unique_ptr<KarvexRender> timed = engineWith(KARVEX_EFFECT_GLITCH);
    std::unique_ptr<KarvexRender> seeded = engineWith(KARVEX_EFFECT_GLITCH);
    std::vector<int> seeds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeUs);
        timed->setFrameTime(c.timeUs);
        const std::vector<uint8_t> shown = filtered(*timed);
        const int seed = timed->getGlitchSeed();
        EXPECT_EQ(countOf(seed), c.period % 4 == 3 ? 10 : 1);
        seeded->setGlitchSeed(seed);
        EXPECT_EQ(filtered(*seeded), shown);
        // The time holds for the frames that follow.
        EXPECT_EQ(filtered(*timed), shown);
        seeds.push_back(seed);
    }
    EXPECT_EQ(seeds[1], seeds[0]);
    EXPECT_EQ(seeds[3], seeds[2]);
    EXPECT_NE(seeds[2], seeds[0]);
    EXPECT_NE(seeds[4], seeds[2]);

    // A fresh engine, with the time given even before init, shows the same.
    KarvexRender early;
    early.setFrameTime(350000);
    early.init(true);
    early.setStaticLUTPath(tables->path().c_str());
    early.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    early.initFilterByStrID("identity.bin", KARVEX_EFFECT_GLITCH);
    EXPECT_EQ(early.getGlitchSeed(), seeds[4]);
    seeded->setGlitchSeed(seeds[4]);
    EXPECT_EQ(filtered(early), filtered(*seeded));
}

// The sprite filter at a frame time stands at the time's nearest millisecond (never 0) and
// shows the glitch blocks of its period: the bytes of the seed string it reports.
TEST_F(FrameTimeTest, SpritesStandAtTheTimesMillisecondAsItsSeedStringWould) {
    const struct {
        long long timeUs;
        long long position;
    } cases[] = {{0, 1}, {600000, 600}, {1999600, 2000}, {2350000, 2350}};
    std::unique_ptr<KarvexRender> timed = engineWith(KARVEX_EFFECT_SPRITES);
    std::unique_ptr<KarvexRender> seeded = engineWith(KARVEX_EFFECT_SPRITES);
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeUs);
        timed->setFrameTime(c.timeUs);
        const std::vector<uint8_t> shown = filtered(*timed);
        const int glitchSeed = timed->getGlitchSeed();
        const std::string expected = seedString(c.position, glitchSeed);
        EXPECT_EQ(zorbelSeed(*timed), expected);
        seeded->setZorbelSeed(expected.c_str());
        EXPECT_EQ(filtered(*seeded), shown);
        frames.push_back(shown);
    }
    // Different moments show different sprites.
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_NE(frames[2], frames[3]);

    // A new selection keeps the time.
    timed->initFilterByStrID("identity.bin", KARVEX_EFFECT_SPRITES);
    EXPECT_EQ(filtered(*timed), frames[3]);
}

// A seed string or a glitch seed wins over the frame time; without it the time rules again,
// and a negative time gives the timeline back to the clock.
TEST_F(FrameTimeTest, ImposedSeedsWinAndANegativeTimeReturnsToTheClock) {
    const std::string imposed = "{\"s\":2000,\"g\":682803}";
    std::unique_ptr<KarvexRender> timed = engineWith(KARVEX_EFFECT_SPRITES);
    std::unique_ptr<KarvexRender> seeded = engineWith(KARVEX_EFFECT_SPRITES);
    seeded->setZorbelSeed(imposed.c_str());
    const std::vector<uint8_t> imposedFrame = filtered(*seeded);

    timed->setFrameTime(600000);
    const std::vector<uint8_t> atTime = filtered(*timed);
    ASSERT_NE(atTime, imposedFrame);
    timed->setZorbelSeed(imposed.c_str());
    EXPECT_EQ(filtered(*timed), imposedFrame);
    EXPECT_EQ(zorbelSeed(*timed), imposed);
    timed->setZorbelSeed(nullptr);
    EXPECT_EQ(filtered(*timed), atTime);

    // A glitch seed over the time's sprites.
    timed->setGlitchSeed(682803);
    seeded->setZorbelSeed(seedString(600, 682803).c_str());
    EXPECT_EQ(filtered(*timed), filtered(*seeded));
    timed->setGlitchSeed(0);
    EXPECT_EQ(filtered(*timed), atTime);

    // An hour into the stream, then no time: the clock since the selection's first frame,
    // seconds at most here, takes the timeline over.
    const long long hourUs = 3600LL * 1000 * kMicrosecondsPerMillisecond;
    timed->setFrameTime(hourUs);
    filtered(*timed);
    EXPECT_EQ(zorbelSeed(*timed).rfind("{\"s\":3600000,", 0), 0u) << zorbelSeed(*timed);
    timed->setFrameTime(kNoTime);
    filtered(*timed);
    const std::string live = zorbelSeed(*timed);
    EXPECT_EQ(live.find("\"s\":3600000,"), std::string::npos) << live;
    EXPECT_LT(std::stoll(live.substr(5)), hourUs / kMicrosecondsPerMillisecond) << live;
}

} // namespace
