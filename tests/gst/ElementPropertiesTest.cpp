// karvexfilter's properties and time in a GstHarness: seeds imposed and refused, the frames'
// time (running time, stream time across a seek), control bindings, the colour range of the
// caps against the filter tool, start-up refusals and the element's log lines.
#include "ElementSupport.h"
#include "TempFolder.h"

#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace karvex::gst::test {
namespace {

// Stride 320 and scanline 180 equal the picture's width and height, so the engine's copy of a
// frame has no padding between or after its rows. It fits the 320x180 frames only; a test with
// another size needs its own layout.
const EngineLayout kNv12Frame{NV12, 320, 180};

// g_object_get hands out a copy of the string, which is freed here once it is in the std::string.
// A null value comes back as "", so callers cannot tell an unset property from an empty one.
std::string stringProperty(GstElement* element, const char* name) {
    gchar* value = nullptr;
    g_object_get(element, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

// The user data must be an int that outlives the connection; it is raised by one for each
// notification.
void countNotify(GObject*, GParamSpec*, gpointer count) {
    ++*static_cast<int*>(count);
}

// The sprites and the glitch blocks follow the buffers' running time; last-sprite-seed reads
// the seed of the last frame, notified when it changes.
TEST(ElementSeedsTest, SpritesFollowTheRunningTimeAndLastSpriteSeedReadsIt) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180);
    Harness harness(elementWith(kLook, "sprites"));
    harness.setCaps(frame.caps());
    int notified = 0;
    g_signal_connect(harness.element(), "notify::last-sprite-seed", G_CALLBACK(countNotify),
                     &notified);
    // One reference engine serves both frames, as one element does, so whatever an engine carries
    // from frame to frame is compared as well.
    ReferenceEngine reference;
    reference.select(kLook, KARVEX_EFFECT_SPRITES, 1.0f);

    std::vector<std::vector<uint8_t>> shown;
    // Two times far apart make the seeds differ: the frames must not be equal below, and each new
    // seed must bring one notification.
    for (const GstClockTime pts : {600 * GST_MSECOND, 2 * GST_SECOND}) {
        shown.push_back(harness.push(frame, pts));
        EXPECT_EQ(firstDifference(
                      shown.back(),
                      reference.filter(frame, kNv12Frame, kPadding, microsecondsOf(pts)), frame),
                  "");
        // The reference's seed is that of the last frame it filtered, so this check has to come
        // after reference.filter() for the same time.
        EXPECT_EQ(stringProperty(harness.element(), "last-sprite-seed"), reference.seed());
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(notified, 2);
    // The same time again gives the same seed, so the count stays at 2: a notification for each
    // frame would make it 3.
    harness.push(frame, 2 * GST_SECOND);
    EXPECT_EQ(notified, 2);
    // The seed taken from the time shows in last-sprite-seed only; the property for an imposed
    // seed stays empty.
    EXPECT_EQ(stringProperty(harness.element(), "sprite-seed"), "");
}

// A sprite seed imposed on every frame reads back as written; a glitch seed imposed with it
// wins over the seed string's own.
TEST(ElementSeedsTest, ImposedSeedsHoldAndTheGlitchSeedWinsOverTheSeedStrings) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180);
    Harness harness(elementWith(kLook, "sprites"));
    harness.setCaps(frame.caps());
    ReferenceEngine reference;
    reference.select(kLook, KARVEX_EFFECT_SPRITES, 1.0f);

    // The spaces are deliberate: sprite-seed must return them unchanged, while last-sprite-seed
    // below gives the same numbers without them.
    const std::string written = "{ \"s\": 2000, \"g\": 68083 }";
    g_object_set(harness.element(), "sprite-seed", written.c_str(), nullptr);
    EXPECT_EQ(stringProperty(harness.element(), "sprite-seed"), written);
    // A glitch seed of 0 stands for none here: with sprites selected, filter() then skips
    // setGlitchSeed and the "g" of the string holds.
    reference.impose(written, 0);
    const std::vector<uint8_t> imposed = harness.push(frame, 5 * GST_SECOND);
    EXPECT_EQ(firstDifference(
                  imposed,
                  reference.filter(frame, kNv12Frame, kPadding, microsecondsOf(5 * GST_SECOND)),
                  frame),
              "");
    EXPECT_EQ(stringProperty(harness.element(), "last-sprite-seed"), "{\"s\":2000,\"g\":68083}");
    // Four seconds later the bytes are the same, which shows that the imposed seed has replaced
    // the running time as the source of the sprites.
    EXPECT_EQ(harness.push(frame, 9 * GST_SECOND), imposed);

    // In decimal this is 682803, so the last seed must read {"s":2000,"g":682803}: "s" still from
    // the string, "g" from the property in place of 68083.
    constexpr int kTenBlocks = 0xA6B33;
    g_object_set(harness.element(), "glitch-seed", kTenBlocks, nullptr);
    // Calling impose() again marks the seeds as pending, so the next filter() hands over the
    // string first and the glitch seed after it.
    reference.impose(written, kTenBlocks);
    const std::vector<uint8_t> both = harness.push(frame, 10 * GST_SECOND);
    EXPECT_EQ(firstDifference(
                  both,
                  reference.filter(frame, kNv12Frame, kPadding, microsecondsOf(10 * GST_SECOND)),
                  frame),
              "");
    EXPECT_NE(both, imposed);
    EXPECT_EQ(stringProperty(harness.element(), "last-sprite-seed"),
              "{\"s\":2000,\"g\":" + std::to_string(kTenBlocks) + "}");
}

// Seeds the engine would take for its random course are refused with a warning; the property
// keeps its value, so two runs give the same bytes.
TEST(ElementSeedsTest, RefusedSeedsWarnAndKeepTheirValue) {
    constexpr int kSeed = 0xA1234;
    const std::string seedString = "{\"s\":1500,\"g\":65536}";
    // Each call builds a new element, so nothing is carried from one run to the other and equal
    // results can come only from equal seeds and times.
    auto run = [&]() -> std::vector<uint8_t> {
        const TestFrame frame(GST_VIDEO_FORMAT_NV12, 160, 90);
        Harness harness(elementWith(kLook, "sprites"));
        harness.setCaps(frame.caps());
        g_object_set(harness.element(), "glitch-seed", kSeed, "sprite-seed", seedString.c_str(),
                     nullptr);
        // 0x0FFFF is 65535, one below the 65536 that the accepted seed string carries as its "g";
        // 5 and -3 lie further below.
        for (const int refused : {5, 0x0FFFF, -3}) {
            SCOPED_TRACE(refused);
            // A catcher made anew for each value starts with no messages, so the count of one
            // belongs to this value alone.
            WarningCatcher warnings;
            g_object_set(harness.element(), "glitch-seed", refused, nullptr);
            EXPECT_EQ(warnings.messages.size(), 1u);
            int value = 0;
            g_object_get(harness.element(), "glitch-seed", &value, nullptr);
            EXPECT_EQ(value, kSeed);
        }
        // In turn: no JSON at all, a fractional "s", a "g" that is too small, a missing "s", and
        // an array where an object is expected.
        for (const char* refused : {"nonsense", "{\"s\":1.5,\"g\":65536}", "{\"s\":1,\"g\":5}",
                                    "{\"g\":65536}", "[1500,65536]"}) {
            SCOPED_TRACE(refused);
            WarningCatcher warnings;
            g_object_set(harness.element(), "sprite-seed", refused, nullptr);
            EXPECT_EQ(warnings.messages.size(), 1u);
            // EXPECT_EQ lets the test go on after a wrong count, so the first message is read only
            // if there is one.
            EXPECT_NE(warnings.messages.empty() ? std::string() : warnings.messages[0], "");
            EXPECT_NE(warnings.messages.empty() ? std::string::npos
                                                : warnings.messages[0].find("sprite-seed"),
                      std::string::npos);
            EXPECT_EQ(stringProperty(harness.element(), "sprite-seed"), seedString);
        }
        std::vector<uint8_t> frames;
        // The four frames are joined into one vector, so the comparison of two runs covers each
        // frame and their order.
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t> out = harness.push(frame, k * kFrameDuration);
            frames.insert(frames.end(), out.begin(), out.end());
        }
        return frames;
    };
    EXPECT_EQ(run(), run());
}

// The same clip from two sources whose times differ by a nanosecond (100000000 from one,
// 99999999 from the other) gives the same bytes: the times count to the nearest millisecond.
TEST(ElementTimeTest, EqualFramesOfTwoSourcesGiveEqualBytes) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180);
    Harness exact(elementWith(kLook, "sprites"));
    Harness early(elementWith(kLook, "sprites"));
    exact.setCaps(frame.caps());
    early.setCaps(frame.caps());
    // Cut down instead of rounded, 99999999 ns would count as 99 ms and 100000000 ns as 100 ms,
    // and the sprites of the two sources could differ.
    for (const GstClockTime pts : {100 * GST_MSECOND, 600 * GST_MSECOND, 1300 * GST_MSECOND}) {
        // Both elements see the same number of frames in the same order, so the nanosecond is the
        // only thing that sets them apart.
        EXPECT_EQ(firstDifference(early.push(frame, pts - 1), exact.push(frame, pts), frame), "")
            << pts;
    }
}

// After a seek the stream time goes on where the running time starts again: with
// follow-stream-time a frame shows what straight playback shows at its position, without it
// what a fresh pipeline shows at its start.
TEST(ElementTimeTest, ASeekWithStreamTimeGivesTheFramesOfStraightPlayback) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180);
    const GstClockTime position = 2 * GST_SECOND;
    auto afterSeek = [&](bool followStreamTime) {
        Harness harness(elementWith(kLook, "sprites"));
        g_object_set(harness.element(), "follow-stream-time", followStreamTime, nullptr);
        harness.setCaps(frame.caps());
        // The base stays 0 from gst_segment_init. For a buffer at 2 s the running time is 2 s -
        // start + base = 0, and the stream time is 2 s - start + time = 2 s, so the two clocks
        // give clearly different answers.
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        segment.start = position;
        segment.time = position;
        segment.position = position;
        // The segment goes in after the caps and before the buffer, since a buffer's times are
        // worked out from the segment in force when it arrives. The harness takes over the event.
        EXPECT_TRUE(gst_harness_push_event(harness.harness, gst_event_new_segment(&segment)));
        return harness.push(frame, position);
    };
    Harness straight(elementWith(kLook, "sprites"));
    straight.setCaps(frame.caps());
    const std::vector<uint8_t> atPosition = straight.push(frame, position);
    Harness fresh(elementWith(kLook, "sprites"));
    fresh.setCaps(frame.caps());
    const std::vector<uint8_t> atStart = fresh.push(frame, 0);
    // If these two frames were equal, the checks below could not tell one clock from the other, so
    // the test stops here.
    ASSERT_NE(atPosition, atStart);

    EXPECT_EQ(firstDifference(afterSeek(true), atPosition, frame), "");
    EXPECT_EQ(firstDifference(afterSeek(false), atStart, frame), "");
}

// A control binding ramps the intensity as the stream plays.
TEST(ElementControlTest, AControlBindingRampsTheIntensity) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180);
    Harness harness(elementWith("warm.cube.rgb.bin"));
    harness.setCaps(frame.caps());
    // With linear interpolation between 0.0 at 0 s and 1.0 at 1 s, the source gives 0.5 at half a
    // second.
    GstControlSource* ramp = gst_interpolation_control_source_new();
    g_object_set(ramp, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    GstTimedValueControlSource* points = GST_TIMED_VALUE_CONTROL_SOURCE(ramp);
    gst_timed_value_control_source_set(points, 0, 0.0);
    gst_timed_value_control_source_set(points, GST_SECOND, 1.0);
    // A direct control binding maps control values from 0 to 1 onto the range of the property, so
    // the expected steps count on the intensity running from 0 to 1. The element takes over the
    // new binding.
    ASSERT_TRUE(gst_object_add_control_binding(
        GST_OBJECT(harness.element()),
        gst_direct_control_binding_new(GST_OBJECT(harness.element()), "intensity", ramp)));
    // The binding holds its own reference to the control source, so the one from its creation is
    // given up here.
    gst_object_unref(ramp);

    const struct {
        GstClockTime pts;
        float intensity;
    } steps[] = {{0, 0.0f}, {GST_SECOND / 2, 0.5f}, {GST_SECOND, 1.0f}};
    for (const auto& step : steps) {
        // A new reference for each step takes the expected intensity directly. No effects are
        // selected, so filter() hands over no seeds, and the frame time is left at 0.
        ReferenceEngine reference;
        reference.select("warm.cube.rgb.bin", 0, step.intensity);
        EXPECT_EQ(firstDifference(harness.push(frame, step.pts),
                                  reference.filter(frame, kNv12Frame, kPadding, 0), frame),
                  "")
            << step.intensity;
        // The start value of -1 keeps a read that sets nothing from passing as the expected 0.0 of
        // the first step. The read follows the push because the bound value is applied as the
        // buffer goes through.
        float intensity = -1.0f;
        g_object_get(harness.element(), "intensity", &intensity, nullptr);
        EXPECT_FLOAT_EQ(intensity, step.intensity);
    }
}

#ifdef KARVEX_FILTER_TOOL
// Video-range caps: the frame is expanded to the engine's full range and put back after it, as
// the filter tool does with --range limited, to the byte.
TEST(ElementRangeTest, LimitedRangeCapsGiveTheToolsLimitedRangeBytes) {
    TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 240);
    // This changes only the colorimetry that caps() writes, not the bytes, so it has to be set
    // before caps() is called.
    frame.limitedRange = true;
    Harness harness(elementWith("warm.cube.rgb.bin"));
    harness.setCaps(frame.caps());
    const std::vector<uint8_t> element = harness.push(frame);

    const karvex::test::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string in = folder.file("in.nv12");
    const std::string out = folder.file("out.nv12");
    // The tool is told only the size, so the file must be packed. At 320x240 the default NV12
    // strides equal the width, which gives 320 * 240 * 3 / 2 = 115200 bytes without padding.
    ASSERT_TRUE(g_file_set_contents(in.c_str(), reinterpret_cast<const gchar*>(frame.bytes.data()),
                                    static_cast<gssize>(frame.bytes.size()), nullptr));
    const std::vector<std::string> args = {
        KARVEX_FILTER_TOOL,  "-i",        in,  "--size",    "320x240",      "--range",
        "limited",           "--raw-out", out, "--lut-dir", KARVEX_LUT_DIR, "--filter",
        "warm.cube.rgb.bin", "--quiet"};
    // These are pointers into the strings of args, which must stay alive and unchanged until the
    // spawn returns. The list has to end in a null pointer.
    std::vector<gchar*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<gchar*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    gint status = -1;
    gchar* errors = nullptr;
    // Standard output is thrown away and standard error is kept, to be shown if the tool fails.
    // The status is a wait status and not a plain exit code, hence g_spawn_check_wait_status
    // below.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                             nullptr, nullptr, &errors, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errors;
    g_free(errors);
    std::ifstream file(out, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> tool((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());

    EXPECT_EQ(firstDifference(element, tool, frame), "");
    // Full-range caps of the same bytes are the engine's own.
    frame.limitedRange = false;
    // The same bytes under full-range caps must come out different. Otherwise an element that
    // ignored the range could not be told from one that follows it.
    Harness full(elementWith("warm.cube.rgb.bin"));
    full.setCaps(frame.caps());
    EXPECT_NE(full.push(frame), element);
}
#endif

// The reason the element does not start, from its error message; empty when it starts. The
// state change is synchronous: nothing waits for a stream.
std::string startRefusal(const char* lutDir, const char* filter) {
    GstElement* element = gst_element_factory_make("karvexfilter", nullptr);
    g_object_set(element, "lut-dir", lutDir, "filter", filter, nullptr);
    // The element stands outside a pipeline and so has no bus; it is given one here to have
    // somewhere to post its error. The element keeps its own reference, so both are released at
    // the end.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    const GstStateChangeReturn result = gst_element_set_state(element, GST_STATE_PAUSED);
    std::string reason;
    // This does not wait: it returns null when no error has been posted, and it drops messages of
    // other types that lie before the error.
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        reason = error->message;
        g_error_free(error);
        gst_message_unref(message);
    }
    // A failed state change and an error message must come together: a silent failure, or an error
    // after a successful change, fails the test.
    EXPECT_EQ(result == GST_STATE_CHANGE_FAILURE, !reason.empty()) << reason;
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    gst_object_unref(bus);
    return reason;
}

// Each case pairs a directory and a filter name with a part of the expected error; an empty reason
// means that the element must start. The first case shows that the setup itself works, so the
// refusals come from what the others change.
TEST(ElementStartTest, AFilterOrTableDirectoryThatCannotBeReadStopsTheStart) {
    const std::string luts = KARVEX_LUT_DIR;
    const std::string table = luts + "/warm.cube.rgb.bin";
    const struct {
        std::string lutDir;
        const char* filter;
        const char* reason;
    } cases[] = {
        {luts, "warm.cube.rgb.bin", ""},
        {luts, "missing.cube.rgb.bin", "holds no filter \"missing.cube.rgb.bin\""},
        {luts, "../luts/warm.cube.rgb.bin", "is not the name of a file in the table directory"},
        {luts, "..", "is not the name of a file in the table directory"},
        {luts + "/none", "warm.cube.rgb.bin", "does not exist"},
        {table, "warm.cube.rgb.bin", "is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::string reason = startRefusal(c.lutDir.c_str(), c.filter);
        // The empty reason needs an exact comparison: find("") succeeds at position 0 of any
        // string, so a refusal would pass as a start.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

// The object is kept only to be compared by address and holds no reference. The text is a copy,
// because the debug message is valid only during the callback.
struct LogLine {
    GObject* object;
    GstDebugLevel level;
    std::string text;
};

// Lines of other categories arrive here too and are dropped by name. The user data is the vector
// of lines, which must outlive the registration.
void keepLine(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint,
              GObject* object, GstDebugMessage* message, gpointer data) {
    if (std::string(gst_debug_category_get_name(category)) == "karvexfilter") {
        static_cast<std::vector<LogLine>*>(data)->push_back(
            {object, level, gst_debug_message_get(message)});
    }
}

// The engine's lines of each instance carry that instance, per-frame lines at LOG; the
// metadata names the project's contact.
TEST(ElementLogTest, EngineLinesCarryTheirElementAndFramesLogAtLog) {
    std::vector<LogLine> lines;
    // Without the default function the many LOG lines are kept in the vector and not printed; it
    // is put back at the end for the tests that follow.
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(keepLine, &lines, nullptr);
    const GstDebugLevel threshold = gst_debug_get_default_threshold();
    // The threshold is set by name, so it also holds for a category that is registered only later,
    // when the plugin loads.
    gst_debug_set_threshold_for_name("karvexfilter", GST_LEVEL_LOG);
    {
        // The checks run inside this block, while both elements are alive and their addresses
        // cannot belong to other objects. The harnesses are gone before keepLine is removed.
        const TestFrame frame(GST_VIDEO_FORMAT_NV12, 64, 48);
        Harness first(elementWith("warm.cube.rgb.bin"));
        Harness second(elementWith("warm.cube.rgb.bin"));
        first.setCaps(frame.caps());
        second.setCaps(frame.caps());
        first.push(frame);
        second.push(frame);
        for (GstElement* element : {first.element(), second.element()}) {
            size_t selections = 0;
            size_t frameTraces = 0;
            size_t frames = 0;
            for (const LogLine& line : lines) {
                // The vector mixes the lines of both elements; a line that carried the wrong
                // instance would upset the counts of both.
                if (line.object != G_OBJECT(element)) {
                    continue;
                }
                // rfind with position 0 looks at the start of the text only, so this is a test for
                // a prefix.
                if (line.text.rfind("Karvex_JNI: initFilterByStrID()", 0) == 0) {
                    // A selection logged at another level is not counted, and the check for
                    // exactly one then fails.
                    selections += line.level == GST_LEVEL_DEBUG ? 1 : 0;
                }
                if (line.text.rfind("Karvex_JNI: applyFilter", 0) == 0) {
                    EXPECT_EQ(line.level, GST_LEVEL_LOG) << line.text;
                    ++frameTraces;
                }
                if (line.text.rfind("frame at 0 us", 0) == 0) {
                    EXPECT_EQ(line.level, GST_LEVEL_LOG) << line.text;
                    ++frames;
                }
            }
            EXPECT_EQ(selections, 1u) << GST_OBJECT_NAME(element);
            // Only the presence of these traces is asked for, not their number, whereas the
            // element's own line must come once for the single frame.
            EXPECT_GT(frameTraces, 0u) << GST_OBJECT_NAME(element);
            EXPECT_EQ(frames, 1u) << GST_OBJECT_NAME(element);
        }
    }
    gst_debug_set_threshold_for_name("karvexfilter", threshold);
    // keepLine has to go before the vector it writes to leaves its scope.
    gst_debug_remove_log_function(keepLine);
    gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);

    GstElementFactory* factory = gst_element_factory_find("karvexfilter");
    // The metadata call below needs a valid factory, so the test stops here without one.
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(std::string(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR))
                  .find("<maintainers@users.noreply.c-seed-5a2d092b.example>"),
              std::string::npos);
    gst_object_unref(factory);
}

} // namespace
} // namespace karvex::gst::test
