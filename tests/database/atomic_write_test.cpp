// The atomic replace of the program's own files (the resource file, the report): a new file of
// a name of its own, synced, then renamed over the old one.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "database/text.h"
#include "files.h"

namespace sw::test {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, ReplacesKeepingTheModeAndLeavesNothingBeside) {
    support::TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    const mode_t mask = ::umask(022);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "first\r\n", &error)) << error;
    EXPECT_EQ(ModeOf(path), 0644u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "second\r\n", &error)) << error;
    ::umask(mask);
    EXPECT_EQ(ReadFile(path), "second\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Names(dir.Path("")), std::vector<std::string>{"Setwright.res"});
}

// A link planted where a fixed temporary name would be is never written through.
TEST(WriteFileAtomically, NeverWritesThroughALinkBesideTheFile) {
    support::TempFolder dir;
    const std::string path = dir.Path("Missing Games.txt");
    WriteFile(dir.Path("victim"), "keep me");
    for (const char* suffix : {".new", ".tmp", "~"}) {
        std::filesystem::create_symlink(dir.Path("victim"), path + suffix);
    }
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "report\r\n", &error)) << error;
    EXPECT_EQ(ReadFile(dir.Path("victim")), "keep me");
    EXPECT_EQ(ReadFile(path), "report\r\n");
}

TEST(WriteFileAtomically, FailureNamesTheFileAndLeavesTheOldOne) {
    support::TempFolder dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.Path("no/such/folder/x.txt"), "x", &error));
    EXPECT_NE(error.find(dir.Path("no/such/folder/x.txt")), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // A folder in the file's place: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(dir.Path("report/sub"));
    EXPECT_FALSE(WriteFileAtomically(dir.Path("report"), "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("report/sub")));
    EXPECT_EQ(Names(dir.Path("")), std::vector<std::string>{"report"});
}

}  // namespace
}  // namespace sw::test
