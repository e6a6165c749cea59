// New ROMs emptied beside the first blocks: on a thread of its own, or at once when the system
// grants none; a folder that may not be emptied is a failure that names it.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <system_error>

#include "run/background_emptying.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

ThreadStarter RefusedThreads() {
    return [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
}

TEST(BackgroundEmptying, EmptiesNewRomsOnAThreadOrAtOnce) {
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "on a thread" : "no thread granted");
        const support::TempFolder temp("sw-emptying");
        const std::string app = temp.Path();
        support::MakeFolders(app + "New ROMs/game");
        support::WriteFile(app + "New ROMs/old.zip", "old");
        support::WriteFile(app + "New ROMs/game/disk.chd", "chd");
        BackgroundEmptying emptying(app, app + "New ROMs/",
                                    threads ? SystemThreads() : RefusedThreads());
        if (!threads) {  // done before the constructor returned
            EXPECT_FALSE(std::filesystem::exists(app + "New ROMs/old.zip"));
        }
        EXPECT_TRUE(emptying.Wait().ok());
        EXPECT_FALSE(std::filesystem::exists(app + "New ROMs/old.zip"));
        EXPECT_FALSE(std::filesystem::exists(app + "New ROMs/game/disk.chd"));
    }
}

TEST(BackgroundEmptying, ALinkInPlaceOfNewRomsIsAFailureNamingIt) {
    const support::TempFolder temp("sw-emptying");
    const std::string app = temp.Path();
    support::MakeFolders(app + "elsewhere");
    support::WriteFile(app + "elsewhere/keep.zip", "keep");
    ASSERT_EQ(symlink((app + "elsewhere").c_str(), (app + "New ROMs").c_str()), 0);
    BackgroundEmptying emptying(app, app + "New ROMs/", SystemThreads());
    const Result<void> emptied = emptying.Wait();
    ASSERT_FALSE(emptied.ok());
    EXPECT_NE(emptied.error().find("\"" + app + "New ROMs\" is a link"), std::string::npos)
        << emptied.error();
    EXPECT_TRUE(std::filesystem::exists(app + "elsewhere/keep.zip"));
}

}  // namespace
}  // namespace sw::test
