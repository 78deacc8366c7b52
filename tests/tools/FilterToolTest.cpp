// Runs the karvex-filter binary as a user would and checks the files it leaves behind.
#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"
#include "imageio/YuvFrame.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef KARVEX_FILTER_TOOL
#define KARVEX_FILTER_TOOL ""
#endif

extern char** environ;

using karvex::test::TempFolder;
using karvex::tools::FileBytes;
using karvex::tools::ImageFile;
using karvex::tools::RgbImage;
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
};

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the tool with `args` in `folder`, stdout and stderr going to files in `logFolder`.
// A run that renders opens EGL displays, which leave Mesa allocations that the leak checker
// cannot attribute; like the GL suites, such runs go without leak checking in sanitizer builds.
ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& logFolder, bool renders) {
    std::vector<std::string> all = {kTool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string outPath = logFolder + "/stdout.txt";
    const std::string errPath = logFolder + "/stderr.txt";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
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
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    ToolResult result;
    const int spawned =
        posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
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

    ToolResult run(const std::vector<std::string>& args, bool renders = true) {
        return runTool(args, work.file(""), logs.file(""), renders);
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

    // A padded raw NV12 frame, told by its extension.
    YuvFrame frame;
    std::string error;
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
        {{"--format", "nv12"}, NV12, kWidth, kHeight},
        {{"--format", "yv12"}, YV12, kWidth, kHeight},
        {{"--stride", "70", "--scanline", "52"}, NV21, 70, 52},
        {{"--two-buffers", "--stride", "66"}, NV21, 66, kHeight},
        {{"--format", "nv12", "--two-buffers"}, NV12, kWidth, kHeight},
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
                             "--fps", "12", "--sprites", "--glitch-seed", "7"});
    ASSERT_TRUE(result.exited && result.code == 0) << result.err;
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

// Every refused run says why in one line, exits with an error and writes nothing.
TEST_F(FilterToolTest, BadInvocationsFailWithoutOutput) {
    std::string error;
    ASSERT_TRUE(FileBytes::write(work.file("short.nv21"), std::vector<uint8_t>(100, 0), error));
    ASSERT_TRUE(FileBytes::write(work.file("tiny.bin"), std::vector<uint8_t>(20, 0), error));
    ASSERT_TRUE(FileBytes::write(work.file("notes.txt"), std::vector<uint8_t>(4096, 'a'), error));
    const std::vector<std::string> photoIn = {"-i", "photo.png", "-o", "x.png", "--filter", kWarm};
    const std::vector<std::string> rawIn = {"-i", "short.nv21", "-o", "x.png", "--filter", kWarm};
    struct Case {
        const char* what;
        std::vector<std::string> base;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"no input", {"-o", "x.png", "--filter", kWarm}, {}},
        {"no output", {"-i", "photo.png", "--filter", kWarm}, {}},
        {"no filter", {"-i", "photo.png", "-o", "x.png"}, {}},
        {"missing input", {"-i", "absent.png", "-o", "x.png", "--filter", kWarm}, {}},
        {"neither photo nor raw", {"-i", "notes.txt", "-o", "x.png", "--filter", kWarm}, {}},
        {"raw of the wrong size", rawIn, {"--size", "64x48"}},
        {"raw without a size", rawIn, {}},
        {"odd size", rawIn, {"--size", "63x48"}},
        {"zero size", rawIn, {"--size", "0x48"}},
        {"stride below the width", rawIn, {"--size", "64x48", "--stride", "60"}},
        {"scanline below the height", photoIn, {"--scanline", "40"}},
        {"format against the extension", rawIn, {"--size", "8x6", "--format", "nv12"}},
        {"size for a photo", photoIn, {"--size", "64x48"}},
        {"unknown filter", {"-i", "photo.png", "-o", "x.png", "--filter", "none.bin"}, {}},
        {"missing table folder", photoIn, {"--lut-dir", "no-such-folder"}},
        {"table too short", photoIn, {"--lut-dir", ".", "--filter", "tiny.bin"}},
        {"intensity not a number", photoIn, {"--intensity", "strong"}},
        {"intensity above 1", photoIn, {"--intensity", "1.5"}},
        {"orientation out of range", photoIn, {"--orientation", "4"}},
        {"negative flags", photoIn, {"--flags", "-1"}},
        {"five vignette numbers", photoIn, {"--vignette", "0.1,0.2,0.3,0.4,0.5"}},
        {"vignette with effects", photoIn, {"--vignette", "-0.4,1,0.5,0,0,1", "--bloom"}},
        {"glitch seed too large", photoIn, {"--glitch-seed", "3000000000"}},
        {"fractional sprite seed", photoIn, {"--zorbel-seed", "{\"s\":1.5,\"g\":0}"}},
        // Nearly the 128 KiB that one argument may hold: deep enough to overflow the stack of a
        // parser that nests on it.
        {"deeply nested sprite seed", photoIn, {"--zorbel-seed", std::string(131000, '[')}},
        {"zero frames", photoIn, {"--frames", "0"}},
        {"zero fps", photoIn, {"--fps", "0"}},
        {"optimization 2", photoIn, {"--optimization", "2"}},
        {"option without value", photoIn, {"--stride"}},
        {"unknown option", photoIn, {"--sharpen"}},
        {"output not png", {"-i", "photo.png", "-o", "x.jpg", "--filter", kWarm}, {}},
        {"output folder missing", {"-i", "photo.png", "-o", "none/x.png", "--filter", kWarm}, {}},
        {"two frame numbers", {"-i", "photo.png", "-o", "%d%d.png", "--filter", kWarm}, {}},
        {"raw output on the output", photoIn, {"--raw-out", "x.png"}},
    };
    const std::vector<std::string> inputs = {"notes.txt", "photo.png", "short.nv21", "tiny.bin"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Refused runs stop before the engine starts, so they are checked for leaks as well.
        const ToolResult result = run(args, false);
        EXPECT_TRUE(result.exited);
        EXPECT_NE(result.code, 0);
        EXPECT_EQ(result.err.rfind("karvex-filter: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        std::vector<std::string> names = work.names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, inputs);
    }
}

TEST_F(FilterToolTest, DemoWritesTheGallery) {
    const ToolResult result = run({});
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

} // namespace
