// The atomic replace of the program's own files (the resource file, the report): a new file of
// a name of its own, synced, then renamed over the old one.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/atomic_write.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    const Result<void> first = WriteFileAtomically(path, "first\r\n");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(ModeOf(path), 0644u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const Result<void> second = WriteFileAtomically(path, "second\r\n");
    ASSERT_TRUE(second) << second.error();
    ::umask(mask);
    EXPECT_EQ(ReadFile(path), "second\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Names(dir.Path("")), std::vector<std::string>{"Setwright.res"});
}

// A link planted where a fixed temporary name would be is never written through.
TEST(WriteFileAtomically, NeverWritesThroughALinkBesideTheFile) {
    support::TempFolder dir;
    const std::string path = dir.Path("Missing Games.txt");
    dir.WriteFile("victim", "keep me");
    for (const char* suffix : {".new", ".tmp", "~"}) {
        std::filesystem::create_symlink(dir.Path("victim"), path + suffix);
    }
    const Result<void> written = WriteFileAtomically(path, "report\r\n");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(ReadFile(dir.Path("victim")), "keep me");
    EXPECT_EQ(ReadFile(path), "report\r\n");
}

// A name at the file system's limit (255 bytes here) still has room for the new file beside it:
// its scratch name keeps only the head of the name, cut before a character.
TEST(WriteFileAtomically, ANameAtTheLimitIsWrittenToo) {
    support::TempFolder dir;
    std::string accented = "x";
    while (accented.size() < 255) {
        accented += "\xc3\xa9";  // two bytes, the 40th byte inside one
    }
    for (const std::string& name : {std::string(251, 'a') + ".zip", accented}) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(name.size(), 255u);
        const Result<void> written = WriteFileAtomically(dir.Path(name), "bytes");
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(ReadFile(dir.Path(name)), "bytes");
        EXPECT_EQ(Names(dir.Path("")), std::vector<std::string>{name});
        std::filesystem::remove(dir.Path(name));
    }
}

TEST(WriteFileAtomically, FailureNamesTheFileAndLeavesTheOldOne) {
    support::TempFolder dir;
    const Result<void> missing = WriteFileAtomically(dir.Path("no/such/folder/x.txt"), "x");
    EXPECT_FALSE(missing);
    const std::string& error = missing.error();
    EXPECT_NE(error.find(dir.Path("no/such/folder/x.txt")), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // A folder in the file's place: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(dir.Path("report/sub"));
    EXPECT_FALSE(WriteFileAtomically(dir.Path("report"), "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("report/sub")));
    EXPECT_EQ(Names(dir.Path("")), std::vector<std::string>{"report"});
}

}  // namespace
}  // namespace sw::test
