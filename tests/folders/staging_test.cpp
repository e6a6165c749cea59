// A staged zip put in its place by one rename, or, across file systems, by a copy that is
// synced and read back before it takes the target's name; a refusal names the zip and leaves
// both files as they were.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "folders/io_error.h"
#include "folders/staging.h"
#include "support/collection_builder.h"
#include "support/crc_forge.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The staged zip in out/, the target in New ROMs/, each folder open; `rename` counts its calls
// and fails with `error` (0: renames).
struct Staging {
    support::TempFolder temp{"sw-staging"};
    std::string out = temp.MakeFolder("out");
    std::string newRoms = temp.MakeFolder("New ROMs");
    int outFd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int newRomsFd = ::open(newRoms.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int renames = 0;

    ~Staging() {
        ::close(outFd);
        ::close(newRomsFd);
    }
    void Move(int error) {
        MoveStagedZip({outFd, "game.zip", out + "game.zip"},
                      {newRomsFd, "game.zip", newRoms + "game.zip"},
                      [this, error](int from, const char* a, int to, const char* b) {
                          ++renames;
                          if (error == 0) {
                              return ::renameat(from, a, to, b);
                          }
                          errno = error;
                          return -1;
                      });
    }
};

TEST(MoveStagedZip, RenamesOnceOrCopiesAcrossFileSystems) {
    const std::string bytes = support::RandomBytes(300000, 3);
    for (const int error : {0, EXDEV}) {
        SCOPED_TRACE(error == 0 ? "renamed" : "across file systems");
        Staging staging;
        support::WriteFile(staging.out + "game.zip", bytes);
        support::WriteFile(staging.newRoms + "game.zip", "an older zip of that name");
        staging.Move(error);
        EXPECT_EQ(staging.renames, 1);
        EXPECT_EQ(support::ReadFile(staging.newRoms + "game.zip"), bytes);
        EXPECT_EQ(FilesIn(staging.out), std::set<std::string>{});
        EXPECT_EQ(FilesIn(staging.newRoms), std::set<std::string>{"game.zip"});
    }
}

TEST(MoveStagedZip, ARefusalNamesTheZipAndLeavesBothAsTheyWere) {
    Staging staging;
    support::WriteFile(staging.out + "game.zip", "staged");
    support::WriteFile(staging.newRoms + "game.zip", "older");
    try {
        staging.Move(EACCES);
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("\"" + staging.newRoms + "game.zip\""), std::string::npos) << text;
        EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    }
    EXPECT_EQ(staging.renames, 1);
    EXPECT_EQ(support::ReadFile(staging.out + "game.zip"), "staged");
    EXPECT_EQ(support::ReadFile(staging.newRoms + "game.zip"), "older");

    // Across file systems, a staged zip that is gone leaves the older one in place.
    std::filesystem::remove(staging.out + "game.zip");
    EXPECT_THROW(staging.Move(EXDEV), IoError);
    EXPECT_EQ(support::ReadFile(staging.newRoms + "game.zip"), "older");
    EXPECT_EQ(FilesIn(staging.newRoms), std::set<std::string>{"game.zip"});
}

}  // namespace
}  // namespace sw
