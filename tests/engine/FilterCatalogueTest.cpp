#include "engine/KarvexRenderInternal.h"

#include "../gl/GLTestSupport.h"
#include "LogRecorder.h"
#include "TestContext.h"
#include "engine/FilterImages.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using karvex::test::LogRecorder;

namespace {

class FilterCatalogueTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/karvex-catalogue-XXXXXX";
        directory = mkdtemp(pattern);
        write("sixteen.bin", 16 * 1024);
        write("thirtythree.bin", 4 * 33 * 33 * 33);
        write("cube33plus.bin", 4 * 33 * 33 * 33 + 17);
        write("almost.bin", 4 * 4095);
        write("tiny.bin", 3);
        write("empty.bin", 0);
        for (const char* id : {"p4_1.cube.rgb.bin", "p4_1b.cube.rgb.bin", "p4_1c.cube.rgb.bin",
                               "p4_3.cube.rgb.bin", "p4_9.cube.rgb.bin"}) {
            write(id, 16 * 1024);
        }
    }
    static void TearDownTestSuite() {
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        std::remove(directory.c_str());
    }
    static void write(const char* name, size_t bytes) {
        const std::string path = directory + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::vector<unsigned char> content(bytes, 200);
        if (!content.empty()) {
            std::fwrite(content.data(), 1, content.size(), file);
        }
        std::fclose(file);
        files.push_back(path);
    }

    void SetUp() override {
        engine.init(true);
        engine.setStaticLUTPath(directory.c_str());
    }
    const KvRenderState& state() const { return engine.internals().state; }
    static int largestTexture() {
        karvex::test::TestContext context;
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        return largest;
    }

    static std::string directory;
    static std::vector<std::string> files;
    KarvexRenderInternal engine;
};

std::string FilterCatalogueTest::directory;
std::vector<std::string> FilterCatalogueTest::files;

TEST_F(FilterCatalogueTest, EdgeLengthFollowsTheFileSize) {
    const struct {
        const char* id;
        unsigned edge;
    } cases[] = {{"sixteen.bin", 16},
                 {"thirtythree.bin", 33},
                 {"cube33plus.bin", 33},
                 {"almost.bin", 15},
                 {"tiny.bin", 0}};
    for (const auto& c : cases) {
        engine.initFilterByStrID(c.id, 0);
        EXPECT_EQ(state().lut_texture.width, c.edge) << c.id;
        EXPECT_EQ(state().lut_texture.height, c.edge) << c.id;
        EXPECT_FLOAT_EQ(state().lut_size, static_cast<float>(c.edge)) << c.id;
    }
}

TEST_F(FilterCatalogueTest, TableDirectoryEndsInOneSlash) {
    KarvexRenderInternal other;
    for (const std::string& path : {directory, directory + "/"}) {
        other.setStaticLUTPath(path.c_str());
        EXPECT_EQ(other.internals().staticLUTPath, directory + "/");
    }
    other.setStaticLUTPath("");
    EXPECT_EQ(other.internals().staticLUTPath, "/");
}

TEST_F(FilterCatalogueTest, PresetsByExactIdentifier) {
    const struct {
        const char* id;
        bool vignette, grain, overlay;
    } cases[] = {
        {"p4_1.cube.rgb.bin", true, true, false},   {"p4_1b.cube.rgb.bin", false, true, false},
        {"p4_1c.cube.rgb.bin", true, false, false}, {"p4_3.cube.rgb.bin", false, false, true},
        {"p4_9.cube.rgb.bin", false, false, false}, {"sixteen.bin", false, false, false}};
    for (const auto& c : cases) {
        engine.initFilterByStrID(c.id, 0);
        EXPECT_FLOAT_EQ(state().vignette_amount, c.vignette ? -0.45f : 0.0f) << c.id;
        EXPECT_FLOAT_EQ(state().vignette_feather, c.vignette ? 1.0f : 0.5f) << c.id;
        EXPECT_FLOAT_EQ(state().grain_amount, c.grain ? 0.35f : 0.0f) << c.id;
        EXPECT_FLOAT_EQ(state().overlay_amount, c.overlay ? 1.0f : 0.0f) << c.id;
        if (c.grain) {
            EXPECT_FLOAT_EQ(state().grain_highlights, 0.78f);
            EXPECT_FLOAT_EQ(state().grainTextureSize[0], 1024.0f);
        }
        EXPECT_EQ(state().globalScreenRotation, 0);
        EXPECT_FLOAT_EQ(state().lookup_intensity, 1.0f);
        EXPECT_EQ(state().lut_texture.width, 16u);
    }
    // The vignette form replaces the preset: amount 0 switches it off again.
    engine.initFilterByStrIDWithVignette("p4_1c.cube.rgb.bin", 0, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0);
    EXPECT_FLOAT_EQ(state().vignette_amount, 0.0f);
    EXPECT_FLOAT_EQ(state().vignette_size, 0.6f);
    EXPECT_FALSE(engine.needCombineShaders());
}

TEST_F(FilterCatalogueTest, SelectionResetsOrientationAndIntensity) {
    engine.setOrientation(DEVICE_ORIENTATION_3);
    engine.setIntensity(0.2f);
    engine.initFilterByStrID("sixteen.bin", 0);
    EXPECT_EQ(state().globalScreenRotation, 0);
    EXPECT_FLOAT_EQ(state().lookup_intensity, 1.0f);
}

TEST_F(FilterCatalogueTest, UnknownOrUnreadableKeepsThePreviousTable) {
    engine.initFilterByStrID("thirtythree.bin", 0);
    LogRecorder::clear();
    engine.initFilterByStrID("nothing-here.bin", 2);
    EXPECT_TRUE(LogRecorder::contains("Unknown filter \"nothing-here.bin\"", ANDROID_LOG_DEBUG));
    EXPECT_EQ(state().lut_texture.width, 33u);
    EXPECT_TRUE(state().glitchEnabled) << "the flags of the selection still apply";

    LogRecorder::clear();
    engine.initFilterByStrID("empty.bin", 0);
    EXPECT_TRUE(LogRecorder::contains("Cannot read lut file : \"" + directory + "/empty.bin\"",
                                      ANDROID_LOG_ERROR));
    EXPECT_EQ(state().lut_texture.width, 33u);
    EXPECT_FALSE(state().glitchEnabled);

    KarvexRenderInternal noDirectory;
    noDirectory.init(true);
    LogRecorder::clear();
    noDirectory.initFilterByStrID("sixteen.bin", 0);
    EXPECT_TRUE(LogRecorder::contains("Unknown filter \"sixteen.bin\""));
}

// Opening a FIFO for reading waits for a writer. Should the engine wait, the watchdog opens
// the writing end whenever a reader waits, after a while, and closes it again, so the engine
// reads an empty stream and the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string path) : path(std::move(path)), thread([this] { watch(); }) {}
    ~FifoWatchdog() { finish(); }
    // True when the engine had to be released.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        if (thread.joinable()) {
            thread.join();
        }
        return released;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, std::chrono::seconds(10), [this] { return done; })) {
            return;
        }
        while (!done) {
            // Without a reader the open fails at once instead of waiting for one.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                released = true;
                ::close(writer);
            }
            wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return done; });
        }
    }

    std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool released = false;
    std::thread thread;
};

TEST_F(FilterCatalogueTest, OnlyRegularFilesThatFitATextureAreTables) {
    // The table texture is n*n texels wide: the smallest edge beyond the context's limit.
    const int wide = static_cast<int>(std::sqrt(static_cast<double>(largestTexture()))) + 1;
    write("wide.bin", static_cast<size_t>(4) * wide * wide * wide);
    const std::string folder = directory + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = directory + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    files.insert(files.end(), {folder, fifo});

    engine.initFilterByStrID("thirtythree.bin", 0);
    for (const char* id : {"", ".", "folder", "wide.bin", "fifo"}) {
        LogRecorder::clear();
        FifoWatchdog watchdog(fifo);
        engine.initFilterByStrID(id, 0);
        EXPECT_FALSE(watchdog.finish()) << "opening \"" << id << "\" waited for a writer";
        EXPECT_TRUE(LogRecorder::contains("Cannot read lut file : \"" + directory + "/" + id + "\"",
                                          ANDROID_LOG_ERROR))
            << id;
        EXPECT_EQ(state().lut_texture.width, 33u) << id;
        EXPECT_FLOAT_EQ(state().lut_size, 33.0f) << id;
        EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u) << id;
    }
    engine.initFilterByStrID("sixteen.bin", 0);
    EXPECT_EQ(state().lut_texture.width, 16u);

    // A table handed over directly is refused the same way.
    std::vector<unsigned char> table(static_cast<size_t>(4) * wide * wide * wide, 7);
    LogRecorder::clear();
    engine.initFilter(table.data(), wide);
    EXPECT_EQ(state().lut_texture.width, 16u);
    EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
}

TEST_F(FilterCatalogueTest, OverlayPresetUploadsTheImageAtItsOwnSize) {
    karvex::test::TestContext context;
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal guest;
    guest.init(false);
    guest.setStaticLUTPath(directory.c_str());
    const unsigned char* image = FilterImages::overlay();
    ASSERT_NE(image, nullptr);
    // Smaller than the compiled-in image (a wrong picture before) and larger (a read past it).
    for (const int edge : {500, 2000}) {
        std::vector<unsigned char> debugOverlay(static_cast<size_t>(edge) * edge * 4, 255);
        guest.debug_setRgbaOverlay(edge, edge, debugOverlay.data());
        LogRecorder::clear();
        guest.initFilterByStrID("p4_3.cube.rgb.bin", 0);
        EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u) << edge;
        const KvRenderState& preset = guest.internals().state;
        EXPECT_FLOAT_EQ(preset.overlayWidth, 1000.0f) << edge;
        EXPECT_FLOAT_EQ(preset.overlayHeight, 1000.0f) << edge;
        const Texture overlay{FilterImages::kOverlayWidth, FilterImages::kOverlayHeight,
                              preset.overlayTexture.id};
        const std::vector<unsigned char> texels = karvex::test::readTexture(overlay);
        EXPECT_EQ(std::memcmp(texels.data(), image, FilterImages::kOverlayBytes), 0) << edge;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << edge;
    }
}

TEST_F(FilterCatalogueTest, FlagsSwitchTheEffectFeatures) {
    const struct {
        unsigned flags;
        float bloom;
        bool glitch;
        float fringing;
        bool zorbel;
    } cases[] = {{0, 0, false, 0, false},   {1, 0.9f, false, 0, false},
                 {2, 0, true, 0, false},    {4, 0, false, 0.16f, false},
                 {8, 0, true, 0.16f, true}, {15, 0.9f, true, 0.16f, true},
                 {16, 0, false, 0, false}};
    for (const auto& c : cases) {
        engine.initFilterByStrID("sixteen.bin", c.flags);
        EXPECT_FLOAT_EQ(state().bloomThreshold, c.bloom) << c.flags;
        EXPECT_EQ(state().glitchEnabled, c.glitch) << c.flags;
        EXPECT_FLOAT_EQ(state().fringing, c.fringing) << c.flags;
        EXPECT_EQ(state().zorbelEnabled, c.zorbel) << c.flags;
        EXPECT_FLOAT_EQ(state().fringing_radius, 0.8f);
        EXPECT_FLOAT_EQ(state().fringing_radius_inner, 0.4f);
        EXPECT_EQ(engine.needCombineShaders(), c.bloom > 0 || c.glitch || c.fringing > 0);
        if (c.zorbel) {
            EXPECT_TRUE(state().zorbelTimelineReset);
        }
    }
    // The vignette form always selects without flags.
    engine.initFilterByStrIDWithVignette("sixteen.bin", -0.3f, 0.5f, 0.5f, 0, 0, 1, 0);
    EXPECT_FALSE(engine.needCombineShaders());
}

TEST(KvRenderStateTest, DefaultsAndFieldPositions) {
    const KvRenderState state;
    EXPECT_FLOAT_EQ(state.crop[2], 1.0f);
    EXPECT_FLOAT_EQ(state.grainTextureSize[0], 1024.0f);
    EXPECT_FLOAT_EQ(state.overlayWidth, 1000.0f);
    EXPECT_FLOAT_EQ(state.rotationMatrix[0], 1.0f);
    EXPECT_FLOAT_EQ(state.rotationMatrix[1], 0.0f);
    EXPECT_FALSE(state.glitchEnabled || state.zorbelEnabled);
    EXPECT_EQ(fieldAddress(state, kFieldCrop), state.crop);
    EXPECT_EQ(fieldAddress(state, kFieldGrainTexture), &state.grainTexture);
    EXPECT_EQ(fieldAddress(state, kFieldNeedCrop), &state.needCrop);
    EXPECT_EQ(fieldAddress(state, kFieldZorbelTimelineReset), &state.zorbelTimelineReset);
    EXPECT_EQ(fieldAddress(state, 0), nullptr);
    EXPECT_EQ(fieldAddress(state, 43), nullptr);
}

} // namespace
