#include "imageio/OutputFile.h"
#include "imageio/FileBytes.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using karvex::test::TempFolder;
using karvex::tools::FileBytes;
using karvex::tools::OutputFile;

namespace {

const std::vector<uint8_t> kOld(10, 1);
const std::vector<uint8_t> kNew(100, 2);

std::vector<uint8_t> contents(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    FileBytes::read(path, bytes, ignored);
    return bytes;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// A replaced file keeps every permission bit, the set-user-id, set-group-id and sticky bits
// included; a new one gets the permissions of a plain creation.
TEST(OutputFile, ReplacedFilesKeepTheirModeBits) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    std::string error;
    for (const mode_t mode :
         {mode_t(0640), mode_t(07755), mode_t(04700), mode_t(02750), mode_t(01604)}) {
        SCOPED_TRACE(mode);
        const std::string path = folder.file("out.bin");
        ASSERT_TRUE(FileBytes::write(path, kOld, error)) << error;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(modeOf(path), mode);
        ASSERT_TRUE(FileBytes::write(path, kNew, error)) << error;
        EXPECT_EQ(contents(path), kNew);
        EXPECT_EQ(modeOf(path), mode);
    }
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(FileBytes::write(folder.file("new.bin"), kNew, error)) << error;
    ::umask(mask);
    EXPECT_EQ(modeOf(folder.file("new.bin")), mode_t(0644));
}

// An output that cannot be put in place, because its name became a folder while it was
// written, is refused, and its temporary file is gone.
TEST(OutputFile, CommitRefusesWhenTheDestinationBecameAFolder) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.file("out.y4m");
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.open(path, error)) << error;
    ASSERT_TRUE(output.write(kNew.data(), kNew.size(), error)) << error;
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    EXPECT_FALSE(output.commit(error));
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.y4m"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A file that its permissions do not let anyone write stays as it is, for every user.
TEST(OutputFile, ReadOnlyFilesAreNotReplaced) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.file("kept.bin");
    std::string error;
    ASSERT_TRUE(FileBytes::write(path, kOld, error)) << error;
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    OutputFile output;
    EXPECT_FALSE(output.open(path, error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_FALSE(FileBytes::write(path, kNew, error));
    EXPECT_EQ(contents(path), kOld);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.bin"});
}
