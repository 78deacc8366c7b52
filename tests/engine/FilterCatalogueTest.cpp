/*
 * Checks what selecting a filter by name does to the engine: which table file is loaded or
 * refused, which state fields are rewritten, which textures are uploaded and what a frame then
 * looks like. The fixture writes the table files once into a temporary directory that its tests
 * share, so a file or folder made by one test is still there for the next and needs a name of its
 * own. Tests usually load a known table, clear the recorded log, select, and then read the live
 * state and the log. Those that work on GL textures themselves first make a TestContext and run a
 * second engine, set up with init(false), in it.
 */
#include "engine/KarvexRenderInternal.h"

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "PackedReference.h"
#include "TempFolder.h"
#include "TestContext.h"
#include "Tolerance.h"
#include "YuvReference.h"
#include "engine/FilterImages.h"

#include "KarvexRender.h"
#include <GLES3/gl3.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace karvex::test;

namespace {

// Edge of the look table. It differs from the 33 of the table loaded before each selection case,
// so a selection that kept the old table is noticed.
constexpr int kLutEdge = 16;

// A grain image of the compiled-in size with one value in each channel, so that its lookups,
// mipmapped and wrapped as they are, read those values wherever they fall.
std::vector<uint8_t> evenGrain() {
    // Four different values, so that reading the wrong channel gives a different result.
    const uint8_t texel[4] = {200, 90, 150, 60};
    std::vector<uint8_t> grain(FilterImages::kFilmGrainBytes);
    for (size_t i = 0; i < grain.size(); ++i) {
        grain[i] = texel[i % 4];
    }
    return grain;
}

// The static members live for the whole suite, while googletest builds a new fixture object, and
// with it a new engine, for each test. State therefore never carries over between tests, but the
// contents of the table directory do.
class FilterCatalogueTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        directory = tables->path();
        // A table of edge n takes 4 * n * n * n bytes: 16 * 1024 is exactly edge 16, and 33 needs
        // 143748. The 17 bytes added to cube33plus.bin are far from enough for edge 34, and
        // almost.bin is one texel short of the 4096 that edge 16 needs.
        write("sixteen.bin", 16 * 1024);
        write("thirtythree.bin", 4 * 33 * 33 * 33);
        write("cube33plus.bin", 4 * 33 * 33 * 33 + 17);
        write("almost.bin", 4 * 4095);
        write("tiny.bin", 3);
        write("empty.bin", 0);
        // The files used for whole frames hold the real look instead of the even filler, so the
        // reference can be computed from the same texels that the engine reads from disk.
        for (const char* id : {"look.bin", "p4_1.cube.rgb.bin", "p4_1b.cube.rgb.bin",
                               "p4_1c.cube.rgb.bin", "p4_3.cube.rgb.bin", "p4_9.cube.rgb.bin"}) {
            write(id, look);
        }
    }
    static void TearDownTestSuite() { tables.reset(); }
    static void write(const char* name, size_t bytes) {
        // Only the length matters for these files, so one value fills them.
        write(name, std::vector<uint8_t>(bytes, 200));
    }
    static void write(const char* name, const std::vector<uint8_t>& content) {
        tables->write(name, content);
    }

    void SetUp() override {
        engine.init(true);
        engine.setStaticLUTPath(directory.c_str());
    }
    // A reference to the live state, not a snapshot: each use sees what the latest engine call
    // left.
    const KvRenderState& state() const { return engine.internals().state; }

    static int largestTexture() {
        // The context is needed only for the query and goes out of scope on return, before the
        // caller goes on with the fixture's engine.
        karvex::test::TestContext context;
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        return largest;
    }

    // The table texture is n*n texels wide: the largest edge within the context's limit.
    static int fittingEdge() {
        // The cast cuts the root down to a whole edge. A limit of 16384 gives 128, whose square is
        // exactly the limit; 8192 gives 90, since 90 * 90 = 8100 fits and 91 * 91 = 8281 does not.
        return static_cast<int>(std::sqrt(static_cast<double>(largestTexture())));
    }

    inline static std::unique_ptr<TempFolder> tables;
    static std::string directory;
    // Kept in memory besides being written to the files, because the frame reference samples these
    // bytes directly.
    inline static const std::vector<uint8_t> look = makeLook(kLutEdge);
    KarvexRenderInternal engine;
};

std::string FilterCatalogueTest::directory;

TEST_F(FilterCatalogueTest, EdgeLengthFollowsTheFileSize) {
    const struct {
        const char* id;
        unsigned edge;
    } cases[] = {{"sixteen.bin", 16},
                 {"thirtythree.bin", 33},
                 {"cube33plus.bin", 33},
                 {"almost.bin", 15},
                 {"tiny.bin", 0}};
    // One engine runs through the cases in order. The last one shows that a file with less than
    // one texel still replaces the table: the edge becomes 0 and does not stay at the 15 of the
    // case before, unlike an empty file, which is refused.
    for (const auto& c : cases) {
        engine.initFilterByStrID(c.id, 0);
        // The texture record holds the edge of the cube in both fields, not the size in texels,
        // which for edge 33 would be 1089 wide.
        EXPECT_EQ(state().lut_texture.width, c.edge) << c.id;
        EXPECT_EQ(state().lut_texture.height, c.edge) << c.id;
        EXPECT_FLOAT_EQ(state().lut_size, static_cast<float>(c.edge)) << c.id;
    }
}

TEST_F(FilterCatalogueTest, TableDirectoryEndsInOneSlash) {
    // This engine is never initialised: the directory can be set before init().
    KarvexRenderInternal other;
    for (const std::string& path : {directory, directory + "/"}) {
        other.setStaticLUTPath(path.c_str());
        EXPECT_EQ(other.internals().staticLUTPath, directory + "/");
    }
    other.setStaticLUTPath("");
    EXPECT_EQ(other.internals().staticLUTPath, "/");
}

// Every field a selection writes without flags, as it leaves them after a state in which all
// of them (the fringing ones aside, which no operation but a selection writes) held other
// values.
struct SelectionCase {
    const char* id;
    float vignette[6]; // amount, feather, highlights, exposure, roundness, size
    float grain[4];    // amount, size, highlights, roughness
    float overlay;
};

// The grain fields besides the amount that the state held before the selection.
constexpr float kEarlierGrainSize = 0.6f;
constexpr float kEarlierGrainHighlights = 0.1f;
constexpr float kEarlierGrainRoughness = 0.7f;

// The first preset sets vignette and grain, the second grain alone, the third vignette alone, and
// p4_3 the overlay. A selection without a vignette puts its six fields back to 0, 0.5, 0.5, 0, 0,
// 1. A selection without grain clears only the amount, so the other three grain fields must still
// hold the earlier values.
const SelectionCase kSelections[] = {
    {"p4_1.cube.rgb.bin", {-0.45f, 1, 0.5f, 0, 0, 1}, {0.35f, 0, 0.78f, 0}, 0},
    {"p4_1b.cube.rgb.bin", {0, 0.5f, 0.5f, 0, 0, 1}, {0.35f, 0, 0.78f, 0}, 0},
    {"p4_1c.cube.rgb.bin",
     {-0.45f, 1, 0.5f, 0, 0, 1},
     {0, kEarlierGrainSize, kEarlierGrainHighlights, kEarlierGrainRoughness},
     0},
    {"p4_3.cube.rgb.bin",
     {0, 0.5f, 0.5f, 0, 0, 1},
     {0, kEarlierGrainSize, kEarlierGrainHighlights, kEarlierGrainRoughness},
     1},
    // The preset prefix without a catalogue entry, and a plain table: the table alone.
    {"p4_9.cube.rgb.bin",
     {0, 0.5f, 0.5f, 0, 0, 1},
     {0, kEarlierGrainSize, kEarlierGrainHighlights, kEarlierGrainRoughness},
     0},
    {"look.bin",
     {0, 0.5f, 0.5f, 0, 0, 1},
     {0, kEarlierGrainSize, kEarlierGrainHighlights, kEarlierGrainRoughness},
     0},
};

// Compares the whole state with one case by EXPECT, so a single run reports each field that is
// off. The case gives the vignette, grain and overlay values; the rest of the expectations are the
// same for every selection made without flags.
void expectSelected(const KvRenderState& state, const SelectionCase& c) {
    const float vignette[6] = {state.vignette_amount,     state.vignette_feather,
                               state.vignette_highlights, state.vignette_exposure,
                               state.vignette_roundness,  state.vignette_size};
    const float grain[4] = {state.grain_amount, state.grain_size, state.grain_highlights,
                            state.grain_roughness};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(vignette[i], c.vignette[i]) << "vignette field " << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(grain[i], c.grain[i]) << "grain field " << i;
    }
    // Expected in each case, also where the grain amount is 0.
    EXPECT_FLOAT_EQ(state.grainTextureSize[0], 1024.0f);
    EXPECT_FLOAT_EQ(state.grainTextureSize[1], 1024.0f);
    EXPECT_FLOAT_EQ(state.overlay_amount, c.overlay);
    EXPECT_EQ(state.globalScreenRotation, 0);
    EXPECT_FLOAT_EQ(state.lookup_intensity, 1.0f);
    EXPECT_EQ(state.lut_texture.width, static_cast<unsigned>(kLutEdge));
    EXPECT_EQ(state.lut_texture.height, static_cast<unsigned>(kLutEdge));
    EXPECT_FLOAT_EQ(state.lut_size, static_cast<float>(kLutEdge));
    // The selection before this one had effect flags set, so these fields held other values and
    // must be switched off. The radii are the exception: they are 0.8 and 0.4 with or without
    // fringing.
    EXPECT_FLOAT_EQ(state.fringing, 0.0f);
    EXPECT_FLOAT_EQ(state.fringing_center[0], 0.5f);
    EXPECT_FLOAT_EQ(state.fringing_center[1], 0.5f);
    EXPECT_FLOAT_EQ(state.fringing_radius, 0.8f);
    EXPECT_FLOAT_EQ(state.fringing_radius_inner, 0.4f);
    EXPECT_FLOAT_EQ(state.bloomThreshold, 0.0f);
    EXPECT_FALSE(state.glitchEnabled);
    EXPECT_FALSE(state.zorbelEnabled);
}

// Each selection's fields, and its frame on the packed road against the reference run with
// those fields. The grain texture is replaced by an even image after the selection, since the
// compiled-in noise, minified through its mipmaps, has no simple reference.
TEST_F(FilterCatalogueTest, SelectionsSetEveryFieldAndFramesShowThem) {
    // The vignette form replaces the preset: amount 0 switches it off again.
    engine.initFilterByStrIDWithVignette("p4_1c.cube.rgb.bin", 0, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0);
    EXPECT_FLOAT_EQ(state().vignette_amount, 0.0f);
    EXPECT_FLOAT_EQ(state().vignette_size, 0.6f);
    EXPECT_FALSE(engine.needCombineShaders());

    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0) << "the sample photo cannot be read";
    const int width = 320, height = 240;
    // The sample is cropped to a small frame, which keeps the reference run over each byte short.
    // The same input serves all the cases.
    const std::vector<uint8_t> input =
        makeFrame(cropPicture(photo, width, height), width, height, NV21, 0);
    std::vector<uint8_t> grain = evenGrain();

    TestContext context;
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal caller;
    // This engine works in the context made above, so the test can reach its textures with plain
    // GL calls.
    caller.init(false);
    caller.setStaticLUTPath(directory.c_str());
    // The stride equals the width, so the rows have no padding and the reference needs only width
    // and height.
    caller.setYUVsize(width, height, width, height, NV21);
    for (const SelectionCase& c : kSelections) {
        SCOPED_TRACE(c.id);
        // Fill the state with values that differ from what the next selection must leave: another
        // table, a vignette, all four effect flags (15 = 1 + 2 + 4 + 8), grain, overlay, rotation
        // and intensity. Without this a field that the selection forgets to write could still pass
        // by holding its default. It is repeated for each case, so no case depends on the one
        // before.
        caller.initFilterByStrIDWithVignette("thirtythree.bin", -0.8f, 0.2f, 0.9f, 0.3f, 0.4f, 0.7f,
                                             15);
        caller.initGrain(grain.data(), 2, 0.9f, kEarlierGrainSize, kEarlierGrainHighlights,
                         kEarlierGrainRoughness);
        caller.initOverlay(FilterImages::overlay(), 1);
        caller.setOrientation(DEVICE_ORIENTATION_3);
        caller.setIntensity(0.3f);

        caller.initFilterByStrID(c.id, 0);
        // A reference into the engine, so it also shows what applyFilter() stores later on.
        const KvRenderState& selected = caller.internals().state;
        expectSelected(selected, c);
        // The comparison below is made for the packed road, so a selection that asks for the
        // combine shaders ends the test here.
        ASSERT_FALSE(caller.needCombineShaders());

        // Only the presets with grain sample the texture, so the others need no replacement. The
        // upload writes into the storage the preset made, which is why the even image has the size
        // of the compiled-in one.
        if (selected.grain_amount != 0) {
            glBindTexture(GL_TEXTURE_2D, selected.grainTexture.id);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FilterImages::kFilmGrainWidth,
                            FilterImages::kFilmGrainHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                            grain.data());
            // The upload changes level 0 alone. Without new mipmaps the smaller levels would still
            // hold the noise, and a minified lookup would read it.
            glGenerateMipmap(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        // applyFilter() writes its result over the frame it is given, so each case works on its
        // own copy and the input stays intact for the reference and the failure message.
        std::vector<uint8_t> frame = input;
        caller.applyFilter(frame.data(), NV21);

        // The frame's geometry as the engine stores it, and the fields of the table.
        ASSERT_EQ(caller.internals().stride, width);
        // Copied after the frame has run, so the geometry is included. The fields under test are
        // then overwritten from the case, which keeps a wrong value in the engine from also
        // steering the reference and hiding itself.
        KvRenderState expected = selected;
        expected.vignette_amount = c.vignette[0];
        expected.vignette_feather = c.vignette[1];
        expected.vignette_highlights = c.vignette[2];
        expected.vignette_exposure = c.vignette[3];
        expected.vignette_roundness = c.vignette[4];
        expected.vignette_size = c.vignette[5];
        expected.grain_amount = c.grain[0];
        expected.grain_size = c.grain[1];
        expected.grain_highlights = c.grain[2];
        expected.grain_roughness = c.grain[3];
        expected.grainTextureSize[0] = expected.grainTextureSize[1] = 1024;
        expected.overlay_amount = c.overlay;
        expected.globalScreenRotation = 0;
        expected.lookup_intensity = 1;
        expected.lut_size = kLutEdge;
        // The table is laid out as a strip kLutEdge * kLutEdge texels wide and kLutEdge high, here
        // 256 x 16. The grain entry is the even image that replaced the preset's noise.
        const PackedTextures textures{
            {look.data(), kLutEdge * kLutEdge, kLutEdge},
            {{grain.data(), FilterImages::kFilmGrainWidth, FilterImages::kFilmGrainHeight}},
            {FilterImages::overlay(), FilterImages::kOverlayWidth, FilterImages::kOverlayHeight}};
        // The reference gives a lowest and a highest value for each byte instead of a single one,
        // and the engine may miss that range by at most the pass tolerance.
        const PackedBounds want = packedReference(input, width, height, NV21, expected, textures);
        for (size_t i = 0; i < frame.size(); ++i) {
            // ASSERT ends the test at the first bad byte. An NV21 frame of this size has 320 * 240
            // * 3 / 2 = 115200 bytes, and a wrong shader could otherwise report nearly all of
            // them.
            ASSERT_LE(want.distance(i, frame[i]), kPassTolerance)
                << "byte " << i << " input " << int(input[i]) << " got " << int(frame[i])
                << " want " << int(want.lo[i]) << " .. " << int(want.hi[i]);
        }
    }
}

// Rotation and intensity do not survive a selection, so a caller that wants its own values has to
// set them after selecting.
TEST_F(FilterCatalogueTest, SelectionResetsOrientationAndIntensity) {
    engine.setOrientation(DEVICE_ORIENTATION_3);
    engine.setIntensity(0.2f);
    engine.initFilterByStrID("sixteen.bin", 0);
    EXPECT_EQ(state().globalScreenRotation, 0);
    EXPECT_FLOAT_EQ(state().lookup_intensity, 1.0f);
}

// The two failures are told apart by the log: a name with no file behind it is a debug line, while
// a file that exists but gives no table is an error. In both cases the flags are applied even
// though the table is not, so the first turns the glitch on and the second turns it off again.
TEST_F(FilterCatalogueTest, UnknownOrUnreadableKeepsThePreviousTable) {
    engine.initFilterByStrID("thirtythree.bin", 0);
    LogRecorder::clear();
    engine.initFilterByStrID("nothing-here.bin", KARVEX_EFFECT_GLITCH);
    EXPECT_TRUE(LogRecorder::contains("Unknown filter \"nothing-here.bin\"", KARVEX_LOG_DEBUG));
    EXPECT_EQ(state().lut_texture.width, 33u);
    EXPECT_TRUE(state().glitchEnabled) << "the flags of the selection still apply";

    LogRecorder::clear();
    engine.initFilterByStrID("empty.bin", 0);
    EXPECT_TRUE(LogRecorder::contains("Cannot read lut file : \"" + directory + "/empty.bin\"",
                                      KARVEX_LOG_ERROR));
    EXPECT_EQ(state().lut_texture.width, 33u);
    EXPECT_FALSE(state().glitchEnabled);

    // No directory is ever set here, so even a name that exists in the fixture's directory is
    // unknown.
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
    // The lambda captures only this, so watch() uses the member path and not the parameter that
    // has been moved from.
    explicit FifoWatchdog(std::string path) : path(std::move(path)), thread([this] { watch(); }) {}
    ~FifoWatchdog() { finish(); }
    // True when the engine had to be released.
    bool finish() {
        {
            // Set under the lock, so the change cannot fall between the thread's test of done and
            // its wait, where the notification would be lost.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        if (thread.joinable()) {
            thread.join();
        }
        // Read without the lock, which is enough because the join has ended the only thread that
        // writes it.
        return released;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for() returns the value of done. True means the selection came back in time, and
        // the thread ends without touching the FIFO.
        if (wake.wait_for(lock, std::chrono::seconds(10), [this] { return done; })) {
            return;
        }
        // Retried every 10 ms until finish() is called, since the reader may arrive late or open
        // the FIFO more than once. The lock is held during the open, which does not block, and
        // given up during each wait.
        while (!done) {
            // Without a reader the open fails at once instead of waiting for one.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                // The open succeeds only while a reader has the FIFO open, so reaching this line
                // means the engine was waiting or reading.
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
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses all the members above.
    std::thread thread;
};

TEST_F(FilterCatalogueTest, OnlyRegularFilesThatFitATextureAreTables) {
    // One more than the widest edge that fits. With a limit of 16384 this is 129, and 129 * 129 =
    // 16641 texels are too wide.
    const int wide = fittingEdge() + 1;
    write("wide.bin", static_cast<size_t>(4) * wide * wide * wide);
    const std::string folder = directory + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = directory + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The table that each refusal below has to leave in place.
    engine.initFilterByStrID("thirtythree.bin", 0);
    for (const char* id : {"", "folder", "wide.bin", "fifo"}) {
        LogRecorder::clear();
        // A new watchdog for each name, so its ten seconds start with this selection and its
        // result belongs to this name alone.
        FifoWatchdog watchdog(fifo);
        engine.initFilterByStrID(id, 0);
        EXPECT_FALSE(watchdog.finish()) << "opening \"" << id << "\" waited for a writer";
        EXPECT_TRUE(LogRecorder::contains("Cannot read lut file : \"" + directory + "/" + id + "\"",
                                          KARVEX_LOG_ERROR))
            << id;
        EXPECT_EQ(state().lut_texture.width, 33u) << id;
        EXPECT_FLOAT_EQ(state().lut_size, 33.0f) << id;
        // A texture that is too large must be refused before the upload; leaving it to GL would
        // show up here as an error.
        EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u) << id;
    }
    // The engine still loads a table after the refusals. The edge of 16 also gives the next
    // refusal a different table to keep.
    engine.initFilterByStrID("sixteen.bin", 0);
    EXPECT_EQ(state().lut_texture.width, 16u);

    // A table handed over directly is refused the same way.
    std::vector<unsigned char> table(static_cast<size_t>(4) * wide * wide * wide, 7);
    LogRecorder::clear();
    engine.initFilter(table.data(), wide);
    EXPECT_EQ(state().lut_texture.width, 16u);
    EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);

    // The widest table that fits is a table: n*n equal to the limit where the limit is a
    // square (16384 on llvmpipe).
    const int fits = fittingEdge();
    // With a limit of 16384 this is edge 128 and 4 * 128 * 128 * 128 = 8388608 bytes.
    write("fits.bin", static_cast<size_t>(4) * fits * fits * fits);
    LogRecorder::clear();
    engine.initFilterByStrID("fits.bin", 0);
    EXPECT_EQ(state().lut_texture.width, static_cast<unsigned>(fits));
    EXPECT_EQ(LogRecorder::countPrefix("Cannot read lut file"), 0u);
    EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
}

// A name that leaves the table directory, or names a directory, is refused before anything is
// opened, with one error line: the previous table stays, even where the name leads to a table.
TEST_F(FilterCatalogueTest, IdentifiersAreFileNamesInTheTableDirectory) {
    // A sibling of the table directory that holds a real table. Both the relative and the absolute
    // name lead to it, so a refusal cannot be put down to a missing file.
    const std::string outside = directory + "-outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    const std::string outsideTable = outside + "/outside.bin";
    FILE* file = std::fopen(outsideTable.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(look.data(), 1, look.size(), file);
    std::fclose(file);
    // The last path component alone, for building a name that starts with "../". This needs a
    // directory path without a slash at its end.
    const std::string outsideName = outside.substr(outside.rfind('/') + 1);

    engine.initFilterByStrID("thirtythree.bin", 0);
    const std::string names[] = {"../" + outsideName + "/outside.bin",
                                 outsideTable,
                                 "./sixteen.bin",
                                 ".",
                                 "..",
                                 "sub/../sixteen.bin"};
    for (const std::string& id : names) {
        SCOPED_TRACE(id);
        LogRecorder::clear();
        engine.initFilterByStrID(id.c_str(), KARVEX_EFFECT_GLITCH);
        EXPECT_EQ(LogRecorder::count("initFilterByStrID(): \"" + id +
                                         "\" is not a file name in the table directory; the "
                                         "table is unchanged",
                                     KARVEX_LOG_ERROR),
                  1u);
        // The message was counted by its exact text above. This counts lines of error priority or
        // higher whatever they say, so a second complaint, such as one from a failed open, is
        // found too.
        size_t errors = 0;
        for (const LogLine& line : LogRecorder::lines()) {
            errors += line.priority >= KARVEX_LOG_ERROR ? 1 : 0;
        }
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(state().lut_texture.width, 33u);
        EXPECT_TRUE(state().glitchEnabled) << "the flags of the selection still apply";
    }
    // The same table by its own name in the directory loads.
    engine.initFilterByStrID("sixteen.bin", 0);
    EXPECT_EQ(state().lut_texture.width, 16u);

    // The public class reports the same refusal through its last error, with the text that goes to
    // the log.
    KarvexRender render;
    render.init(true);
    render.setStaticLUTPath(directory.c_str());
    render.initFilterByStrID("..", 0);
    EXPECT_FALSE(render.lastCallSucceeded());
    EXPECT_STREQ(render.lastError(), "initFilterByStrID(): \"..\" is not a file name in the "
                                     "table directory; the table is unchanged");
    // This folder is beside the table directory, not inside it, so the test takes it down itself.
    // The file goes first, since rmdir() accepts only an empty directory.
    std::remove(outsideTable.c_str());
    rmdir(outside.c_str());
}

// Counts the entries of /proc/self/fd. These include "." and ".." and the descriptor that
// opendir() itself holds, so the result is three too high; that is the same in each call and drops
// out when two counts are compared. 0 means the directory could not be read.
size_t openDescriptors() {
    size_t count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return 0;
    }
    while (readdir(folder)) {
        ++count;
    }
    closedir(folder);
    return count;
}

// Every selection closes what it opened, whether it loads the table or refuses it.
TEST_F(FilterCatalogueTest, SelectionsLeaveNoDescriptorOpen) {
    const std::string folder = directory + "/closed-folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = directory + "/closed-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Tables that load stand next to names that fail at different points: an empty file, a missing
    // one, a folder, a FIFO and a name that is refused before any open.
    const char* const ids[] = {"sixteen.bin",       "thirtythree.bin", "empty.bin",   "tiny.bin",
                               "nothing-here",      "closed-folder",   "closed-fifo", "../x",
                               "p4_1.cube.rgb.bin", "cube33plus.bin"};
    // The first round lets the driver open what it keeps open (its shader cache).
    for (const char* id : ids) {
        engine.initFilterByStrID(id, 0);
    }
    const size_t before = openDescriptors();
    ASSERT_GT(before, 0u);
    // Five rounds enlarge a leak: one descriptor left open by a single name would raise the count
    // by five.
    for (int round = 0; round < 5; ++round) {
        for (const char* id : ids) {
            engine.initFilterByStrID(id, 0);
        }
    }
    EXPECT_EQ(openDescriptors(), before);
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
        // Leaves an overlay of another size in the state. The preset has to replace the stored
        // size along with the picture: its image is 4000000 bytes, while an edge of 2000 would ask
        // for 16000000.
        guest.debug_setRgbaOverlay(edge, edge, debugOverlay.data());
        LogRecorder::clear();
        guest.initFilterByStrID("p4_3.cube.rgb.bin", 0);
        EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u) << edge;
        const KvRenderState& preset = guest.internals().state;
        EXPECT_FLOAT_EQ(preset.overlayWidth, 1000.0f) << edge;
        EXPECT_FLOAT_EQ(preset.overlayHeight, 1000.0f) << edge;
        // Built from the true size of the image and the engine's texture id, so the read-back does
        // not depend on the size the engine recorded.
        const Texture overlay{FilterImages::kOverlayWidth, FilterImages::kOverlayHeight,
                              preset.overlayTexture.id};
        const std::vector<unsigned char> texels = karvex::test::readTexture(overlay);
        EXPECT_EQ(std::memcmp(texels.data(), image, FilterImages::kOverlayBytes), 0) << edge;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << edge;
    }
}

// Below the grain image come its mipmap levels down to one texel, each texel the rounded mean
// of the 2 x 2 texels above it: the packed road reads between levels, and glGenerateMipmap
// would leave their filter to the implementation.
TEST_F(FilterCatalogueTest, GrainPresetMakesBoxFilteredLevels) {
    karvex::test::TestContext context;
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal guest;
    guest.init(false);
    guest.setStaticLUTPath(directory.c_str());
    guest.initFilterByStrID("p4_1b.cube.rgb.bin", 0);
    const unsigned char* image = FilterImages::filmGrain();
    ASSERT_NE(image, nullptr);
    // Starts as level 0 and always holds the expected level just above the one being checked.
    std::vector<unsigned char> above(image, image + FilterImages::kFilmGrainBytes);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    int level = 0;
    // Halves from 512 down to 1, which makes ten levels below the 1024 image. One edge serves both
    // axes because the image is square.
    for (int edge = FilterImages::kFilmGrainWidth / 2; edge >= 1; edge /= 2) {
        ++level;
        std::vector<unsigned char> want(static_cast<size_t>(edge) * edge * 4);
        for (int y = 0; y < edge; ++y) {
            for (int x = 0; x < edge; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // One of the four source texels in the level above, whose rows are 2 * edge
                    // texels long.
                    auto at = [&](int dx, int dy) {
                        return above[((static_cast<size_t>(2 * y + dy) * 2 * edge) + 2 * x + dx) *
                                         4 +
                                     c];
                    };
                    // Adding 2 before dividing by 4 rounds to nearest, with halves going up: a sum
                    // of 42 gives 44 / 4 = 11, and 41 gives 43 / 4 = 10. The sum is formed in int,
                    // so four values of 255 do not overflow.
                    want[(static_cast<size_t>(y) * edge + x) * 4 + c] = static_cast<unsigned char>(
                        (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
            }
        }
        // OpenGL ES has no call that reads a texture level directly, so each level is attached to
        // a framebuffer and read from there.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               guest.internals().state.grainTexture.id, level);
        std::vector<unsigned char> got(want.size());
        glReadPixels(0, 0, edge, edge, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(got, want) << "level " << level;
        // The next level is derived from the expected one, not from the one read back, so a fault
        // in one level does not spoil the expectations for those below it. It also means that the
        // rounding builds up from level to level.
        above.swap(want);
    }
    EXPECT_EQ(level, 10);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Bit 1 sets bloom, 2 the glitch and 4 the fringing. Bit 8 sets zorbel and brings glitch and
// fringing with it but not bloom, and 16 sets nothing. Since 16 follows 15 on the same engine, it
// also shows that a selection switches off what the last one had on.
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
        // Zorbel is missing from this condition because bit 8 also turns on the glitch, which
        // already asks for the combine shaders.
        EXPECT_EQ(engine.needCombineShaders(), c.bloom > 0 || c.glitch || c.fringing > 0);
        if (c.zorbel) {
            EXPECT_TRUE(state().zorbelTimelineReset);
        }
    }
    // The vignette form always selects without flags.
    engine.initFilterByStrIDWithVignette("sixteen.bin", -0.3f, 0.5f, 0.5f, 0, 0, 1, 0);
    EXPECT_FALSE(engine.needCombineShaders());
}

} // namespace
