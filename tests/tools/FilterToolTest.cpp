// Runs the karvex-filter binary as a user would and checks the files it leaves behind.
#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"
#include "imageio/Y4mHeader.h"
#include "imageio/YuvFrame.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KARVEX_FILTER_TOOL
#define KARVEX_FILTER_TOOL ""
#endif

extern char** environ;

using karvex::test::TempFolder;
using karvex::tools::FileBytes;
using karvex::tools::ImageFile;
using karvex::tools::RgbImage;
using karvex::tools::Y4mHeader;
using karvex::tools::YuvFrame;

namespace {

const std::string kTool = KARVEX_FILTER_TOOL;
const std::string kIdentity = "identity.cube.rgb.bin";
const std::string kWarm = "warm.cube.rgb.bin";
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The identity table keeps every colour; what remains is 8-bit rounding in the engine's
// conversions, and clamping where a pixel with the chroma of its 2x2 block lies outside the
// RGB cube. A picture shifted by one pixel differs by about 100 codes at its edges.
constexpr int kIdentityMaxDifference = 16;
constexpr double kIdentityMeanDifference = 1.5;
// What JPEG compression at the tool's quality changes in a small textured picture, on average.
constexpr double kJpegMeanDifference = 4.0;
// The demo gallery's sequences: 8 sprite frames at 10 fps, 9 glitch frames of three
// configurations. A sprite drawn over the photo changes some pixels by more than this.
constexpr int kSpriteFrames = 8;
constexpr int kGlitchFrames = 9;
constexpr int kFramesPerGlitch = 3;
constexpr int kSpriteMovement = 64;
// The share of the pixels that a glitch or fringing picture of the gallery changes at least.
constexpr double kMovedShare = 0.01;

struct ToolResult {
    bool exited = false;
    int code = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0; // the largest resident size the run reached
};

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The environment of a tool run: the sanitizer's leak checker off for runs that render.
std::vector<std::string> toolEnvironment(bool renders) {
    std::vector<std::string> environment;
    bool asanOptions = false;
    const std::string leaks = renders ? "detect_leaks=0" : "detect_leaks=1";
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
        if (environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
            environment.back() += ":" + leaks;
            asanOptions = true;
        }
    }
    if (!asanOptions) {
        environment.emplace_back("ASAN_OPTIONS=" + leaks);
    }
    return environment;
}

// Where a tool run's standard streams come from and go: stdin from `input` when given, stdout
// to `output` when given (else stdout.txt in the log folder), and the descriptors in `closed`
// closed.
struct Streams {
    std::string input;
    std::string output;
    std::vector<int> closed;
};

// Starts the tool with `args` in `folder`, stdout and stderr going to files in `logFolder`
// unless `streams` says otherwise. Returns the process id, or 0.
pid_t startTool(const std::vector<std::string>& args, const std::string& folder,
                const std::string& logFolder, bool renders, const Streams& streams = {}) {
    std::vector<std::string> all = {kTool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string outPath = streams.output.empty() ? logFolder + "/stdout.txt" : streams.output;
    const std::string errPath = logFolder + "/stderr.txt";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, streams.input.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    for (const int fd : streams.closed) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> environment = toolEnvironment(renders);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

ToolResult waitTool(pid_t pid, const std::string& logFolder) {
    ToolResult result;
    if (pid == 0) {
        return result;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.out = readText(logFolder + "/stdout.txt");
    result.err = readText(logFolder + "/stderr.txt");
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

// Runs the tool with `args` in `folder`, stdout and stderr going to files in `logFolder`.
// A run that renders opens EGL displays, which leave Mesa allocations that the leak checker
// cannot attribute; like the GL suites, such runs go without leak checking in sanitizer builds.
ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& logFolder, bool renders, const Streams& streams = {}) {
    return waitTool(startTool(args, folder, logFolder, renders, streams), logFolder);
}

RgbImage samplePhoto() {
    RgbImage photo;
    std::string error;
    EXPECT_TRUE(ImageFile::read(std::string(KARVEX_SAMPLES_DIR) + "/coffee.png", photo, error))
        << error;
    // A corner with the cup's rim: edges and texture, so a shifted or mixed-up plane shows.
    RgbImage crop;
    crop.width = kWidth;
    crop.height = kHeight;
    const int left = 200;
    const int top = 20;
    for (int y = 0; y < kHeight; ++y) {
        const auto row = photo.pixels.begin() + ((top + y) * photo.width + left) * 3;
        crop.pixels.insert(crop.pixels.end(), row, row + kWidth * 3);
    }
    return crop;
}

RgbImage readPng(const std::string& path) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(ImageFile::read(path, image, error)) << error;
    return image;
}

size_t fileSize(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    return FileBytes::read(path, bytes, error) ? bytes.size() : 0;
}

int maxDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 256;
    }
    int most = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return most;
}

double meanDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 256;
    }
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    }
    return sum / a.pixels.size();
}

// How much lighter `a` is than `b`, on average over every channel.
double meanBrightening(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        sum += int(a.pixels[i]) - int(b.pixels[i]);
    }
    return sum / a.pixels.size();
}

// The share of pixels with a channel that differs by more than `threshold`.
double shareChanged(const RgbImage& a, const RgbImage& b, int threshold) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 0;
    }
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > threshold) {
                ++changed;
                break;
            }
        }
    }
    return double(changed) / double(a.pixels.size() / 3);
}

void expectSamePicture(const RgbImage& actual, const RgbImage& expected) {
    EXPECT_LE(maxDifference(actual, expected), kIdentityMaxDifference);
    EXPECT_LE(meanDifference(actual, expected), kIdentityMeanDifference);
}

class FilterToolTest : public testing::Test {
protected:
    void SetUp() override {
        if (kTool.empty()) {
            GTEST_SKIP() << "karvex-filter is not part of this build";
        }
        ASSERT_TRUE(work.valid() && logs.valid());
        photo = samplePhoto();
        std::string error;
        ASSERT_TRUE(ImageFile::writePng(work.file("photo.png"), photo, error)) << error;
    }

    ToolResult run(const std::vector<std::string>& args, bool renders = true,
                   const std::string& input = "") {
        return runTool(args, work.file(""), logs.file(""), renders, Streams{input, "", {}});
    }

    TempFolder work;
    TempFolder logs;
    RgbImage photo;
};

TEST_F(FilterToolTest, PhotoAndRawFrameComeOutWithTheirSizes) {
    ToolResult result =
        run({"-i", "photo.png", "-o", "out.png", "--filter", kWarm, "--raw-out", "out.nv21"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    const RgbImage out = readPng(work.file("out.png"));
    EXPECT_EQ(out.width, kWidth);
    EXPECT_EQ(out.height, kHeight);
    EXPECT_EQ(fileSize(work.file("out.nv21")), YuvFrame::frameSize(kWidth, kHeight));
    EXPECT_NE(result.out.find("out.png"), std::string::npos) << result.out;

    // A .jpg name gives a JPEG of the same picture, up to its compression.
    result = run({"-i", "photo.png", "-o", "out.jpg", "--filter", kWarm});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    std::vector<uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(FileBytes::read(work.file("out.jpg"), jpeg, error)) << error;
    EXPECT_TRUE(ImageFile::isJpeg(jpeg.data(), jpeg.size()));
    RgbImage decoded;
    ASSERT_TRUE(ImageFile::decode(jpeg.data(), jpeg.size(), decoded, error)) << error;
    EXPECT_LE(meanDifference(decoded, out), kJpegMeanDifference);

    // A padded raw NV12 frame, told by its extension.
    YuvFrame frame;
    ASSERT_TRUE(frame.fromRgb(photo, NV12, kWidth + 6, kHeight + 4, 0, error)) << error;
    ASSERT_TRUE(frame.writeRaw(work.file("frame.nv12"), error)) << error;
    result = run({"--input", "frame.nv12", "--size", "64x48", "--stride", "70", "--scanline", "52",
                  "--output", "raw.png", "--filter", kWarm, "--raw-out", "raw.nv12"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    const RgbImage raw = readPng(work.file("raw.png"));
    EXPECT_EQ(raw.width, kWidth);
    EXPECT_EQ(raw.height, kHeight);
    EXPECT_EQ(fileSize(work.file("raw.nv12")), YuvFrame::frameSize(kWidth + 6, kHeight + 4));
    // The same pixels and the same table give the same look in both layouts.
    expectSamePicture(raw, out);
}

// Every layout, padding and hand-over keeps the picture in place: with the identity table the
// output is the photo after its YUV 4:2:0 round trip.
TEST_F(FilterToolTest, IdentityTableKeepsThePictureInEveryLayout) {
    struct Case {
        std::vector<std::string> args;
        INPUT_YUV_TYPE layout;
        int stride;
        int scanline;
    };
    const Case cases[] = {
        {{}, NV21, kWidth, kHeight},
        {{"--layout", "nv12"}, NV12, kWidth, kHeight},
        {{"--layout", "yv12"}, YV12, kWidth, kHeight},
        {{"--stride", "70", "--scanline", "52"}, NV21, 70, 52},
        {{"--two-buffers", "--stride", "66"}, NV21, 66, kHeight},
        {{"--layout", "nv12", "--two-buffers"}, NV12, kWidth, kHeight},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) {
            label += arg + " ";
        }
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"-i", "photo.png", "-o", "id.png", "--filter", kIdentity};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult result = run(args);
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;

        YuvFrame frame;
        RgbImage before;
        std::string error;
        ASSERT_TRUE(frame.fromRgb(photo, c.layout, c.stride, c.scanline, 0, error)) << error;
        ASSERT_TRUE(frame.toRgb(before, error)) << error;
        expectSamePicture(readPng(work.file("id.png")), before);
    }
}

TEST_F(FilterToolTest, SequencesAreNumbered) {
    ToolResult result = run({"-i", "photo.png", "-o", "seq.png", "--filter", kWarm, "--frames", "3",
                             "--fps", "12", "--sprites", "--glitch-seed", "7", "--progress"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_NE(result.err.find("karvex-filter: 3 of 3 frames, "), std::string::npos) << result.err;
    for (const char* name : {"seq-0001.png", "seq-0002.png", "seq-0003.png"}) {
        EXPECT_EQ(readPng(work.file(name)).width, kWidth) << name;
    }

    result = run({"-i", "photo.png", "-o", "f%02d.png", "--raw-out", "f%02d.nv21", "--filter",
                  kWarm, "--frames", "2", "--zorbel-seed", "{\"s\":1500,\"g\":3}"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    for (const char* name : {"f01.png", "f02.png"}) {
        EXPECT_EQ(readPng(work.file(name)).height, kHeight) << name;
    }
    for (const char* name : {"f01.nv21", "f02.nv21"}) {
        EXPECT_EQ(fileSize(work.file(name)), YuvFrame::frameSize(kWidth, kHeight)) << name;
    }
    EXPECT_EQ(fileSize(work.file("seq.png")), 0u);
}

// Every refused run says why in one line and writes nothing: a command line that is wrong in
// itself or for its input exits with 2, a run that fails with 1.
TEST_F(FilterToolTest, BadInvocationsFailWithoutOutput) {
    constexpr int kUsage = 2;
    constexpr int kFailed = 1;
    std::string error;
    ASSERT_TRUE(FileBytes::write(work.file("short.nv21"), std::vector<uint8_t>(100, 0), error));
    ASSERT_TRUE(FileBytes::write(work.file("tiny.bin"), std::vector<uint8_t>(20, 0), error));
    ASSERT_TRUE(FileBytes::write(work.file("notes.txt"), std::vector<uint8_t>(4096, 'a'), error));
    ASSERT_TRUE(FileBytes::write(work.file("empty.y4m"), std::vector<uint8_t>(), error));
    // Not n x n x n entries of 4 bytes: 4 x 4 x 4 entries and a few bytes more.
    ASSERT_TRUE(FileBytes::write(work.file("odd.bin"), std::vector<uint8_t>(4 * 64 + 3, 0), error));
    // Two frames of 8x6 and half of a third.
    ASSERT_TRUE(
        FileBytes::write(work.file("partial.nv21"), std::vector<uint8_t>(2 * 72 + 36, 0), error));
    const std::string frame = std::string(8 * 6 * 3 / 2, '\x80');
    const std::string plain = "YUV4MPEG2 W8 H6 F25:1 Ip A1:1 C420jpeg";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"interlaced.y4m", "YUV4MPEG2 W8 H6 F25:1 It A1:1 C420jpeg\nFRAME\n" + frame},
             {"444.y4m", "YUV4MPEG2 W8 H6 F25:1 Ip A1:1 C444\nFRAME\n" + frame},
             {"limited.y4m", plain + " XCOLORRANGE=LIMITED\nFRAME\n" + frame},
             {"norate.y4m", "YUV4MPEG2 W8 H6 Ip A1:1 C420jpeg\nFRAME\n" + frame},
             // The second frame's marker is missing: its place holds frame bytes.
             {"nomarker.y4m", plain + "\nFRAME\n" + frame + frame + "\nFRAME\n" + frame},
             // A whole frame, then half of the second one.
             {"truncated.y4m", plain + "\nFRAME\n" + frame + "FRAME\n" + frame.substr(36)},
             {"kept.y4m", plain + "\nFRAME\n" + frame}}) {
        ASSERT_TRUE(FileBytes::write(work.file(name),
                                     std::vector<uint8_t>(text.begin(), text.end()), error));
    }
    ASSERT_EQ(::chmod(work.file("kept.y4m").c_str(), 0444), 0);
    const std::string keptText = plain + "\nFRAME\n" + frame;
    const std::vector<std::string> photoIn = {"-i", "photo.png", "-o", "x.png", "--filter", kWarm};
    const std::vector<std::string> rawIn = {"-i", "short.nv21", "-o", "x.png", "--filter", kWarm};
    const auto streamIn = [](const char* name) {
        return std::vector<std::string>{"-i", name, "-o", "x.y4m", "--filter", kWarm};
    };
    struct Case {
        const char* what;
        std::vector<std::string> base;
        std::vector<std::string> extra;
        int code;
        // What the line says, when it matters.
        const char* says = "";
        // Runs that start the engine skip the leak check.
        bool renders = false;
    };
    const Case cases[] = {
        {"no input", {"-o", "x.png", "--filter", kWarm}, {}, kUsage},
        {"no output", {"-i", "photo.png", "--filter", kWarm}, {}, kUsage},
        {"no filter", {"-i", "photo.png", "-o", "x.png"}, {}, kUsage},
        {"missing input", {"-i", "absent.png", "-o", "x.png", "--filter", kWarm}, {}, kFailed},
        {"empty input", streamIn("empty.y4m"), {}, kFailed, "empty.y4m is empty"},
        {"neither photo nor raw",
         {"-i", "notes.txt", "-o", "x.png", "--filter", kWarm},
         {},
         kFailed},
        {"raw of the wrong size", rawIn, {"--size", "64x48"}, kFailed},
        {"raw without a size", rawIn, {}, kUsage, "need --size"},
        {"odd size", rawIn, {"--size", "63x48"}, kUsage},
        {"zero size", rawIn, {"--size", "0x0"}, kUsage},
        {"stride below the width", rawIn, {"--size", "64x48", "--stride", "60"}, kUsage},
        {"scanline below the height", photoIn, {"--scanline", "40"}, kUsage},
        {"odd scanline", photoIn, {"--scanline", "49"}, kUsage, "--scanline 49 is odd"},
        {"layout against the extension", rawIn, {"--size", "8x6", "--layout", "nv12"}, kUsage},
        {"size for a photo", photoIn, {"--size", "64x48"}, kUsage},
        {"unknown filter", {"-i", "photo.png", "-o", "x.png", "--filter", "none.bin"}, {}, kFailed},
        {"missing table folder", photoIn, {"--lut-dir", "no-such-folder"}, kFailed},
        {"table too short", photoIn, {"--lut-dir", ".", "--filter", "tiny.bin"}, kFailed},
        {"not a table", photoIn, {"--lut-dir", ".", "--filter", "odd.bin"}, kFailed},
        // A table, but reached through a path out of the table folder and back.
        {"filter outside the table folder",
         photoIn,
         {"--filter", std::string("../luts/") + kWarm},
         kFailed},
        {"filter naming the table folder", photoIn, {"--filter", ".."}, kFailed},
        {"partial raw frame",
         {"-i", "partial.nv21", "--raw-out", "x.nv21", "--filter", kWarm},
         {"--size", "8x6"},
         kFailed},
        {"interlaced stream", streamIn("interlaced.y4m"), {}, kFailed, "setfield=prog"},
        {"4:4:4 stream", streamIn("444.y4m"), {}, kFailed},
        {"stream without a rate", streamIn("norate.y4m"), {}, kFailed, "frame rate (F)"},
        {"stream frame without its marker",
         streamIn("nomarker.y4m"),
         {},
         kFailed,
         "frame 2 does not start with a FRAME marker",
         true},
        {"stream ending in a partial frame",
         streamIn("truncated.y4m"),
         {},
         kFailed,
         "partial frame 2",
         true},
        {"read-only destination",
         {"-i", "limited.y4m", "-o", "kept.y4m", "--filter", kWarm},
         {},
         kFailed,
         "\"kept.y4m\" is read-only"},
        {"range against the header", streamIn("limited.y4m"), {"--range", "full"}, kUsage},
        {"fps for a stream", streamIn("limited.y4m"), {"--fps", "12"}, kUsage},
        {"range for a photo", photoIn, {"--range", "limited"}, kUsage},
        {"both outputs on standard output",
         {"-i", "photo.png", "-o", "-", "--filter", kWarm},
         {"--raw-out", "-"},
         kUsage},
        {"demo with a filter", {"--demo", "gallery", "--filter", kWarm}, {}, kUsage},
        {"intensity not a number", photoIn, {"--intensity", "strong"}, kUsage},
        {"intensity above 1", photoIn, {"--intensity", "1.5"}, kUsage},
        {"orientation out of range", photoIn, {"--orientation", "4"}, kUsage},
        {"negative flags", photoIn, {"--flags", "-1"}, kUsage},
        {"five vignette numbers", photoIn, {"--vignette", "0.1,0.2,0.3,0.4,0.5"}, kUsage},
        {"vignette with effects", photoIn, {"--vignette", "-0.4,1,0.5,0,0,1", "--bloom"}, kUsage},
        {"glitch seed too large", photoIn, {"--glitch-seed", "3000000000"}, kUsage},
        {"fractional sprite seed", photoIn, {"--zorbel-seed", "{\"s\":1.5,\"g\":0}"}, kUsage},
        // Nearly the 128 KiB that one argument may hold: deep enough to overflow the stack of a
        // parser that nests on it.
        {"deeply nested sprite seed", photoIn, {"--zorbel-seed", std::string(131000, '[')}, kUsage},
        {"zero frames", photoIn, {"--frames", "0"}, kUsage},
        {"zero fps", photoIn, {"--fps", "0"}, kUsage},
        {"zero fps denominator", photoIn, {"--fps", "30/0"}, kUsage},
        {"optimization 2", photoIn, {"--optimization", "2"}, kUsage},
        {"option without value", photoIn, {"--stride"}, kUsage},
        {"unknown option", photoIn, {"--sharpen"}, kUsage},
        {"output of an unknown kind",
         {"-i", "photo.png", "-o", "x.avi", "--filter", kWarm},
         {},
         kUsage},
        {"output name that tells nothing",
         {"-i", "photo.png", "-o", "/dev/null", "--filter", kWarm},
         {},
         kUsage,
         "--format"},
        {"format against the name",
         {"-i", "photo.png", "-o", "x.png", "--filter", kWarm},
         {"--format", "y4m"},
         kUsage},
        {"a layout as the format", photoIn, {"--format", "nv12"}, kUsage, "--layout"},
        {"frame number in a stream name",
         {"-i", "photo.png", "-o", "x%d.y4m", "--filter", kWarm},
         {},
         kUsage,
         "%d"},
        {"output folder missing",
         {"-i", "photo.png", "-o", "none/x.png", "--filter", kWarm},
         {},
         kFailed},
        {"two frame numbers", {"-i", "photo.png", "-o", "%d%d.png", "--filter", kWarm}, {}, kUsage},
        {"raw output on the output", photoIn, {"--raw-out", "x.png"}, kUsage},
    };
    const std::vector<std::string> inputs = {
        "444.y4m",      "empty.y4m",  "interlaced.y4m", "kept.y4m",     "limited.y4m",
        "nomarker.y4m", "norate.y4m", "notes.txt",      "odd.bin",      "partial.nv21",
        "photo.png",    "short.nv21", "tiny.bin",       "truncated.y4m"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Refused runs that stop before the engine starts are checked for leaks as well.
        const ToolResult result = run(args, c.renders);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.code, c.code) << result.err;
        EXPECT_EQ(result.err.rfind("karvex-filter: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        std::vector<std::string> names = work.names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, inputs);
    }
    EXPECT_EQ(readText(work.file("kept.y4m")), keptText);
}

TEST_F(FilterToolTest, DemoWritesTheGallery) {
    const ToolResult result = run({"--demo"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_NE(result.out.find("KARVEX SDK INIT! Version: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("GL renderer: "), std::string::npos) << result.out;

    const std::string page = readText(work.file("out/index.html"));
    const RgbImage before = readPng(work.file("out/before.png"));
    std::vector<std::string> pictures = {"p4_1",
                                         "p4_1b",
                                         "p4_1c",
                                         "p4_3",
                                         "identity",
                                         "warm",
                                         "effect-bloom",
                                         "effect-glitch",
                                         "effect-fringing",
                                         "effect-p4_1-bloom-fringing",
                                         "effect-bloom-glitch-fringing"};
    for (int k = 1; k <= kSpriteFrames; ++k) {
        pictures.push_back("sprites-" + std::to_string(k));
    }
    for (int k = 1; k <= kGlitchFrames; ++k) {
        pictures.push_back("glitch-" + std::to_string(k));
    }
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        const std::string picture = name + ".png";
        EXPECT_NE(page.find("src=\"" + picture + "\""), std::string::npos);
        const RgbImage after = readPng(work.file("out/" + picture));
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
    }
    // The identity look is the photo itself, the others change it.
    const RgbImage identity = readPng(work.file("out/identity.png"));
    expectSamePicture(identity, before);
    EXPECT_GT(meanDifference(readPng(work.file("out/warm.png")), before),
              2 * kIdentityMeanDifference);
    // Every effect shows on the identity table: bloom brightens, the glitch blocks and the
    // fringing move parts of the picture by more than the road's rounding.
    const RgbImage bloom = readPng(work.file("out/effect-bloom.png"));
    EXPECT_GT(meanBrightening(bloom, identity), kIdentityMeanDifference);
    for (const char* effect : {"effect-glitch", "effect-fringing"}) {
        SCOPED_TRACE(effect);
        EXPECT_GT(shareChanged(readPng(work.file(std::string("out/") + effect + ".png")), identity,
                               kIdentityMaxDifference),
                  kMovedShare);
    }

    // The sprites move along the timeline; they cover little of the frame, so only the
    // largest difference tells.
    EXPECT_GT(
        maxDifference(readPng(work.file("out/sprites-1.png")),
                      readPng(work.file("out/sprites-" + std::to_string(kSpriteFrames) + ".png"))),
        kSpriteMovement);
    // The glitch sequence holds each configuration for three frames, then changes it.
    std::vector<RgbImage> glitch;
    for (int k = 1; k <= kGlitchFrames; ++k) {
        glitch.push_back(readPng(work.file("out/glitch-" + std::to_string(k) + ".png")));
    }
    for (int k = 1; k < kGlitchFrames; ++k) {
        SCOPED_TRACE(k);
        const int difference = maxDifference(glitch[k - 1], glitch[k]);
        if (k % kFramesPerGlitch == 0) {
            EXPECT_GT(difference, kIdentityMaxDifference);
        } else {
            EXPECT_EQ(difference, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Streams: YUV4MPEG2 through ffmpeg, multi-frame raw files, outputs that are not plain files.

// The test clips: ffmpeg's testsrc2, small and short so that the suite stays fast.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 120;
constexpr int kClipFps = 10;
constexpr int kClipFrames = 8;
const std::string kSpriteStart = "1600";
// A glitch seed of ten blocks, so that the sprite filter's blocks show.
const std::string kClipGlitchSeed = std::to_string(0xA0303);
// An identity table in the engine and the range conversions on both sides of it keep a
// video-range frame within a code on average; single samples move further where the saturated
// colours of the test pattern meet and a pixel with its 2x2 block's chroma lies outside the RGB
// cube, which the engine's RGB round trip clamps.
constexpr int kRoundTripMaxDifference = 24;
constexpr double kRoundTripMeanDifference = 1.0;
// Video range: luma from black at 16 to white at 235, chroma over 224 codes about 128. The
// engine's rounding may put a sample a code or two outside.
constexpr int kVideoBlack = 16;
constexpr int kVideoWhite = 235;
constexpr double kVideoLumaSpan = 219;
constexpr double kVideoChromaSpan = 224;
constexpr int kVideoRangeSlack = 2;

// A YUV4MPEG2 stream split into its header and frames (ffmpeg writes plain FRAME lines).
struct Clip {
    std::string headerLine;
    Y4mHeader header;
    std::vector<std::vector<uint8_t>> frames;
};

bool readClip(const std::string& path, Clip& clip) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FileBytes::read(path, bytes, error)) {
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    const size_t end = text.find('\n');
    if (end == std::string::npos) {
        return false;
    }
    clip.headerLine = text.substr(0, end);
    if (!Y4mHeader::parse(clip.headerLine, clip.header, error)) {
        return false;
    }
    const size_t frameBytes = YuvFrame::planarSize(clip.header.width, clip.header.height);
    const std::string frameLine = "FRAME\n";
    clip.frames.clear();
    for (size_t at = end + 1; at < text.size(); at += frameLine.size() + frameBytes) {
        if (text.compare(at, frameLine.size(), frameLine) != 0 ||
            at + frameLine.size() + frameBytes > text.size()) {
            return false;
        }
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(at + frameLine.size());
        clip.frames.emplace_back(start, start + static_cast<std::ptrdiff_t>(frameBytes));
    }
    return true;
}

std::string clipText(const std::string& headerLine, const std::vector<uint8_t>& frame) {
    return headerLine + "\nFRAME\n" + std::string(frame.begin(), frame.end());
}

bool haveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") ==
           0;
}

// Runs a shell command line with bash, failing when any part of a pipeline fails.
int shell(const std::string& command) {
    const std::string line = "bash -o pipefail -c '" + command + "'";
    return std::system(line.c_str());
}

// ffmpeg's testsrc2 as YUV4MPEG2, in full or video range (the header says which).
std::string testClipCommand(bool limited) {
    return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
           std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight) +
           ":rate=" + std::to_string(kClipFps) + " -frames:v " + std::to_string(kClipFrames) +
           (limited ? " -vf scale=out_range=tv -color_range tv"
                    : " -vf scale=out_range=pc -color_range pc") +
           " -pix_fmt yuv420p -f yuv4mpegpipe";
}

// What ffprobe reads from a video file: size, rate and the number of frames.
std::string probe(const std::string& path) {
    const std::string out = path + ".probe";
    shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 " +
          path + " > " + out);
    return readText(out);
}

std::string expectedProbe(int frames) {
    return "width=" + std::to_string(kClipWidth) + "\nheight=" + std::to_string(kClipHeight) +
           "\nr_frame_rate=" + std::to_string(kClipFps) +
           "/1\nnb_read_frames=" + std::to_string(frames) + "\n";
}

class FilterStreamTest : public FilterToolTest {
protected:
    void SetUp() override {
        FilterToolTest::SetUp();
        if (!IsSkipped() && !haveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed (scripts/install-deps.sh)";
        }
    }

    // Writes the test clip into the work folder.
    void makeClip(const std::string& name, bool limited) {
        ASSERT_EQ(shell(testClipCommand(limited) + " " + work.file(name)), 0);
    }

    // Runs the tool with the stream on stdin and stdout, keeping stdout as `name`.
    ToolResult runStream(const std::string& input, const std::vector<std::string>& args,
                         const std::string& name) {
        std::vector<std::string> all = {"-i", "-", "-o", "-"};
        all.insert(all.end(), args.begin(), args.end());
        const ToolResult result = run(all, true, work.file(input));
        std::rename(logs.file("stdout.txt").c_str(), work.file(name).c_str());
        return result;
    }
};

// ffmpeg to the tool to ffmpeg, in both ranges: the stream keeps its size, rate and range, and
// every frame is what the tool makes of that frame alone, at its moment of the sprite timeline.
TEST_F(FilterStreamTest, StreamsKeepTheirShapeAndMatchSingleFrames) {
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "limited range" : "full range");
        makeClip("clip.y4m", limited);
        const ToolResult result =
            runStream("clip.y4m",
                      {"--filter", kWarm, "--sprites", "--zorbel-seed",
                       "{\"s\":" + kSpriteStart + ",\"g\":" + kClipGlitchSeed + "}"},
                      "out.y4m");
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
        EXPECT_EQ(probe(work.file("out.y4m")), expectedProbe(kClipFrames));

        Clip in;
        Clip out;
        ASSERT_TRUE(readClip(work.file("clip.y4m"), in));
        ASSERT_TRUE(readClip(work.file("out.y4m"), out));
        ASSERT_EQ(out.frames.size(), size_t(kClipFrames));
        EXPECT_EQ(out.header.range, limited ? Y4mHeader::Range::Limited : Y4mHeader::Range::Full);
        EXPECT_EQ(out.header.colourSpace, in.header.colourSpace);
        std::string error;
        for (int k = 0; k < kClipFrames; ++k) {
            SCOPED_TRACE(k);
            const std::string one = clipText(in.headerLine, in.frames[k]);
            ASSERT_TRUE(FileBytes::write(work.file("one.y4m"),
                                         std::vector<uint8_t>(one.begin(), one.end()), error));
            const int64_t position = std::stoll(kSpriteStart) + k * 1000 / kClipFps;
            const ToolResult single =
                run({"-i", "one.y4m", "-o", "one-out.y4m", "--filter", kWarm, "--sprites",
                     "--zorbel-seed",
                     "{\"s\":" + std::to_string(position) + ",\"g\":" + kClipGlitchSeed + "}"});
            ASSERT_TRUE(single.exited && single.code == 0) << single.err;
            Clip alone;
            ASSERT_TRUE(readClip(work.file("one-out.y4m"), alone));
            ASSERT_EQ(alone.frames.size(), 1u);
            EXPECT_TRUE(alone.frames[0] == out.frames[k]);
        }
        // The sprites move along the timeline.
        EXPECT_FALSE(out.frames.front() == out.frames.back());
    }
}

// The README's one-line pipeline, through pipes from end to end, into an encoded file.
TEST_F(FilterStreamTest, OneLinePipelineThroughFfmpeg) {
    const std::string command = "cd " + work.file("") + " && " + testClipCommand(true) +
                                " - | env ASAN_OPTIONS=detect_leaks=0 " + kTool +
                                " -i - -o - --filter " + kWarm +
                                " --sprites | ffmpeg -hide_banner -loglevel error -y -i - out.mp4";
    ASSERT_EQ(shell(command), 0);
    EXPECT_EQ(probe(work.file("out.mp4")), expectedProbe(kClipFrames));
}

// The engine works in full range: a video-range clip is expanded before it and put back after,
// so the identity table leaves it as the engine's own round trip leaves a full-range one, and a
// table sees the same picture in both ranges.
TEST_F(FilterStreamTest, VideoRangeClipsKeepTheirRange) {
    makeClip("limited.y4m", true);
    makeClip("full.y4m", false);
    ToolResult result = runStream("limited.y4m", {"--filter", kIdentity}, "identity.y4m");
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    Clip in;
    Clip out;
    ASSERT_TRUE(readClip(work.file("limited.y4m"), in));
    ASSERT_TRUE(readClip(work.file("identity.y4m"), out));
    ASSERT_EQ(out.frames.size(), in.frames.size());
    EXPECT_EQ(out.header.range, Y4mHeader::Range::Limited);
    int most = 0;
    double sum = 0;
    size_t count = 0;
    for (size_t k = 0; k < in.frames.size(); ++k) {
        for (size_t i = 0; i < in.frames[k].size(); ++i) {
            const int difference = std::abs(int(in.frames[k][i]) - int(out.frames[k][i]));
            most = std::max(most, difference);
            sum += difference;
            ++count;
        }
    }
    EXPECT_LE(most, kRoundTripMaxDifference);
    EXPECT_LE(sum / count, kRoundTripMeanDifference) << most;
    // Video range stays video range: nothing below black or above white.
    const auto& first = out.frames.front();
    const auto luma = first.begin() + kClipWidth * kClipHeight;
    EXPECT_GE(*std::min_element(first.begin(), luma), kVideoBlack - kVideoRangeSlack);
    EXPECT_LE(*std::max_element(first.begin(), luma), kVideoWhite + kVideoRangeSlack);

    // The warm look of the video-range clip, expanded by the reference formula, is the warm
    // look of the full-range clip (ffmpeg's two renderings differ by their own rounding).
    result = runStream("limited.y4m", {"--filter", kWarm}, "warm-limited.y4m");
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    result = runStream("full.y4m", {"--filter", kWarm}, "warm-full.y4m");
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    Clip warmLimited;
    Clip warmFull;
    ASSERT_TRUE(readClip(work.file("warm-limited.y4m"), warmLimited));
    ASSERT_TRUE(readClip(work.file("warm-full.y4m"), warmFull));
    ASSERT_EQ(warmLimited.frames.size(), warmFull.frames.size());
    const size_t lumaBytes = size_t(kClipWidth) * kClipHeight;
    double total = 0;
    for (size_t i = 0; i < warmFull.frames[0].size(); ++i) {
        const double code = warmLimited.frames[0][i];
        const double expanded =
            (code - kVideoBlack) * 255 / (i < lumaBytes ? kVideoLumaSpan : kVideoChromaSpan);
        total += std::abs(std::clamp(expanded, 0.0, 255.0) - warmFull.frames[0][i]);
    }
    EXPECT_LE(total / warmFull.frames[0].size(), 2 * kRoundTripMeanDifference);
}

// ffmpeg's test pattern as YUV4MPEG2 without a range tag, as ffmpeg writes any stream whose
// source does not state its range: testsrc2 at `source`, scaled to `size` when given.
std::string untaggedClipCommand(const std::string& source, int frames,
                                const std::string& size = "") {
    return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + source +
           ":rate=" + std::to_string(kClipFps) + " -frames:v " + std::to_string(frames) +
           (size.empty() ? "" : " -vf scale=" + size) + " -pix_fmt yuv420p";
}

// The samples of two clips' Y planes and chroma planes, compared frame by frame: the mean
// difference of each, and the mean difference of the last column and row of Y.
struct ClipDifference {
    double lumaMean = 0;
    double chromaMean = 0;
    double edgeMean = 0;
};

ClipDifference compareClips(const Clip& a, const Clip& b) {
    ClipDifference result;
    const int width = a.header.width;
    const int height = a.header.height;
    const size_t luma = size_t(width) * height;
    double lumaSum = 0, chromaSum = 0, edgeSum = 0;
    size_t chromaCount = 0, edgeCount = 0;
    for (size_t k = 0; k < std::min(a.frames.size(), b.frames.size()); ++k) {
        for (size_t i = 0; i < a.frames[k].size(); ++i) {
            const int difference = std::abs(int(a.frames[k][i]) - int(b.frames[k][i]));
            if (i < luma) {
                lumaSum += difference;
                if (int(i % width) == width - 1 || int(i / width) == height - 1) {
                    edgeSum += difference;
                    ++edgeCount;
                }
            } else {
                chromaSum += difference;
                ++chromaCount;
            }
        }
    }
    const size_t frames = std::min(a.frames.size(), b.frames.size());
    result.lumaMean = frames ? lumaSum / double(luma * frames) : 256;
    result.chromaMean = chromaCount ? chromaSum / double(chromaCount) : 256;
    result.edgeMean = edgeCount ? edgeSum / double(edgeCount) : 256;
    return result;
}

// ffmpeg's .yuv files are I420 (yuv420p) in video range, like its untagged streams: a .yuv
// file gives the frames of the same clip as YUV4MPEG2, and i420 raw output is the stream's
// frames without their lines.
TEST_F(FilterStreamTest, I420FilesFromFfmpegAreTheFramesOfTheirStream) {
    const std::string clip = untaggedClipCommand("160x120", kClipFrames);
    ASSERT_EQ(shell(clip + " -f yuv4mpegpipe " + work.file("clip.y4m")), 0);
    ASSERT_EQ(shell(clip + " -f rawvideo " + work.file("clip.yuv")), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"-i", "clip.y4m", "-o", "from-y4m.y4m"},
        {"-i", "clip.yuv", "--size", "160x120", "--fps", "10", "-o", "from-yuv.y4m"},
        {"-i", "clip.y4m", "--raw-out", "out.yuv"},
    };
    for (std::vector<std::string> args : runs) {
        args.insert(args.end(), {"--filter", kWarm});
        const ToolResult result = run(args);
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    }
    Clip fromY4m;
    Clip fromYuv;
    ASSERT_TRUE(readClip(work.file("from-y4m.y4m"), fromY4m));
    ASSERT_TRUE(readClip(work.file("from-yuv.y4m"), fromYuv));
    ASSERT_EQ(fromY4m.frames.size(), size_t(kClipFrames));
    EXPECT_TRUE(fromY4m.frames == fromYuv.frames);
    EXPECT_EQ(fromYuv.header.range, Y4mHeader::Range::Limited);
    std::vector<uint8_t> raw;
    std::string error;
    ASSERT_TRUE(FileBytes::read(work.file("out.yuv"), raw, error)) << error;
    std::vector<uint8_t> frames;
    for (const auto& frame : fromY4m.frames) {
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    EXPECT_TRUE(raw == frames);
}

// An H.264 clip through ffmpeg's YUV4MPEG2 carries no range tag; ffmpeg itself takes it as
// video range, and so does the tool: its still of the clip is ffmpeg's own, not washed out.
TEST_F(FilterStreamTest, UntaggedClipsAreInVideoRangeAsFfmpegTakesThem) {
    if (shell("ffmpeg -hide_banner -encoders 2>/dev/null | grep libx264 >/dev/null") != 0) {
        GTEST_SKIP() << "this ffmpeg has no libx264";
    }
    // ffmpeg's RGB and the engine's differ by their constants and their chroma upsampling;
    // read as full range, the still is lighter in the dark and darker in the light by about
    // 8 % of the span, 17 codes on average here.
    constexpr double kMeanDifference = 6.0;
    constexpr int kSpanSlack = 3;
    const std::string mp4 = work.file("clip.mp4");
    ASSERT_EQ(shell(untaggedClipCommand("160x120", 1) + " -c:v libx264 " + mp4), 0);
    ASSERT_EQ(
        shell("ffmpeg -hide_banner -loglevel error -y -i " + mp4 + " " + work.file("ffmpeg.png")),
        0);
    ASSERT_EQ(shell("cd " + work.file("") + " && ffmpeg -hide_banner -loglevel error -i " + mp4 +
                    " -f yuv4mpegpipe - | env ASAN_OPTIONS=detect_leaks=0 " + kTool +
                    " -i - -o still.png --quiet --filter " + kIdentity),
              0);
    const RgbImage ffmpeg = readPng(work.file("ffmpeg.png"));
    const RgbImage still = readPng(work.file("still.png"));
    EXPECT_LE(meanDifference(still, ffmpeg), kMeanDifference);
    // Green spans the codes that ffmpeg's does.
    const auto span = [](const RgbImage& image) {
        int low = 255, high = 0;
        for (size_t i = 1; i < image.pixels.size(); i += 3) {
            low = std::min<int>(low, image.pixels[i]);
            high = std::max<int>(high, image.pixels[i]);
        }
        return std::make_pair(low, high);
    };
    EXPECT_NEAR(span(still).first, span(ffmpeg).first, kSpanSlack);
    EXPECT_NEAR(span(still).second, span(ffmpeg).second, kSpanSlack);
}

// Odd sizes, which ffmpeg makes and YUV4MPEG2 carries (chroma rounded up), go through the
// tool and back into ffmpeg at their own size, in every layout the engine gets and as i420
// files, with the identity table's picture.
TEST_F(FilterStreamTest, OddSizesRoundTripThroughFfmpeg) {
    constexpr int kFrames = 3;
    constexpr double kLumaMean = 1.0;
    constexpr double kChromaMean = 3.0;
    constexpr double kEdgeMean = 2.0;
    ASSERT_EQ(shell(untaggedClipCommand("320x240", kFrames, "321:241") + " -f yuv4mpegpipe " +
                    work.file("odd.y4m")),
              0);
    Clip in;
    ASSERT_TRUE(readClip(work.file("odd.y4m"), in));
    ASSERT_EQ(in.header.width, 321);
    ASSERT_EQ(in.header.height, 241);
    // Through a pipe into ffmpeg, which reads the stream and writes it again.
    ASSERT_EQ(shell("cd " + work.file("") + " && env ASAN_OPTIONS=detect_leaks=0 " + kTool +
                    " -i odd.y4m -o - --raw-out odd-out.yuv --filter " + kIdentity +
                    " | ffmpeg -hide_banner -loglevel error -y -i - -f yuv4mpegpipe back.y4m"),
              0);
    EXPECT_EQ(probe(work.file("back.y4m")),
              "width=321\nheight=241\nr_frame_rate=10/1\nnb_read_frames=3\n");
    Clip back;
    ASSERT_TRUE(readClip(work.file("back.y4m"), back));
    ASSERT_EQ(back.frames.size(), size_t(kFrames));
    const ClipDifference difference = compareClips(in, back);
    EXPECT_LE(difference.lumaMean, kLumaMean);
    EXPECT_LE(difference.chromaMean, kChromaMean);
    EXPECT_LE(difference.edgeMean, kEdgeMean);

    // The i420 file holds the same frames, and reads back as them.
    std::vector<uint8_t> raw;
    std::string error;
    ASSERT_TRUE(FileBytes::read(work.file("odd-out.yuv"), raw, error)) << error;
    std::vector<uint8_t> frames;
    for (const auto& frame : back.frames) {
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    EXPECT_TRUE(raw == frames);
    ASSERT_EQ(shell("ffmpeg -hide_banner -loglevel error -y -i " + work.file("odd.y4m") +
                    " -f rawvideo " + work.file("odd.yuv")),
              0);
    ToolResult result =
        run({"-i", "odd.yuv", "--size", "321x241", "-o", "again.y4m", "--filter", kIdentity});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    Clip again;
    ASSERT_TRUE(readClip(work.file("again.y4m"), again));
    EXPECT_TRUE(again.frames == back.frames);

    // The other layouts pad and crop the same way. A plain filter takes YV12 frames through
    // the effect road, whose RGB image blurs chroma a little more.
    for (const auto& [layout, chromaMean] : std::vector<std::pair<std::string, double>>{
             {"nv12", kChromaMean}, {"yv12", 2 * kChromaMean}}) {
        SCOPED_TRACE(layout);
        result = run(
            {"-i", "odd.y4m", "--layout", layout, "-o", layout + ".y4m", "--filter", kIdentity});
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
        Clip out;
        ASSERT_TRUE(readClip(work.file(layout + ".y4m"), out));
        ASSERT_EQ(out.frames.size(), size_t(kFrames));
        const ClipDifference other = compareClips(in, out);
        EXPECT_LE(other.lumaMean, kLumaMean);
        EXPECT_LE(other.chromaMean, chromaMean);
        EXPECT_LE(other.edgeMean, kEdgeMean);
    }
}

// Without a glitch seed the blocks change every third frame through a fixed series: a stream
// gives the frames of --frames, and every run the same ones. The fourth configuration has ten
// blocks, which always show (a single block may fall where it moves nothing).
TEST_F(FilterToolTest, GlitchCadenceIsTheSameInEveryRun) {
    constexpr int kFrames = 12;
    constexpr int kTenBlocksFrom = 9;
    YuvFrame frame;
    std::string error;
    ASSERT_TRUE(frame.fromRgb(photo, NV21, kWidth, kHeight, 0, error)) << error;
    std::vector<uint8_t> planar(YuvFrame::planarSize(kWidth, kHeight));
    frame.toPlanar(planar.data(), kWidth, kHeight, YuvFrame::RangeMap::None);
    std::string stream = "YUV4MPEG2 W64 H48 F30:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";
    for (int k = 0; k < kFrames; ++k) {
        stream += "FRAME\n" + std::string(planar.begin(), planar.end());
    }
    ASSERT_TRUE(FileBytes::write(work.file("still.y4m"),
                                 std::vector<uint8_t>(stream.begin(), stream.end()), error));
    const std::vector<std::vector<std::string>> runs = {
        {"-i", "photo.png", "--frames", std::to_string(kFrames), "--raw-out", "a.nv21"},
        {"-i", "still.y4m", "--raw-out", "b.nv21"},
        {"-i", "still.y4m", "--raw-out", "c.nv21"},
    };
    for (const auto& args : runs) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--filter", kIdentity, "--glitch"});
        const ToolResult result = run(all);
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    }
    std::vector<uint8_t> a, b, c;
    ASSERT_TRUE(FileBytes::read(work.file("a.nv21"), a, error) &&
                FileBytes::read(work.file("b.nv21"), b, error) &&
                FileBytes::read(work.file("c.nv21"), c, error))
        << error;
    ASSERT_EQ(a.size(), kFrames * frame.bytes.size());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == c);
    const size_t size = frame.bytes.size();
    for (int k = 1; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        const bool same =
            std::equal(a.begin() + (k - 1) * size, a.begin() + k * size, a.begin() + k * size);
        if (k % kFramesPerGlitch != 0) {
            EXPECT_TRUE(same);
        } else if (k == kTenBlocksFrom) {
            EXPECT_FALSE(same);
        }
    }
}

// A raw file of N frames is N frames, from a file or from standard input, and raw output
// appends them; each is the frame the tool makes of that frame alone.
TEST_F(FilterToolTest, RawFilesHoldFrameAfterFrame) {
    constexpr int kStride = kWidth + 6;
    constexpr int kScanline = kHeight + 4;
    RgbImage mirrored = photo;
    RgbImage inverted = photo;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                mirrored.pixels[(y * kWidth + x) * 3 + c] =
                    photo.pixels[(y * kWidth + kWidth - 1 - x) * 3 + c];
            }
        }
    }
    for (uint8_t& value : inverted.pixels) {
        value = static_cast<uint8_t>(255 - value);
    }
    std::vector<uint8_t> frames;
    std::string error;
    int k = 0;
    for (const RgbImage* image : {&photo, &mirrored, &inverted}) {
        YuvFrame frame;
        ASSERT_TRUE(frame.fromRgb(*image, NV12, kStride, kScanline, 0, error)) << error;
        frames.insert(frames.end(), frame.bytes.begin(), frame.bytes.end());
        ASSERT_TRUE(frame.writeRaw(work.file("single-" + std::to_string(++k) + ".nv12"), error));
    }
    ASSERT_TRUE(FileBytes::write(work.file("frames.nv12"), frames, error)) << error;
    const std::vector<std::string> geometry = {"--size",     "64x48", "--stride", "70",
                                               "--scanline", "52",    "--filter", kWarm};
    const auto withGeometry = [&](std::vector<std::string> args) {
        args.insert(args.end(), geometry.begin(), geometry.end());
        return args;
    };

    ToolResult result =
        run(withGeometry({"-i", "frames.nv12", "--raw-out", "out.nv12", "-o", "seq.png"}));
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    std::vector<uint8_t> out;
    ASSERT_TRUE(FileBytes::read(work.file("out.nv12"), out, error)) << error;
    ASSERT_EQ(out.size(), frames.size());
    for (const char* name : {"seq-0001.png", "seq-0002.png", "seq-0003.png"}) {
        EXPECT_EQ(readPng(work.file(name)).width, kWidth) << name;
    }
    const size_t size = frames.size() / 3;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "single-" + std::to_string(n) + ".nv12";
        result = run(withGeometry({"-i", name, "--raw-out", "one.nv12"}));
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
        std::vector<uint8_t> one;
        ASSERT_TRUE(FileBytes::read(work.file("one.nv12"), one, error)) << error;
        EXPECT_TRUE(std::equal(one.begin(), one.end(), out.begin() + (n - 1) * size));
    }

    // The same frames through standard input and output.
    result = run(withGeometry({"-i", "-", "--layout", "nv12", "--raw-out", "-"}), true,
                 work.file("frames.nv12"));
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_TRUE(std::vector<uint8_t>(result.out.begin(), result.out.end()) == out);
}

// Outputs that are not plain files stay what they are: a link keeps pointing at its target,
// which gets the bytes; a FIFO's reader gets them; /dev/stdout is the process's standard output.
TEST_F(FilterToolTest, OutputsThroughLinksFifosAndStandardOutput) {
    const std::vector<std::string> base = {"-i", "photo.png", "--filter", kWarm, "--quiet"};
    const auto runTo = [&](const std::string& name) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--raw-out", name});
        return run(args);
    };
    ToolResult result = runTo("reference.nv21");
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    std::vector<uint8_t> reference;
    std::string error;
    ASSERT_TRUE(FileBytes::read(work.file("reference.nv21"), reference, error)) << error;
    const auto contents = [&](const std::string& path) {
        std::vector<uint8_t> bytes;
        std::string ignored;
        FileBytes::read(path, bytes, ignored);
        return bytes;
    };
    const auto isLink = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };

    // A link to an existing file, and one to a file that does not exist yet.
    ASSERT_TRUE(FileBytes::write(work.file("old.nv21"), std::vector<uint8_t>(10, 1), error));
    ASSERT_EQ(::symlink("old.nv21", work.file("link.nv21").c_str()), 0);
    ASSERT_EQ(::symlink("new.nv21", work.file("dangling.nv21").c_str()), 0);
    for (const char* link : {"link.nv21", "dangling.nv21"}) {
        SCOPED_TRACE(link);
        result = runTo(link);
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
        EXPECT_TRUE(isLink(work.file(link)));
    }
    EXPECT_TRUE(contents(work.file("old.nv21")) == reference);
    EXPECT_TRUE(contents(work.file("new.nv21")) == reference);

    // A FIFO, read while the tool writes.
    ASSERT_EQ(::mkfifo(work.file("pipe.nv21").c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        const int fd = ::open(work.file("pipe.nv21").c_str(), O_RDONLY);
        uint8_t chunk[4096];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, chunk, sizeof(chunk))) > 0;) {
            received.insert(received.end(), chunk, chunk + got);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    });
    result = runTo("pipe.nv21");
    reader.join();
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    struct stat info {};
    ASSERT_EQ(::lstat(work.file("pipe.nv21").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(received == reference);

    // /dev/stdout: the bytes arrive on standard output, alone; the link stays.
    result = runTo("/dev/stdout");
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_TRUE(std::vector<uint8_t>(result.out.begin(), result.out.end()) == reference);
    EXPECT_TRUE(isLink("/dev/stdout"));
    std::vector<std::string> names = work.names();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".nv21.") != n.npos; }),
              0);
}

// A run ended by SIGINT or SIGTERM while it writes a long sequence leaves no temporary file.
TEST_F(FilterToolTest, InterruptedRunsLeaveNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t pid = startTool({"-i", "photo.png", "--frames", "20000", "--raw-out",
                                     "long.nv21", "--filter", kWarm, "--quiet"},
                                    work.file(""), logs.file(""), true);
        ASSERT_NE(pid, 0);
        // Waits until the temporary file holds a few frames.
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (const std::string& name : work.names()) {
                struct stat info {};
                writing =
                    writing || (name.rfind("long.nv21.", 0) == 0 &&
                                ::stat(work.file(name).c_str(), &info) == 0 && info.st_size > 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(writing);
        ::kill(pid, signal);
        const ToolResult result = waitTool(pid, logs.file(""));
        EXPECT_FALSE(result.exited && result.code == 0);
        EXPECT_EQ(work.names(), std::vector<std::string>{"photo.png"});
    }
}

// A YUV4MPEG2 stream of the test photo: `frames` copies, with `lineEnd` after the header
// and each frame line.
std::string photoStream(const RgbImage& photo, int frames, const std::string& lineEnd = "\n") {
    YuvFrame frame;
    std::string error;
    EXPECT_TRUE(frame.fromRgb(photo, NV21, kWidth, kHeight, 0, error)) << error;
    std::vector<uint8_t> planar(YuvFrame::planarSize(kWidth, kHeight));
    frame.toPlanar(planar.data(), kWidth, kHeight, YuvFrame::RangeMap::None);
    std::string stream = "YUV4MPEG2 W64 H48 F30:1 Ip A1:1 C420jpeg" + lineEnd;
    for (int k = 0; k < frames; ++k) {
        stream += "FRAME" + lineEnd + std::string(planar.begin(), planar.end());
    }
    return stream;
}

// With a standard descriptor closed, the outputs get nothing but their frames: the notes of a
// closed standard output and the progress of a closed standard error go nowhere, and a closed
// standard input reads as empty.
TEST_F(FilterToolTest, ClosedStandardDescriptorsLeaveTheOutputsAlone) {
    // Enough pictures that their notes fill standard output's buffer while the raw stream is
    // open; the photo comes through standard input, so the output's file is the first one
    // that a closed descriptor would go to.
    constexpr int kFrames = 160;
    const Streams base{work.file("photo.png"), "", {}};
    Streams noOutput = base;
    noOutput.closed = {STDOUT_FILENO};
    ToolResult result = runTool({"-i", "-", "--frames", std::to_string(kFrames), "-o", "seq.png",
                                 "--raw-out", "out.nv21", "--filter", kWarm},
                                work.file(""), logs.file(""), true, noOutput);
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_EQ(fileSize(work.file("out.nv21")), kFrames * YuvFrame::frameSize(kWidth, kHeight));

    Streams noError = base;
    noError.closed = {STDERR_FILENO};
    result = runTool({"-i", "-", "--frames", "3", "-o", "out.y4m", "--progress", "--filter", kWarm},
                     work.file(""), logs.file(""), true, noError);
    ASSERT_TRUE(result.exited && result.code == 0);
    Clip clip;
    EXPECT_TRUE(readClip(work.file("out.y4m"), clip));
    EXPECT_EQ(clip.frames.size(), 3u);

    result = runTool({"-i", "-", "--size", "64x48", "--raw-out", "in.nv21", "--filter", kWarm},
                     work.file(""), logs.file(""), false, Streams{"", "", {STDIN_FILENO}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "karvex-filter: standard input is empty\n");
}

// What -o writes, when its name tells nothing, comes from --format: a stream into a FIFO or
// the null device, raw frames into a file without an extension; a .yuv name is raw i420.
TEST_F(FilterToolTest, FormatOptionNamesWhatTheOutputHolds) {
    const std::vector<std::string> base = {"-i",       "photo.png", "--frames", "2",
                                           "--filter", kWarm,       "--quiet"};
    const auto runWith = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    };
    ToolResult result = runWith({"-o", "reference.y4m", "--raw-out", "reference.nv21"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    const std::string reference = readText(work.file("reference.y4m"));

    ASSERT_EQ(::mkfifo(work.file("stream").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readText(work.file("stream")); });
    result = runWith({"-o", "stream", "--format", "y4m"});
    reader.join();
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_EQ(received, reference);

    result = runWith({"-o", "/dev/null", "--format", "y4m"});
    EXPECT_TRUE(result.exited && result.code == 0) << result.err;
    result = runWith({"-o", "frames", "--format", "raw"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    EXPECT_EQ(readText(work.file("frames")), readText(work.file("reference.nv21")));

    // i420 raw frames are the stream's frames without their lines.
    result = runWith({"-o", "frames.yuv"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    Clip clip;
    ASSERT_TRUE(readClip(work.file("reference.y4m"), clip));
    std::string frames;
    for (const auto& frame : clip.frames) {
        frames += std::string(frame.begin(), frame.end());
    }
    EXPECT_EQ(readText(work.file("frames.yuv")), frames);
}

// --fps takes whole numbers, decimals and ratios, and the stream header states them exactly.
TEST_F(FilterToolTest, RatesAreWrittenExactly) {
    const std::pair<const char*, const char*> rates[] = {
        {"30000/1001", " F30000:1001 "}, {"29.97", " F29970:1000 "}, {"25", " F25:1 "}};
    for (const auto& [rate, field] : rates) {
        SCOPED_TRACE(rate);
        const ToolResult result =
            run({"-i", "photo.png", "-o", "rate.y4m", "--fps", rate, "--filter", kWarm});
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
        const std::string stream = readText(work.file("rate.y4m"));
        EXPECT_NE(stream.substr(0, stream.find('\n')).find(field), std::string::npos) << stream;
    }
}

// A picture name is numbered only for more than one frame: a stream of one frame gives the
// name as it stands, from a file and from a pipe, where only the stream's end tells.
TEST_F(FilterToolTest, OneFrameStreamsGiveOnePictureOfTheirName) {
    std::string error;
    for (const int frames : {1, 2}) {
        const std::string text = photoStream(photo, frames);
        ASSERT_TRUE(FileBytes::write(work.file(std::to_string(frames) + ".y4m"),
                                     std::vector<uint8_t>(text.begin(), text.end()), error));
    }
    ToolResult result = run({"-i", "1.y4m", "-o", "file.png", "--filter", kWarm});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    result = run({"-i", "-", "-o", "pipe.png", "--filter", kWarm}, true, work.file("1.y4m"));
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    result = run({"-i", "-", "-o", "two.png", "--filter", kWarm}, true, work.file("2.y4m"));
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    std::vector<std::string> names = work.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.y4m", "2.y4m", "file.png", "photo.png",
                                               "pipe.png", "two-0001.png", "two-0002.png"}));
    EXPECT_EQ(maxDifference(readPng(work.file("pipe.png")), readPng(work.file("two-0001.png"))), 0);
}

// A stream whose lines end in CR LF (a file that went through a text conversion) is read.
TEST_F(FilterToolTest, HeadersEndingInCrLfAreRead) {
    std::string error;
    for (const auto& [name, lineEnd] :
         std::vector<std::pair<std::string, std::string>>{{"lf.y4m", "\n"}, {"crlf.y4m", "\r\n"}}) {
        const std::string text = photoStream(photo, 2, lineEnd);
        ASSERT_TRUE(FileBytes::write(work.file(name),
                                     std::vector<uint8_t>(text.begin(), text.end()), error));
        const ToolResult result = run({"-i", name, "--raw-out", name + ".nv21", "--filter", kWarm});
        ASSERT_TRUE(result.exited && result.code == 0) << result.err;
    }
    EXPECT_EQ(fileSize(work.file("crlf.y4m.nv21")), 2 * YuvFrame::frameSize(kWidth, kHeight));
    EXPECT_EQ(readText(work.file("crlf.y4m.nv21")), readText(work.file("lf.y4m.nv21")));
}

// An output that cannot be written (here: beyond the file size limit) ends the run with the
// output's own name and the frame, and leaves no temporary file.
TEST_F(FilterToolTest, WriteErrorsNameTheOutputAndTheFrame) {
    // 16 KiB hold the header and three frames of 64x48; the limit's signal is ignored, so the
    // write fails with EFBIG.
    const std::string command = "cd " + work.file("") +
                                " && ulimit -f 16 && trap \"\" XFSZ && exec env "
                                "ASAN_OPTIONS=detect_leaks=0 " +
                                kTool + " -i photo.png --frames 20 -o out.y4m --quiet --filter " +
                                kWarm + " 2> " + logs.file("errors.txt");
    EXPECT_EQ(WEXITSTATUS(shell(command)), 1);
    const std::string err = readText(logs.file("errors.txt"));
    EXPECT_EQ(err.rfind("karvex-filter: cannot write \"out.y4m\": ", 0), 0u) << err;
    EXPECT_NE(err.find(" (frame 4)\n"), std::string::npos) << err;
    EXPECT_EQ(work.names(), std::vector<std::string>{"photo.png"});
}

// Frames are not written to a terminal.
TEST_F(FilterToolTest, FramesAreNotWrittenToATerminal) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string device = ::ptsname(terminal);
    for (const char* option : {"-o", "--raw-out"}) {
        SCOPED_TRACE(option);
        const ToolResult result =
            runTool({"-i", "photo.png", option, "-", "--filter", kWarm}, work.file(""),
                    logs.file(""), false, Streams{"", device, {}});
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err.rfind("karvex-filter: standard output is a terminal", 0), 0u)
            << result.err;
    }
    ::close(terminal);
}

// Frames that the engine cannot render are refused with its reason before the first frame
// is read, and so before the tool holds a frame's worth of memory: a header of 1.6 or 2.1 GB
// frames with 100 bytes after it, and a raw frame wider than any texture for the effect road.
TEST_F(FilterToolTest, FramesBeyondTheEngineAreRefusedBeforeTheirMemory) {
    constexpr long kMostKilobytes = 400 * 1024;
    constexpr int kWide = 32768;
    std::string error;
    for (const char* size : {"W32768 H32768", "W46340 H30000"}) {
        const std::string text =
            std::string("YUV4MPEG2 ") + size + " F25:1\nFRAME\n" + std::string(100, '\0');
        ASSERT_TRUE(FileBytes::write(work.file(std::string(size) + ".y4m"),
                                     std::vector<uint8_t>(text.begin(), text.end()), error));
    }
    ASSERT_TRUE(FileBytes::write(work.file("wide.nv21"),
                                 std::vector<uint8_t>(YuvFrame::frameSize(kWide, 2), 128), error));
    const std::vector<std::vector<std::string>> runs = {
        {"-i", "W32768 H32768.y4m", "-o", "x.y4m"},
        {"-i", "W46340 H30000.y4m", "-o", "x.y4m"},
        {"-i", "wide.nv21", "--size", std::to_string(kWide) + "x2", "--raw-out", "x.nv21",
         "--bloom"},
    };
    for (std::vector<std::string> args : runs) {
        SCOPED_TRACE(args[1]);
        args.insert(args.end(), {"--filter", kWarm});
        const ToolResult result = run(args);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err.rfind("karvex-filter: the engine cannot filter frames of ", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find("largest texture"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_LT(result.peakKilobytes, kMostKilobytes);
        std::vector<std::string> names = work.names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"W32768 H32768.y4m", "W46340 H30000.y4m",
                                                   "photo.png", "wide.nv21"}));
    }
}

TEST_F(FilterToolTest, HelpVersionAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool toStdout;
        const char* text;
    };
    const Case cases[] = {
        {{"--help"}, 0, true, "usage: karvex-filter"},
        {{"-h"}, 0, true, "--raw-out"},
        {{"--version"}, 0, true, "Karvex Render 1.4.9"},
        {{}, 2, false, "usage: karvex-filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        const ToolResult result = run(c.args, false);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.code, c.code);
        EXPECT_NE((c.toStdout ? result.out : result.err).find(c.text), std::string::npos);
        EXPECT_TRUE((c.toStdout ? result.err : result.out).empty());
    }
}

} // namespace
