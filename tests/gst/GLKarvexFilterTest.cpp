// glkarvexfilter in GL pipelines on an OpenGL ES 3 context of GStreamer's GL library (in Xvfb):
// its frames are the texture road's own for the same input frames, drawn here through the
// public interface; a table-only look agrees with karvexfilter on the same frames; properties
// change mid-stream; errors come as karvexfilter gives them.
#include "GLPipelineSupport.h"
#include "TempFolder.h"

#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace karvex::gst::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 4;

std::string rawCaps(int width = kWidth, int height = kHeight) {
    return "video/x-raw,format=RGBA,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=30/1";
}

std::string glElement(const std::string& filter, const std::string& effects) {
    return "glkarvexfilter lut-dir=" KARVEX_LUT_DIR " filter=" + filter + " effects=" + effects;
}

// The sample photo, scaled, as kFrames equal RGBA frames.
std::string photoSource() {
    return "filesrc location=" KARVEX_SAMPLES_DIR "/coffee.png ! pngdec ! videoconvert ! "
           "videoscale ! " +
           rawCaps() + ",framerate=0/1 ! imagefreeze num-buffers=" + std::to_string(kFrames) +
           " ! " + rawCaps();
}

struct SourceCase {
    const char* name;
    // The frames before the tee named t: system memory, or GL memory with `gl`.
    std::string source;
    bool gl;
    const char* filter;
    const char* effects;
    unsigned int flags;
};

const SourceCase kSources[] = {
    {"GlTestSrcTableVignetteGrain",
     "gltestsrc pattern=mandelbrot num-buffers=4 ! video/x-raw(memory:GLMemory)," +
         rawCaps().substr(std::string("video/x-raw,").size()),
     true, "p4_1.cube.rgb.bin", "0", 0},
    {"VideoTestSrcBloomFringing", "videotestsrc pattern=pinwheel num-buffers=4 ! " + rawCaps(),
     false, "warm.cube.rgb.bin", "bloom+fringing", KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING},
    {"PhotoGlitch", photoSource(), false, "warm.cube.rgb.bin", "glitch", KARVEX_EFFECT_GLITCH},
    {"PhotoSprites", photoSource(), false, "p4_1.cube.rgb.bin", "sprites", KARVEX_EFFECT_SPRITES},
};

class SourceTest : public testing::TestWithParam<SourceCase> {};

// The input frames go to one file through a tee, the element's to another: frame by frame the
// element's output is the texture road's own for that input at the buffer's running time.
TEST_P(SourceTest, FramesAreTheTextureRoadsOwn) {
    const SourceCase& c = GetParam();
    karvex::test::TempFolder folder;
    const std::string download = c.gl ? "gldownload ! " : "";
    const std::string upload = c.gl ? "" : "glupload ! ";
    const PipelineRun run =
        runPipeline(c.source + " ! tee name=t t. ! queue ! " + download +
                    "filesink location=" + folder.file("in.rgba") + " t. ! queue ! " + upload +
                    glElement(c.filter, c.effects) +
                    " ! gldownload ! filesink location=" + folder.file("out.rgba"));
    ASSERT_TRUE(run.ended) << run.error;
    EXPECT_TRUE(run.warnings.empty()) << run.warnings.front();

    const std::vector<uint8_t> in = fileBytes(folder.file("in.rgba"));
    const std::vector<uint8_t> out = fileBytes(folder.file("out.rgba"));
    ASSERT_EQ(in.size(), static_cast<size_t>(kFrames) * kWidth * kHeight * 4);
    ASSERT_EQ(out.size(), in.size());
    TextureReference reference;
    reference.select(c.filter, c.flags);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> input = frameOf(in, kWidth, kHeight, i);
        const std::vector<uint8_t> expected =
            reference.filter(input, kWidth, kHeight, i * kGLFrameDuration / GST_USECOND);
        const std::vector<uint8_t> actual = frameOf(out, kWidth, kHeight, i);
        EXPECT_EQ(largestDifference(actual, expected), 0) << "frame " << i;
        EXPECT_GT(largestDifference(actual, input), 8) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceTest, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceCase>& info) {
                             return std::string(info.param.name);
                         });

// Differences of two RGBA frames over the colour channels, in code values.
struct Differences {
    int largest;
    int percentile99;
    double mean;
};

Differences differencesOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<int> each;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 != 3) {
            each.push_back(std::abs(a[i] - b[i]));
        }
    }
    EXPECT_EQ(a.size(), b.size());
    if (each.empty()) {
        return {255, 255, 255.0};
    }
    std::sort(each.begin(), each.end());
    return {each.back(), each[each.size() * 99 / 100],
            std::accumulate(each.begin(), each.end(), 0.0) / each.size()};
}

struct TableCase {
    const char* filter;
    int largest;      // tolerance of every sample
    int percentile99; // tolerance of all but the 1 % of samples at colour edges
};

// The same I420 frames of the photo through karvexfilter, and converted to RGBA (by
// videoconvert, with the caps' matrix and range) through glkarvexfilter. The two roads differ
// by the conversions of the YUV road: I420 to RGB in the engine rather than in videoconvert (a
// code value or two of rounding and matrix precision in each channel), the table's output back
// to 4:2:0, and that to RGBA again. The monochrome table leaves no chroma, so only rounding
// remains on every sample; the warm table keeps colour, whose 4:2:0 re-sampling shifts the
// colour edges by up to the table's own change of the chroma there: all but 1 % of the
// samples stay within the rounding tolerance.
const TableCase kTables[] = {
    {"mono.cube.rgb.bin", 6, 4},
    {"warm.cube.rgb.bin", 40, 6},
};

TEST(GLKarvexFilterTest, ATableOnlyLookIsWithinToleranceOfKarvexfilter) {
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.filter);
        karvex::test::TempFolder folder;
        const std::string look = std::string(" lut-dir=") + KARVEX_LUT_DIR + " filter=" + c.filter;
        const PipelineRun run = runPipeline(
            "filesrc location=" KARVEX_SAMPLES_DIR "/coffee.png ! pngdec ! videoconvert ! "
            "videoscale ! video/x-raw,format=I420,width=320,height=240,framerate=0/1 ! "
            "imagefreeze num-buffers=2 ! tee name=t t. ! queue ! karvexfilter" +
            look + " ! videoconvert ! video/x-raw,format=RGBA ! filesink location=" +
            folder.file("yuv.rgba") +
            " t. ! queue ! videoconvert ! video/x-raw,format=RGBA ! tee name=u u. ! queue ! "
            "filesink location=" +
            folder.file("in.rgba") + " u. ! queue ! glupload ! glkarvexfilter" + look +
            " ! gldownload ! filesink location=" + folder.file("gl.rgba"));
        ASSERT_TRUE(run.ended) << run.error;
        const std::vector<uint8_t> yuv = fileBytes(folder.file("yuv.rgba"));
        const std::vector<uint8_t> gl = fileBytes(folder.file("gl.rgba"));
        ASSERT_EQ(gl.size(), 2u * kWidth * kHeight * 4);
        const Differences roads = differencesOf(gl, yuv);
        EXPECT_LE(roads.largest, c.largest);
        EXPECT_LE(roads.percentile99, c.percentile99);
        EXPECT_LE(roads.mean, 2.0);
        // The look itself changes the picture far beyond that.
        EXPECT_GT(differencesOf(gl, fileBytes(folder.file("in.rgba"))).mean, 5.0);
    }
}

// The same sprite pipeline twice, through glcolorconvert: the sprites follow the buffers'
// running time, so both files hold the same bytes.
TEST(GLKarvexFilterTest, ASpritePipelineGivesTheSameFileTwice) {
    karvex::test::TempFolder folder;
    std::vector<uint8_t> files[2];
    for (int run = 0; run < 2; ++run) {
        const std::string path = folder.file("sprites-" + std::to_string(run) + ".rgba");
        const PipelineRun result = runPipeline(
            "videotestsrc num-buffers=30 ! video/x-raw,format=I420,width=320,height=180,"
            "framerate=30/1 ! glupload ! glcolorconvert ! " +
            glElement("p4_1.cube.rgb.bin", "sprites") +
            " ! gldownload ! filesink location=" + path);
        ASSERT_TRUE(result.ended) << result.error;
        files[run] = fileBytes(path);
    }
    EXPECT_EQ(files[0].size(), 30u * 320 * 180 * 4);
    EXPECT_TRUE(files[0] == files[1]);
}

// A harness around glupload ! glkarvexfilter ! gldownload, frame by frame.
class GLHarness {
public:
    explicit GLHarness(const std::string& element)
        : harness(gst_harness_new_parse(("glupload ! " + element + " ! gldownload").c_str())),
          filter(gst_harness_find_element(harness, "glkarvexfilter")), bus(gst_bus_new()) {
        gst_element_set_bus(harness->element, bus);
        gst_harness_set_src_caps_str(harness, rawCaps().c_str());
    }
    ~GLHarness() {
        gst_object_unref(filter);
        gst_harness_teardown(harness);
        gst_object_unref(bus);
    }
    GLHarness(const GLHarness&) = delete;
    GLHarness& operator=(const GLHarness&) = delete;

    std::vector<uint8_t> push(const std::vector<uint8_t>& frame, int index) {
        GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
        GST_BUFFER_PTS(buffer) = index * kGLFrameDuration;
        GST_BUFFER_DURATION(buffer) = kGLFrameDuration;
        GstBuffer* out = gst_harness_push_and_pull(harness, buffer);
        EXPECT_NE(out, nullptr);
        if (!out) {
            return {};
        }
        std::vector<uint8_t> bytes(gst_buffer_get_size(out));
        gst_buffer_extract(out, 0, bytes.data(), bytes.size());
        gst_buffer_unref(out);
        return bytes;
    }
    // The text of the next warning on the bus, or the empty text.
    std::string nextWarning() {
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
        if (!message) {
            return std::string();
        }
        GError* error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(message);
        return text;
    }

    GstHarness* harness;
    GstElement* filter;

private:
    GstBus* bus;
};

// A textured frame: gradients with a checker, different in each channel.
std::vector<uint8_t> texturedFrame() {
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (kWidth - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (kHeight - 1));
            p[2] = static_cast<uint8_t>((x / 8 + y / 8) % 2 * 120 + 60);
            p[3] = 255;
        }
    }
    return frame;
}

long long timeOf(int index) {
    return index * kGLFrameDuration / GST_USECOND;
}

// From pass-through to a look, then another look, another intensity, and back to
// pass-through, each set between two frames: every change shows on the next frame.
TEST(GLKarvexFilterTest, PropertyChangesTakeEffectOnTheNextFrame) {
    const std::vector<uint8_t> frame = texturedFrame();
    GLHarness harness("glkarvexfilter lut-dir=" KARVEX_LUT_DIR);
    TextureReference reference;
    EXPECT_TRUE(harness.push(frame, 0) == frame);

    g_object_set(harness.filter, "filter", "p4_1.cube.rgb.bin", nullptr);
    reference.select("p4_1.cube.rgb.bin", 0);
    EXPECT_EQ(largestDifference(harness.push(frame, 1),
                                reference.filter(frame, kWidth, kHeight, timeOf(1))),
              0);

    g_object_set(harness.filter, "filter", "warm.cube.rgb.bin", "effects", KARVEX_EFFECT_BLOOM,
                 nullptr);
    reference.select("warm.cube.rgb.bin", KARVEX_EFFECT_BLOOM);
    EXPECT_EQ(largestDifference(harness.push(frame, 2),
                                reference.filter(frame, kWidth, kHeight, timeOf(2))),
              0);

    g_object_set(harness.filter, "intensity", 0.25f, nullptr);
    reference.setIntensity(0.25f);
    EXPECT_EQ(largestDifference(harness.push(frame, 3),
                                reference.filter(frame, kWidth, kHeight, timeOf(3))),
              0);

    g_object_set(harness.filter, "filter", "", nullptr);
    EXPECT_TRUE(harness.push(frame, 4) == frame);
    EXPECT_EQ(harness.nextWarning(), "");
}

// A table that cannot be loaded after a property change: the frames pass unchanged, with one
// warning for the run of them, and the next good selection draws again.
TEST(GLKarvexFilterTest, RefusedFramesPassUnchangedWithOneWarning) {
    const std::vector<uint8_t> frame = texturedFrame();
    GLHarness harness("glkarvexfilter lut-dir=" KARVEX_LUT_DIR " filter=warm.cube.rgb.bin");
    const std::vector<uint8_t> warm = harness.push(frame, 0);
    EXPECT_GT(largestDifference(warm, frame), 8);

    g_object_set(harness.filter, "filter", "missing.cube.rgb.bin", nullptr);
    EXPECT_TRUE(harness.push(frame, 1) == frame);
    EXPECT_NE(harness.nextWarning().find("could not load filter \"missing.cube.rgb.bin\""),
              std::string::npos);
    EXPECT_TRUE(harness.push(frame, 2) == frame);
    EXPECT_EQ(harness.nextWarning(), "");

    g_object_set(harness.filter, "filter", "warm.cube.rgb.bin", nullptr);
    EXPECT_TRUE(harness.push(frame, 3) == warm);
    EXPECT_EQ(harness.nextWarning(), "");
}

struct StartErrorCase {
    const char* name;
    std::string properties;
    const char* message;
};

const StartErrorCase kStartErrors[] = {
    {"MissingFilter", "lut-dir=" KARVEX_LUT_DIR " filter=missing.cube.rgb.bin",
     "holds no filter \"missing.cube.rgb.bin\""},
    {"MissingFolder", "lut-dir=" KARVEX_LUT_DIR "/none filter=warm.cube.rgb.bin", "does not exist"},
    {"FolderIsAFile", "lut-dir=" KARVEX_LUT_DIR "/warm.cube.rgb.bin filter=warm.cube.rgb.bin",
     "is not a directory"},
    {"NameLeavesTheFolder", "lut-dir=" KARVEX_LUT_DIR " filter=../luts/warm.cube.rgb.bin",
     "is not the name of a file in the table directory"},
};

class StartErrorTest : public testing::TestWithParam<StartErrorCase> {};

TEST_P(StartErrorTest, StopsThePipelineWithAClearError) {
    const StartErrorCase& c = GetParam();
    const PipelineRun run = runPipeline("videotestsrc num-buffers=3 ! glupload ! glkarvexfilter " +
                                        c.properties + " ! gldownload ! fakesink");
    EXPECT_FALSE(run.ended);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
}

INSTANTIATE_TEST_SUITE_P(StartErrors, StartErrorTest, testing::ValuesIn(kStartErrors),
                         [](const testing::TestParamInfo<StartErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// A desktop OpenGL context (GST_GL_API=opengl) would give garbage: negotiation fails with an
// error that says how to ask for OpenGL ES.
TEST(GLKarvexFilterTest, ADesktopGLContextIsRefusedWithHowToAskForGLES) {
    const std::string api = g_getenv("GST_GL_API") ? g_getenv("GST_GL_API") : "";
    g_setenv("GST_GL_API", "opengl", TRUE);
    const PipelineRun run =
        runPipeline("videotestsrc num-buffers=3 ! glupload ! " +
                    glElement("warm.cube.rgb.bin", "0") + " ! gldownload ! fakesink");
    g_setenv("GST_GL_API", api.c_str(), TRUE);
    EXPECT_FALSE(run.ended);
    EXPECT_NE(run.error.find("needs an OpenGL ES 3 context"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("GST_GL_API=gles2"), std::string::npos) << run.error;
}

} // namespace
} // namespace karvex::gst::test
