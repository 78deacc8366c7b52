/*
 * Checks the conversion of cube text and HaldCLUT images into a raw table file, through the
 * LutConverter class and through the command line tool. The tool test runs the program in a shell
 * and looks at its exit code and both output streams. The converter tests cover how the format is
 * chosen, the exact bytes written, and that a failed run leaves an earlier output and the folder
 * as they were.
 */
#include "lut/LutConverter.h"

#include "TempFolder.h"
#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#ifndef KARVEX_LUT_TOOL
// Keeps the code compiling when the build gives no tool path; the LutTool test looks at the value
// at run time and skips itself.
#define KARVEX_LUT_TOOL ""
#endif

using karvex::test::TempFolder;
using karvex::tools::ImageFile;
using karvex::tools::LutConverter;
using karvex::tools::LutTable;
using karvex::tools::RgbImage;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// The identity table of edge 2: 2^3 = 8 entries, with red changing fastest and blue slowest.
const std::string kCube2 = "LUT_3D_SIZE 2\n"
                           "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
// after a failure the caller's comparison still runs.
std::vector<uint8_t> read(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(karvex::tools::FileBytes::read(path, bytes, error)) << error;
    return bytes;
}

// A file that cannot be opened gives empty text, not an error.
std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// --help and --version are answers, on standard output; a wrong command line is an error with
// the usage.
TEST(LutTool, HelpVersionAndUsage) {
    const std::string tool = KARVEX_LUT_TOOL;
    if (tool.empty()) {
        GTEST_SKIP() << "karvex-lut is not part of this build";
    }
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        const char* args;
        int code;
        bool toStdout;
        const char* start;
    };
    const char* usage = "usage: karvex-lut";
    // A lone input name is a wrong command line as well, since the output is missing; both wrong
    // forms must exit with 2.
    for (const Case& c : {Case{"--help", 0, true, usage}, Case{"-h", 0, true, usage},
                          Case{"", 2, false, usage}, Case{"a.cube", 2, false, usage},
                          Case{"--version", 0, true, "karvex-lut, Karvex Render 1.4.9_b116\n"}}) {
        SCOPED_TRACE(c.args);
        const std::string out = folder.file("out.txt");
        const std::string err = folder.file("err.txt");
        // The shell performs the redirections. The result is a wait status, not the exit code, so
        // WIFEXITED must hold before WEXITSTATUS means anything.
        const int status = std::system((tool + " " + c.args + " > " + out + " 2> " + err).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(readText(c.toStdout ? out : err).rfind(c.start, 0), 0u);
        // The other stream must stay silent, so that help never mixes with errors.
        EXPECT_TRUE(readText(c.toStdout ? err : out).empty());
    }
}

TEST(LutConverter, TellsTheFormatByContentOrName) {
    RgbImage hald;
    // 8 x 8 is the size of level 2, hence edge 4 below; the black pixels do not matter here.
    hald.width = hald.height = 8;
    hald.pixels.assign(8 * 8 * 3, 0);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(ImageFile::encodePng(hald, png, error)) << error;
    const std::vector<uint8_t> cube = bytesOf(kCube2);

    using Format = LutConverter::Format;
    EXPECT_EQ(LutConverter::detect("look.cube", cube.data(), cube.size()), Format::Cube);
    EXPECT_EQ(LutConverter::detect("look", cube.data(), cube.size()), Format::Cube);
    // PNG content wins over a .cube name. Without it, a .png name in any letter case still selects
    // Hald, and other names fall back to Cube.
    EXPECT_EQ(LutConverter::detect("look.cube", png.data(), png.size()), Format::Hald);
    EXPECT_EQ(LutConverter::detect("hald", png.data(), png.size()), Format::Hald);
    EXPECT_EQ(LutConverter::detect("HALD.PNG", cube.data(), cube.size()), Format::Hald);

    LutTable table;
    ASSERT_TRUE(LutConverter::convert("hald", png, table, error)) << error;
    EXPECT_EQ(table.edge, 4);
    ASSERT_TRUE(LutConverter::convert("look", cube, table, error)) << error;
    EXPECT_EQ(table.edge, 2);
    // The name selects Hald although the bytes are cube text, so the PNG reader refuses them and
    // the message starts with the input name.
    EXPECT_FALSE(LutConverter::convert("look.png", cube, table, error));
    EXPECT_EQ(error, "look.png: PNG: not a PNG file");
}

TEST(LutConverter, WritesTheRawTableOrNothing) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string good = folder.write("good.cube", bytesOf(kCube2));
    const std::string bad = folder.write("bad.cube", bytesOf("LUT_3D_SIZE 2\n0 0 0\n"));
    const std::string output = folder.file("table.bin");

    LutTable table;
    std::string error;
    ASSERT_TRUE(LutConverter::run(good, output, table, error)) << error;
    // Eight entries of four bytes with no header: the cube's 0 and 1 become 0 and 255, and an
    // alpha of 255 is added. The second entry, 1 0 0, is written as 255, 0, 0, 255.
    const std::vector<uint8_t> expected = {0,   0,   0,   255, 255, 0,   0,   255, 0,   255, 0,
                                           255, 255, 255, 0,   255, 0,   0,   255, 255, 255, 0,
                                           255, 255, 0,   255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(read(output), expected);

    // A failed conversion keeps the previous output and leaves no temporary file behind.
    EXPECT_FALSE(LutConverter::run(bad, output, table, error));
    // The size line promises 2^3 = 8 entries, but the text holds one.
    EXPECT_EQ(error, bad + ": LUT_3D_SIZE 2 needs 8 entries, found 1");
    EXPECT_EQ(read(output), expected);
    EXPECT_FALSE(LutConverter::run(folder.file("missing.cube"), output, table, error));
    EXPECT_NE(error.find("missing.cube"), std::string::npos) << error;
    EXPECT_FALSE(LutConverter::run(good, folder.file("no/such/folder/table.bin"), table, error));
    EXPECT_NE(error.find("no/such/folder/table.bin"), std::string::npos) << error;
    std::vector<std::string> names = folder.names();
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // files.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.cube", "good.cube", "table.bin"}));
}
