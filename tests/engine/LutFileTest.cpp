/*
 * Checks how a colour table file is measured, named and loaded. A table is a cube with four bytes
 * per entry, and its edge is derived from the file's length alone. The static helpers are tested
 * on plain numbers and strings, while read() works on real files in a temporary folder and has to
 * leave the object either with the whole file or empty.
 */
#include "engine/LutFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder of table files of its own, removed with them at the end.
class LutFileTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(temp.valid()); }

    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        return temp.write(name, bytes);
    }

    karvex::test::TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    const std::string folder = temp.path();
};

// The edge is the largest n for which 4 * n * n * n bytes fit in the file; bytes beyond that are
// ignored. 4 * 4095 bytes are one entry short of edge 16 and give 15.
TEST(LutFileEdgeTest, EdgeIsTheLargestCubeInTheFile) {
    const struct {
        uint64_t length;
        int edge;
    } cases[] = {{0, 0},
                 {3, 0},
                 {4, 1},
                 {16 * 1024, 16},
                 {4 * 4095, 15},
                 {4 * 33 * 33 * 33, 33},
                 {4 * 33 * 33 * 33 + 17, 33},
                 {4ull * 1625 * 1625 * 1625, 1625}};
    for (const auto& c : cases) {
        EXPECT_EQ(LutFile::edgeLength(c.length), c.edge) << c.length;
    }
    // Around every cube the single-precision root would round either way.
    for (uint64_t n = 1; n <= 1024; ++n) {
        ASSERT_EQ(LutFile::edgeLength(4 * n * n * n), static_cast<int>(n));
        // One byte less than a full cube has to drop to the next smaller edge; for n = 1 that is 3
        // bytes and edge 0.
        ASSERT_EQ(LutFile::edgeLength(4 * n * n * n - 1), static_cast<int>(n - 1));
    }
}

// The slices lie side by side, so the texture is edge * edge wide: 128 gives 16384 and just fits,
// 129 gives 16641 and does not.
TEST(LutFileEdgeTest, TablesFitTexturesOfTheirSquaredEdge) {
    EXPECT_TRUE(LutFile::fitsTexture(128, 16384));
    EXPECT_FALSE(LutFile::fitsTexture(129, 16384));
    EXPECT_TRUE(LutFile::fitsTexture(64, 4096));
    EXPECT_FALSE(LutFile::fitsTexture(65, 4096));
    EXPECT_TRUE(LutFile::fitsTexture(1 << 20, 0)) << "a limit not asked yet holds any table";
}

// A slash anywhere, or a name that is just one or two dots, is refused, since it could lead out of
// the table folder. Dots inside a longer name are harmless.
TEST(LutFileEdgeTest, IdentifiersAreFileNames) {
    for (const char* id : {"look.bin", "p4_1.cube.rgb.bin", "..look", "look..", ".hidden"}) {
        EXPECT_TRUE(LutFile::isFileName(id)) << id;
    }
    for (const char* id : {".", "..", "../look.bin", "/tmp/look.bin", "sub/look.bin", "look/"}) {
        EXPECT_FALSE(LutFile::isFileName(id)) << id;
    }
}

TEST_F(LutFileTest, ReadsARegularFileWhole) {
    // 113 bytes: a cube of edge 3 takes 108, and the 5 left over must be loaded too.
    std::vector<uint8_t> bytes(4 * 3 * 3 * 3 + 5);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The step of 7 gives all 113 bytes different values, so a shifted or repeated block would
        // show.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    LutFile table;
    EXPECT_EQ(table.data(), nullptr);
    ASSERT_EQ(table.read(write("look.bin", bytes), 0), LutFile::Outcome::kRead);
    EXPECT_EQ(table.edge(), 3);
    ASSERT_NE(table.data(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(table.data(), table.data() + bytes.size()), bytes);
}

TEST_F(LutFileTest, OnlyRegularFilesThatFitATextureAreRead) {
    const std::string empty = write("empty.bin", {});
    // Edge 5 needs a texture 25 wide, so the limits 24 and 25 below fall on either side of it.
    const std::string wide = write("wide.bin", std::vector<uint8_t>(4 * 5 * 5 * 5, 9));
    const std::string directory = folder + "/folder";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // Opened for reading, a FIFO without a writer would wait for one.
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int largestTexture;
        LutFile::Outcome outcome;
    } cases[] = {
        {folder + "/missing.bin", 0, LutFile::Outcome::kMissing},
        {empty, 0, LutFile::Outcome::kUnreadable},
        {directory, 0, LutFile::Outcome::kUnreadable},
        {fifo, 0, LutFile::Outcome::kUnreadable},
        {wide, 24, LutFile::Outcome::kUnreadable},
        {wide, 25, LutFile::Outcome::kRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.largestTexture));
        LutFile table;
        // Loads a good table first, so that a failed second read has something to discard.
        ASSERT_EQ(table.read(wide, 0), LutFile::Outcome::kRead);
        EXPECT_EQ(table.read(c.path, c.largestTexture), c.outcome);
        const bool read = c.outcome == LutFile::Outcome::kRead;
        EXPECT_EQ(table.data() != nullptr, read) << "a failed read keeps no earlier table";
        EXPECT_EQ(table.edge(), read ? 5 : 0);
    }
}

} // namespace
