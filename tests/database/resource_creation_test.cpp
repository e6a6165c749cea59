#include "database/resource_creation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "database/list_info.h"
#include "files.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

namespace fs = std::filesystem;

const char kListing[] =
    "game (\n\tname pacman\n\trom ( name pacman.6e size 4096 crc c1e6ab10 )\n)\n";
const char kListXml[] =
    "<?xml version=\"1.0\"?>\n<mame build=\"0.251\">\n\t<machine name=\"pacman\">"
    "<description>Pac-Man</description>"
    "<rom name=\"pacman.6e\" size=\"4096\" crc=\"c1e6ab10\"/></machine>\n</mame>\n";

// A program folder whose name needs quoting in any shell, with a fake MAME in it.
class ResourceCreation : public ::testing::Test {
  protected:
    ResourceCreation() : appDir_(scratch_.Path("app dir 'x' $HOME") + "/") {
        fs::create_directory(appDir_);
        test::WriteFile(appDir_ + "listing.txt", kListing);
        test::WriteFile(appDir_ + "listing.xml", kListXml);
    }

    // A shell script as MAME. It logs its arguments and working folder, and reads the listings
    // by relative names, so they are found only in the working folder it was given.
    void WriteMame(const std::string& name, const std::string& body, mode_t mode = 0755) {
        const std::string path = appDir_ + name;
        test::WriteFile(path, "#!/bin/sh\nprintf '%s|' \"$@\" >> args.log\npwd > pwd.log\n" + body);
        ::chmod(path.c_str(), mode);
    }

    std::string Res() const { return appDir_ + "Setwright.res"; }

    // Waits for the detached MAME to leave `expected` in the resource file.
    bool WaitForResourceFile(const std::string& expected) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(appDir_ + "done") && test::ReadFile(Res()) == expected) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    support::TempFolder scratch_;
    std::string appDir_;
};

const char kListInfoOnly[] =
    "case \"$1\" in -listinfo) echo noise >&2; cat listing.txt ;; *) exit 3 ;; esac\n";
// Today's MAME: no -listinfo, the listing comes from -listxml.
const char kListXmlOnly[] =
    "case \"$1\" in\n"
    "  -listinfo) echo 'Error: unknown option: -listinfo' >&2; exit 6 ;;\n"
    "  -listxml) cat listing.xml ;;\n"
    "esac\n";

TEST_F(ResourceCreation, FindsMameInAnyCaseOnlyWhenExecutable) {
    EXPECT_EQ(FindMameExecutable(appDir_), "");
    WriteMame("Mame", "", 0644);  // not executable
    fs::create_directory(appDir_ + "mame.exe");
    EXPECT_EQ(FindMameExecutable(appDir_), "");
    WriteMame("MAME.EXE", "");
    EXPECT_EQ(FindMameExecutable(appDir_), appDir_ + "MAME.EXE");
    WriteMame("mame", "");
    EXPECT_EQ(FindMameExecutable(appDir_), appDir_ + "mame");
    // Without the trailing separator too.
    EXPECT_EQ(FindMameExecutable(appDir_.substr(0, appDir_.size() - 1)), appDir_ + "mame");
    EXPECT_EQ(FindMameExecutable(scratch_.Path("no such folder")), "");

    // A link to an installed MAME elsewhere serves; a dangling link does not.
    const std::string other = scratch_.Path("other/");
    fs::create_directory(other);
    test::WriteFile(other + "real", "#!/bin/sh\n");
    ::chmod((other + "real").c_str(), 0755);
    fs::create_symlink(other + "real", other + "mame");
    EXPECT_EQ(FindMameExecutable(other), other + "mame");
    fs::remove(other + "real");
    EXPECT_EQ(FindMameExecutable(other), "");
}

TEST_F(ResourceCreation, WaitingRunWritesTheListingWithoutAShell) {
    WriteMame("mame", kListInfoOnly);
    test::WriteFile(Res(), "the old resource file");
    const Result<std::string> made = CreateResourceFileAndWait(appDir_);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made.value(), "resource file made by MAME \"" + appDir_ + "mame\" -listinfo");
    EXPECT_EQ(test::ReadFile(Res()), kListing);  // standard error is not in it
    EXPECT_EQ(test::ReadFile(appDir_ + "args.log"), "-listinfo|");
    EXPECT_EQ(test::ReadFile(appDir_ + "pwd.log"), appDir_.substr(0, appDir_.size() - 1) + "\n");
    EXPECT_FALSE(fs::exists(appDir_ + "Setwright.bat"));
    EXPECT_FALSE(fs::exists(Res() + ".new"));
}

TEST_F(ResourceCreation, TodaysMameIsAskedForItsXmlListing) {
    WriteMame("MAME.EXE", kListXmlOnly);
    const Result<std::string> made = CreateResourceFileAndWait(appDir_);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made.value(), "resource file made by MAME \"" + appDir_ +
                                "MAME.EXE\" -listxml (it refused -listinfo)");
    EXPECT_EQ(test::ReadFile(Res()), kListXml);
    EXPECT_EQ(test::ReadFile(appDir_ + "args.log"), "-listinfo|-listxml|");

    // The next load turns it into the text form.
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(Res(), listInfo);
    EXPECT_EQ(load.error + load.warning, "");
    EXPECT_EQ(test::ReadFile(Res()),
              test::Filtered({"game (", "\tname pacman", "\tdescription \"Pac-Man\"",
                              "\trom ( name pacman.6e size 4096 crc c1e6ab10 )", ")"}));
}

// A MAME that fails, or ends well without a game database, never costs the user the resource
// file: it stays byte for byte, the new file is gone, and the message gives MAME's exit status
// and what it last said.
TEST_F(ResourceCreation, FailedListingLeavesTheResourceFileAsItWas) {
    struct Case {
        const char* body;
        const char* message;
        const char* args;
    };
    const Case cases[] = {
        {"echo 'Error: no such option' >&2; exit 6\n",
         "ended with exit status 6 and wrote no listing; \"", "-listinfo|-listxml|"},
        {"kill -9 $$\n", "was ended by signal 9 and wrote no listing", "-listinfo|-listxml|"},
        {"echo 'game (' ; echo 'out of memory' >&2; exit 1\n", "ended with exit status 1; \"",
         "-listinfo|"},
        {"echo '<html>Not Found</html>'\n", "ended with exit status 0 but wrote no game database",
         "-listinfo|"},
    };
    const std::string old = "game (\r\n\tname galaga\r\n)\r\n";
    test::WriteFile(Res(), old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fs::remove(appDir_ + "args.log");
        WriteMame("mame", c.body);
        const Result<std::string> made = CreateResourceFileAndWait(appDir_);
        ASSERT_FALSE(made);
        const std::string& error = made.error();
        EXPECT_EQ(error.find("MAME \"" + appDir_ + "mame\" "), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("\"" + Res() + "\" was left as it was."), std::string::npos) << error;
        EXPECT_EQ(test::ReadFile(appDir_ + "args.log"), c.args);
        EXPECT_EQ(test::ReadFile(Res()), old);
        EXPECT_FALSE(fs::exists(Res() + ".new"));
    }

    // A program that cannot be executed at all.
    test::WriteFile(appDir_ + "mame", "#!/no/such/interpreter\n");
    const Result<std::string> made = CreateResourceFileAndWait(appDir_);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.errorNumber(), ENOENT);
    EXPECT_NE(
        made.error().find("Cannot start MAME \"" + appDir_ + "mame\": " + std::strerror(ENOENT)),
        std::string::npos)
        << made.error();
    EXPECT_EQ(test::ReadFile(Res()), old);
    EXPECT_FALSE(fs::exists(Res() + ".new"));
}

// The message quotes the last lines MAME wrote to standard error, however much it wrote, and
// a partial line at the start of what was kept is left out.
TEST_F(ResourceCreation, MessageQuotesTheLastLinesOfStandardError) {
    WriteMame("mame",
              "i=0; while [ $i -lt 20000 ]; do echo \"complaint number $i\" >&2; i=$((i+1)); "
              "done\necho >&2\necho '   ' >&2\nexit 2\n");
    const Result<std::string> made = CreateResourceFileAndWait(appDir_);
    ASSERT_FALSE(made);
    const std::string& error = made.error();
    const std::string said = "\rIts last lines on standard error:";
    ASSERT_NE(error.find(said), std::string::npos) << error;
    std::string expected = said;
    for (int i = 19995; i < 20000; ++i) {
        expected += "\rcomplaint number " + std::to_string(i);
    }
    EXPECT_EQ(error.substr(error.find(said)), expected);
    EXPECT_NE(error.find("ended with exit status 2"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Res()));
}

// A stale new file that a killed listing left behind is replaced; a link in its place is not
// followed, so what it points to is never written.
TEST_F(ResourceCreation, LeftoverNewFileOrLinkIsReplacedNotFollowed) {
    WriteMame("mame", kListInfoOnly);
    const std::string target = scratch_.Path("elsewhere");
    test::WriteFile(target, "not the program's");
    fs::create_symlink(target, Res() + ".new");
    const Result<std::string> made = CreateResourceFileAndWait(appDir_);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(test::ReadFile(Res()), kListing);
    EXPECT_EQ(test::ReadFile(target), "not the program's");
    EXPECT_FALSE(fs::exists(Res() + ".new"));
    EXPECT_FALSE(fs::is_symlink(Res() + ".new"));
}

TEST_F(ResourceCreation, WithoutMameNothingIsDeleted) {
    test::WriteFile(Res(), "the old resource file");
    for (bool wait : {false, true}) {
        const auto failure = [](const auto& made) { return made ? "" : made.error(); };
        const std::string error = wait ? failure(CreateResourceFileAndWait(appDir_))
                                       : failure(CreateResourceFile(appDir_));
        EXPECT_EQ(error,
                  "MAME was not found: there is no executable file named \"mame\" or "
                  "\"mame.exe\" in \"" +
                      appDir_ + "\", and no \"mame\" on the PATH or in /usr/games");
        EXPECT_EQ(test::ReadFile(Res()), "the old resource file");
    }
}

TEST_F(ResourceCreation, ResourceFileThatCannotBeMadeIsReported) {
    WriteMame("mame", kListInfoOnly);
    fs::create_directory(Res());
    test::WriteFile(Res() + "/keep", "x");
    const Result<void> made = CreateResourceFile(appDir_);
    EXPECT_FALSE(made);
    const std::string& error = made.error();
    EXPECT_EQ(error, "Cannot create \"" + Res() + "\": " + std::strerror(EISDIR));
    EXPECT_EQ(made.errorNumber(), EISDIR);
    EXPECT_FALSE(fs::exists(appDir_ + "args.log"));
    EXPECT_TRUE(fs::exists(Res() + "/keep"));
}

// The caller does not wait: the call returns while MAME is still running, leaves no child of
// its own behind, and the listing arrives later.
TEST_F(ResourceCreation, DetachedRunDoesNotWaitAndLeavesNoZombie) {
    WriteMame("mame",
              "while [ ! -e go ]; do sleep 0.02; done\n"
              "case \"$1\" in -listinfo) cat listing.txt ;; esac\n"
              ": > done\n");
    test::WriteFile(Res(), "the old resource file");
    const Result<void> started = CreateResourceFile(appDir_);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(test::ReadFile(Res()), "the old resource file");  // until the listing is good
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    test::WriteFile(appDir_ + "go", "");
    EXPECT_TRUE(WaitForResourceFile(kListing));
    EXPECT_EQ(test::ReadFile(appDir_ + "args.log"), "-listinfo|");
    EXPECT_FALSE(fs::exists(appDir_ + "Setwright.bat"));
}

TEST_F(ResourceCreation, DetachedRunFallsBackToTheXmlListing) {
    WriteMame("mame", std::string(kListXmlOnly) + "[ \"$1\" = -listxml ] && : > done\n");
    Database db;
    db.listInfo.AssignFiltered(kListing);
    db.groups[Group::Classic].games.push_back(SetLine{true, "pacman", 1});
    db.resFileSize = 123;
    const Result<void> started = CreateResourceFile(appDir_, db);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(db.listInfo.empty());
    EXPECT_TRUE(db.groups[Group::Classic].games.empty());
    EXPECT_EQ(db.resFileSize, 123);
    EXPECT_TRUE(WaitForResourceFile(kListXml));
    EXPECT_EQ(test::ReadFile(appDir_ + "args.log"), "-listinfo|-listxml|");
}

}  // namespace
}  // namespace sw
