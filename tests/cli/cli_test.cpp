// setwright-cli run as a user types it: the files it leaves and its exit status.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <regex>

#include "../run/collection_fixture.h"
#include "setwright_version.h"
#include "support/collection.h"
#include "support/crc_forge.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

extern char** environ;

namespace sw::test {
namespace {

struct CliResult {
    int status = -1;  // the exit status, or 128 + signal
    std::string out, err;
};

int ExitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : -1;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// This process's environment with `extra` ("NAME=value" each) put in, for a child: a variable
// given there takes the place of the one of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        if (std::none_of(extra.begin(), extra.end(),
                         [&](const std::string& e) { return nameOf(e) == name; })) {
            env.push_back(*entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts the program with its output and error into pipes, with `extraEnv` added to its
// environment.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;

    Child() = default;  // one started otherwise
    explicit Child(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}) {
        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        std::vector<std::string> argv{SETWRIGHT_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        std::vector<std::string> env = EnvironmentWith(extraEnv);
        std::vector<char*> envPointers;
        for (std::string& entry : env) {
            envPointers.push_back(entry.data());
        }
        envPointers.push_back(nullptr);
        if (posix_spawn(&pid, SETWRIGHT_CLI_PATH, &actions, nullptr, pointers.data(),
                        envPointers.data()) != 0) {
            ADD_FAILURE() << "cannot start " << SETWRIGHT_CLI_PATH;
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        out = outPipe[0];
        err = errPipe[0];
    }

    CliResult Finish(std::string errSoFar = "") {
        CliResult result;
        result.err = std::move(errSoFar) + ReadAll(err);
        result.out = ReadAll(out);
        int waitStatus = 0;
        waitpid(pid, &waitStatus, 0);
        result.status = ExitStatusOf(waitStatus);
        close(out);
        close(err);
        return result;
    }
};

CliResult RunCli(const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {}) {
    return Child(args, extraEnv).Finish();
}

class CliTest : public CollectionTest {
  protected:
    std::vector<std::string> Base() const { return {"--home", appDir, "--rompath", romDir}; }
    std::vector<std::string> With(std::vector<std::string> more) const {
        std::vector<std::string> args = Base();
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(CliTest, ScanWritesTheReportAndPrintsTheSummary) {
    const CliResult r = RunCli(With({"--save-missing-roms", "--bad-dumps-must-exist"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report(),
              CrLf(Concat({ClassicSection(), MissingRomsHeading(), ClassicMissingRoms()})));
    EXPECT_NE(r.out.find("Total :               n/a         6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Missing :             n/a         3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Processed :                       6\n"), std::string::npos) << r.out;
    // Not a terminal: a few plain lines, no line rewriting.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find("verifying"), std::string::npos);
}

TEST_F(CliTest, BothGroupsAndTheSourceFoldersOfMameCfg) {
    support::WriteFile(appDir + "mame.cfg", "rompath = " + romDir + "\n");
    const CliResult r = RunCli({"--home", appDir, "--classic", "--neogeo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report(), CrLf(Concat({ClassicSection(), NeoGeoSection()})));
}

TEST_F(CliTest, RebuildIntoAnExistingNewRomsNeedsYes) {
    support::MakeFolders(NewRoms());
    support::WriteFile(NewRoms() + "old.zip", "old");
    support::WriteFile(appDir + "Missing Games.txt", "last run");

    CliResult r = RunCli(With({"--output", "split"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Warning: The folder \"" + NewRoms() +
                         "\" already exists and holds 1 file: its current contents will be lost "
                         "if you proceed!\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"old.zip"});
    EXPECT_EQ(Report(), "last run");

    r = RunCli(With({"--output", "split", "--yes", "--level", "0"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // --yes does not ask: it says what it empties.
    EXPECT_EQ(r.err.find("will be lost"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Warning: emptying \"" + NewRoms() + "\" (--yes)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Zips written : 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(FilesIn(NewRoms()),
              (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
    EXPECT_EQ(ReadZipItems(NewRoms() + "alphaj.zip"), Items({kA, kD}));
}

// --torrentzip: every rebuilt zip carries the TorrentZip comment, holds its ROMs in name order and
// reads back; the same sets rebuilt again give the same bytes.
TEST_F(CliTest, TorrentZipOutputReadsBackAndRepeats) {
    CliResult r = RunCli(With({"--output", "split", "--yes", "--torrentzip", "--level", "1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> zips = FilesIn(NewRoms());
    ASSERT_EQ(zips, (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
    std::vector<std::string> first;
    for (const std::string& name : zips) {
        SCOPED_TRACE(name);
        first.push_back(support::ReadFile(NewRoms() + name));
        int error = 0;
        zip_t* zip = zip_open((NewRoms() + name).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        ASSERT_NE(zip, nullptr) << error;
        const char* comment = zip_get_archive_comment(zip, nullptr, ZIP_FL_ENC_RAW);
        EXPECT_EQ(std::string(comment == nullptr ? "" : comment).rfind("TORRENTZIPPED-", 0), 0u);
        zip_discard(zip);
    }
    EXPECT_EQ(ReadZipItems(NewRoms() + "alphaj.zip"), Items({kA, kD}));
    r = RunCli(With({"--output", "split", "--yes", "--torrentzip"}));
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < zips.size(); ++i)
        EXPECT_TRUE(support::ReadFile(NewRoms() + zips[i]) == first[i]) << zips[i];
}

// --changed-only over a rebuild put in place as the source folder writes only the zip that
// changed, and says how many it left as they stand.
TEST_F(CliTest, ChangedOnlyWritesOnlyTheZipThatChanged) {
    CliResult r = RunCli(With({"--output", "split", "--yes", "--torrentzip"}));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& zip : FilesIn(NewRoms()))
        std::filesystem::rename(NewRoms() + zip, romDir + zip);
    // alphaj.zip as another tool would leave it: the same ROMs, no longer a TorrentZip.
    support::WriteRomZip(romDir + "alphaj.zip", {kA, kD}, 6);
    r = RunCli(With({"--output", "split", "--yes", "--torrentzip", "--changed-only"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"alphaj.zip"});
    EXPECT_NE(r.out.find("Zips written : 1\nAlready right : 2\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, BadUsageTouchesNothing) {
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    const std::pair<std::vector<std::string>, int> cases[] = {
        {With({"--level", "10"}), 2},
        {With({"--output", "everything"}), 2},
        {With({"--frobnicate"}), 2},
        {With({"roms"}), 2},
        {With({"--changed-only"}), 2},  // a scan writes no zip to leave out
        {{"--home", appDir, "--rompath", root + "no such folder"}, 1},
        {{"--home", root + "no such home"}, 1},
    };
    for (const auto& [args, status] : cases) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), status == 2 ? 2 : 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(Report(), "last run");
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

TEST_F(CliTest, MissingResourceFileIsAnError) {
    std::filesystem::remove(appDir + "Setwright.res");
    const CliResult r = RunCli(Base());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: The resource file '" + appDir + "Setwright.res'", 0), 0u)
        << r.err;
}

TEST_F(CliTest, FailureInsideTheRunExitsWithOne) {
    support::WriteFile(appDir + "New ROMs", "in the way");
    const CliResult r = RunCli(With({"--output", "merged"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
}

// Another run holds the program folder (here: the test, through the lock file): the program
// says so and ends at once, touching nothing.
TEST_F(CliTest, FolderInUseByAnotherRunExitsWithOneAndTouchesNothing) {
    support::MakeFolders(NewRoms());
    support::WriteFile(NewRoms() + "old.zip", "old");
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    const int fd = open((appDir + "Setwright.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    for (const std::vector<std::string>& args :
         {With({"--output", "split", "--yes"}), With({"--create-resource-file"})}) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Another Setwright run is using " + appDir +
                             ": wait for it to end, or stop it.\n");
        EXPECT_TRUE(r.out.empty());
    }
    close(fd);
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"old.zip"});
    EXPECT_EQ(Report(), "last run");
    EXPECT_EQ(support::ReadFile(appDir + "Setwright.res"), kResourceText);
    EXPECT_FALSE(Exists(appDir + "Temp"));

    const CliResult r = RunCli(Base());  // the folder is free again
    EXPECT_EQ(r.status, 0) << r.err;
}

// A resource file that is no game database: one message that names it, and the file kept.
TEST_F(CliTest, ResourceFileThatIsNoDatabaseIsNamedAndKept) {
    const std::string page = "Sorry, this download has moved.\n";
    WriteResource(page);
    const CliResult r = RunCli(Base());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: \"" + appDir +
                         "Setwright.res\" is not a game database that Setwright can read.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Error:"), r.err.rfind("Error:")) << r.err;
    EXPECT_EQ(support::ReadFile(appDir + "Setwright.res"), page);
}

// The lines of the program's standard error that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, prefix.size(), prefix) == 0) {
            lines.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return lines;
}

// An empty resource file and one of random bytes: one line each, that names the file and says
// what it is, and the file kept. Random bytes as `head -c 4000 /dev/urandom` gives them, from a
// fixed seed.
TEST_F(CliTest, EmptyOrRandomResourceFileIsToldInOneLine) {
    std::mt19937 random(2024);
    std::string noise(4000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xff);
    }
    const std::string res = appDir + "Setwright.res";
    const std::pair<std::string, std::string> cases[] = {
        {"", "Error: \"" + res + "\" is empty."},
        {noise, "Error: \"" + res + "\" is not a game database that Setwright can read."},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(message);
        WriteResource(content);
        const CliResult r = RunCli({"--home", appDir, "--yes"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(LinesStartingWith(r.err, ""),
                  (std::vector<std::string>{"loading resource file", message}))
            << r.err;
        EXPECT_EQ(support::ReadFile(res), content);
    }
}

// A listing cut off in a game, as a download that broke off leaves it: refused whole with the
// line where that game begins, the file left byte for byte as it was, nothing checked.
TEST_F(CliTest, ListingCutShortIsRefusedAndKept) {
    const std::string& full = support::DataFileText("mame-0.37b5.dat");
    const std::string cut = full.substr(0, full.find("\tname mspacman\n"));  // the 12th game
    const std::string res = appDir + "Setwright.res";
    struct Case {
        std::string content;
        std::string cause;
    };
    const std::string xml = support::ReadGzipFile(support::TestDataFile("short-listing.xml"));
    const Case cases[] = {
        {cut, "it ends inside the block that begins at line " +
                  std::to_string(std::count(cut.begin(), cut.end(), '\n')) +
                  " (the listing was cut short)"},
        {xml.substr(0, xml.find("alphaj.2")),  // in the ROMs of the second game
         "as an XML listing: it ends inside the <game> element that begins at line 11 (the "
         "listing was cut short)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        WriteResource(c.content);
        const CliResult r = RunCli(Base());
        EXPECT_EQ(r.status, 1);
        const std::string expected = "Error: Cannot read \"" + res + "\"" +
                                     (c.cause.starts_with("as ") ? " " : ": ") + c.cause;
        EXPECT_EQ(LinesStartingWith(r.err, "Error:"), std::vector<std::string>{expected}) << r.err;
        EXPECT_TRUE(support::ReadFile(res) == c.content);
        EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// Set names with blanks at their ends, a TAB or a line break: the run checks the sets under
// their trimmed names and warns of each, with its line of the listing.
TEST_F(CliTest, FlawedSetNamesAreWarnedOfLineByLine) {
    const std::string res = appDir + "Setwright.res";
    WriteResource(support::ReadGzipFile(support::TestDataFile("flawed-names.xml")));
    const CliResult r = RunCli(Base());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string at = "\"" + res + "\", line ";
    const std::string expected =
        "Warning: " + at + "3: the set name \" lead\" begins with a blank; the set is read as " +
        "\"lead\".\n" + at + "7: the set name \"trail \" ends with a blank; the set is read as " +
        "\"trail\".\n" + at + "15: the set name \" both \" begins and ends with a blank; the " +
        "set is read as \"both\".\n" + at + "19: the set name \"tab\\tin\" holds a tab; the " +
        "set is left out.\n" + at + "23: the set name \"line\\nbreak\" holds a line break; the " +
        "set is left out.\n" + at + "27: the set name \" ok\" begins with a blank, and another " +
        "set is named \"ok\"; this one is left out.\n" + at + "35: the set name \"pad \" ends " +
        "with a blank; the set is read as \"pad\".\n" + at + "39: the set name \" pad\" begins " +
        "with a blank, and another set is named \"pad\"; this one is left out.\n";
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Total :               n/a         6\n"), std::string::npos) << r.out;
    EXPECT_NE(Report().find("trailj"), std::string::npos);
}

TEST_F(CliTest, CreateResourceFileRunsMameAndWaits) {
    std::filesystem::remove(appDir + "Setwright.res");
    CliResult r = RunCli({"--home", appDir, "--create-resource-file"});
    EXPECT_EQ(r.status, 1);  // no MAME in the program folder
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;

    // A stand-in MAME that lists the collection.
    support::WriteFile(root + "listing.txt", kResourceText);
    support::WriteFile(appDir + "mame", "#!/bin/sh\n[ \"$1\" = -listinfo ] && exec cat '" + root +
                                            "listing.txt'\nexit 1\n");
    chmod((appDir + "mame").c_str(), 0755);
    r = RunCli({"--home", appDir, "--create-resource-file"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(support::ReadFile(appDir + "Setwright.res"), kResourceText);
    // A line when MAME starts and one with the size when it is done.
    EXPECT_EQ(r.err,
              "setwright-cli: creating the resource file " + appDir +
                  "Setwright.res with MAME...\nsetwright-cli: resource file made by MAME \"" +
                  appDir + "mame\" -listinfo: wrote " + std::to_string(kResourceText.size()) +
                  " bytes to " + appDir + "Setwright.res\n");
    r = RunCli(Base());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report(), CrLf(ClassicSection()));
}

// A CMPro DAT of another program (byte order mark, header, spaces, quoted names with blanks,
// a rom block over several lines) read end to end: its sets are found in their zips.
TEST_F(CliTest, DatInAnotherProgramsLayoutFindsItsSets) {
    WriteResource(support::ReadGzipFile(support::TestDataFile("cmpro-other-layout.dat.gz")));
    const std::string roms = root + "console/";
    support::MakeFolders(roms);
    support::WriteRomZip(roms + "Alpha (World).zip", {{"Alpha (World).bin", 64, 0x1a2b3c4d}});
    support::WriteRomZip(roms + "Alpha (Japan).zip", {{"Alpha (Japan).bin", 64, 0x00c0ffee}});
    const CliResult r = RunCli({"--home", appDir, "--rompath", roms});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Total :               n/a         3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Found :               n/a         2\n"), std::string::npos) << r.out;
    EXPECT_NE(Report().find("beta"), std::string::npos) << Report();
    EXPECT_EQ(Report().find("Alpha"), std::string::npos) << Report();
}

TEST(Cli, HelpAndVersion) {
    CliResult r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--home", "--classic", "--neogeo", "--output", "--full-scan", "--split-scan",
          "--bad-dumps-must-exist", "--save-missing-roms", "--bios-sets", "--no-chds", "--level",
          "--rompath", "--yes", "--create-resource-file", "--help", "--version", "full-split"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "setwright-cli " SETWRIGHT_VERSION "\n");
}

// Reads the child's standard error into `err` up to and with the line `line`, or to its end.
void ReadUpToLine(int fd, const std::string& line, std::string& err) {
    const std::string wanted = line + "\n";
    char c;
    while (err.find(wanted) == std::string::npos && read(fd, &c, 1) == 1) {
        err += c;
    }
}

// A Ctrl-C that comes while the run is being prepared (the handler is in place before the
// resource file is loaded) waits for the run loop, which then stops after the first block in
// hand, however fast the machine checks the rest.
TEST(CliSignal, InterruptStopsTheRunAfterTheBlockInHand) {
    const support::TempFolder folder("sw-cli");
    const std::string home = folder.Path();
    support::CollectionOptions options;
    options.maxSets = 200;
    options.sizeCap = 256;
    support::BuildProgramFolder(support::DataFile("mame-0.78.dat"), home, options);
    support::WriteFile(home + "Missing Games.txt", "last run");

    Child child({"--home", home, "--rompath", home + "roms", "--full-scan"});
    std::string err;
    ReadUpToLine(child.err, "loading resource file", err);
    kill(child.pid, SIGINT);
    const CliResult r = child.Finish(err);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("stopping process"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stopped: no report written\n"), std::string::npos) << r.err;
    // The sets after the block in hand were never checked.
    EXPECT_FALSE(std::regex_search(r.err, std::regex("(^|\n)(\\d+)/\\2 sets checked"))) << r.err;
    EXPECT_TRUE(r.out.empty());  // no summary
    EXPECT_FALSE(Exists(home + "Missing Games.txt"));
}

// A second Ctrl-C does not wait for the block in hand: the run ends at once, its zips (still in
// Temp/work) go with the scratch folder, and the exit status is 130.
TEST(CliSignal, SecondInterruptEndsTheRunAtOnce) {
    const support::TempFolder folder("sw-cli");
    const std::string home = folder.Path();
    constexpr std::uint64_t kSize = 48u << 20;  // slow to deflate at level 9
    const std::uint32_t crc = support::ForgeableCrc(0x5eed0001u, kSize);
    char resource[200];
    std::snprintf(resource, sizeof resource,
                  "game (\n\tname big\n\tdescription \"Big\"\n\trom ( name big.bin size %llu "
                  "crc %08x )\n)\n",
                  static_cast<unsigned long long>(kSize), crc);
    support::WriteFile(home + "Setwright.res", resource);
    support::MakeFolders(home + "roms");
    support::WriteZip(home + "roms/big.zip",
                      {{"big.bin", support::ForgeCompressibleRomData(crc, kSize, 9)}}, 1);

    // --recompress: the ROM is deflated anew, not copied as its source compressed it.
    Child child({"--home", home, "--rompath", home + "roms", "--output", "split", "--yes",
                 "--level", "9", "--recompress", "--jobs", "2"});
    // The block's zip is being written once its staging folder is there.
    const auto began = std::chrono::steady_clock::now();
    while (!Exists(home + "Temp/work/0/out") &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(60)) {
        usleep(5000);
    }
    ASSERT_TRUE(Exists(home + "Temp/work/0/out"));
    kill(child.pid, SIGINT);
    // The second signal only once the first was taken: two signals pending at once are one.
    std::string err;
    ReadUpToLine(child.err, "stopping process", err);
    kill(child.pid, SIGINT);
    const CliResult r = child.Finish(err);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted again"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(home + "Temp/work"));
    EXPECT_FALSE(Exists(home + "New ROMs/big.zip"));
    EXPECT_TRUE(r.out.empty());
}

// A source folder that mame.cfg names but that does not exist, or no source folder at all:
// the run goes on and writes its report, and the exit status says that something was wrong.
TEST_F(CliTest, MissingSourceFoldersGiveExitStatusOneAfterTheReport) {
    const struct {
        const char* cfg;
        bool typedRompath;
        int status;
    } cases[] = {
        {"rompath = ../roms;gone\n", false, 1},
        {"rompath = gone\n", false, 1},  // the default roms/ beside the program is missing too
        {"rompath = ../roms\n", false, 0},
        {"rompath = gone\n", true, 0},  // --rompath replaces what mame.cfg names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfg);
        support::WriteFile(appDir + "mame.cfg", c.cfg);
        std::filesystem::remove(appDir + "Missing Games.txt");
        const CliResult r =
            RunCli(c.typedRompath ? Base() : std::vector<std::string>{"--home", appDir});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(std::filesystem::exists(appDir + "Missing Games.txt"));
        EXPECT_EQ(r.err.find("a source folder does not exist") != std::string::npos, c.status == 1)
            << r.err;
    }
}

TEST_F(CliTest, UnreadableSourceZipsAreWarnedOfOnStandardError) {
    support::WriteFile(romDir + "bigbout.zip", "not a zip");
    const CliResult r = RunCli(With({"--full-scan"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: cannot read \"" + romDir +
                         "bigbout.zip\": not a zip file, or its directory is damaged\n"),
              std::string::npos)
        << r.err;
}

// A rebuild whose "New ROMs" is the source folder, or leads to it, would delete every source
// zip: it is refused before anything is deleted, naming both folders.
TEST_F(CliTest, RebuildIntoTheSourceFolderIsRefusedAndEverySourceZipKept) {
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    support::MakeFolders(NewRoms());
    WriteZips(NewRoms());
    const std::string newRoms = appDir + "New ROMs";
    struct Case {
        const char* label;
        std::string zips, rompath;
    };
    for (const Case& c : {Case{"--rompath is New ROMs", NewRoms(), NewRoms()},
                          Case{"New ROMs a link to the roms", romDir, romDir}}) {
        if (c.zips == romDir) {
            std::filesystem::remove_all(NewRoms());
            ASSERT_EQ(symlink(romDir.c_str(), newRoms.c_str()), 0);
        }
        const auto zips = TreeSnapshot(c.zips);
        ASSERT_EQ(zips.size(), 5u);
        const CliResult r =
            RunCli({"--home", appDir, "--rompath", c.rompath, "--output", "split", "--yes"});
        EXPECT_EQ(r.status, 1) << c.label << ": " << r.err;
        EXPECT_NE(r.err.find("Error: The source folder \"" + c.rompath + "\" is the folder \"" +
                             newRoms + "\""),
                  std::string::npos)
            << c.label << ": " << r.err;
        EXPECT_NE(r.err.find("Setwright empties that folder at each rebuild"), std::string::npos)
            << r.err;
        EXPECT_EQ(TreeSnapshot(c.zips), zips) << c.label;
        EXPECT_EQ(Report(), "last run") << c.label;
        EXPECT_TRUE(r.out.empty()) << c.label;
    }
}

// "Temp" a link to a folder elsewhere (scratch space on a RAM disk): a quick scan makes no
// scratch folder and touches nothing of it; every other run is refused, deleting nothing.
TEST_F(CliTest, ATempOrNewRomsLinkIsNeverFollowed) {
    const std::string target = root + "ramdisk/";
    support::MakeFolders(target + "work/0/set/");
    support::WriteFile(target + "keep.bin", "keep");
    support::WriteFile(target + "work/0/set/00000001-4", "keep too");
    const auto kept = TreeSnapshot(target);
    ASSERT_EQ(symlink(target.c_str(), (appDir + "Temp").c_str()), 0);

    // A scan, quick or full, makes no scratch folder.
    CliResult r = RunCli(Base());
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli(With({"--full-scan"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TreeSnapshot(target), kept);

    for (const std::vector<std::string>& args : {With({"--output", "merged", "--yes"})}) {
        r = RunCli(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Error: \"" + appDir + "Temp\" is a link: "), std::string::npos)
            << r.err;
        EXPECT_EQ(TreeSnapshot(target), kept);
    }
    std::filesystem::remove(appDir + "Temp");
    ASSERT_EQ(symlink(target.c_str(), (appDir + "New ROMs").c_str()), 0);
    r = RunCli(With({"--output", "split", "--yes"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error: \"" + appDir +
                         "New ROMs\" is a link: Setwright empties that folder at each rebuild, "
                         "so it must be a folder of its own."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(TreeSnapshot(target), kept);
}

// A write path that flips a byte of the first zip written: the read-back finds it, the run
// ends with an Error naming the zip, its set and ROM, exit status 1, the block's zips removed,
// no report and no zip counted.
TEST_F(CliTest, ZipCorruptedOnItsWayToTheDiskEndsTheRun) {
    const std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
    const CliResult r = RunCli(With({"--output", "split", "--yes", "--level", "0", "--jobs", "1"}),
                               {std::string("LD_PRELOAD=") + FLIP_ZIP_WRITES_PATH,
                                "ASAN_OPTIONS=" + asan + ":verify_asan_link_order=0"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Which ROM the flipped byte falls in depends on how the zip's bytes are cut into writes.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("alpha\\.zip\" came out wrong and was removed: "
                                                    "ROM \"[abd]\\.rom\" of set \"alpha\" "
                                                    "cannot be read back")))
        << r.err;
    EXPECT_EQ(r.out.find("Zips written"), std::string::npos) << r.out;
    EXPECT_TRUE(FilesIn(NewRoms()).empty());
    EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
}

// A set listed twice in the database: the run uses the first listing and completes, its zip
// holds the first listing's ROMs (never the second's added to them), and a warning names the
// line of the repetition.
TEST_F(CliTest, SetListedTwiceKeepsItsFirstListingAndIsWarnedOf) {
    WriteResource(kResourceText +
                  "game (\n\tname rocketx\n\trom ( name rx_again.bin size 16384 crc 22222222 "
                  ")\n)\n");
    const CliResult r = RunCli(With({"--output", "split", "--yes"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string_view> lines =
        SplitLines(support::ReadFile((appDir + "Setwright.res")));
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "\tname rocketx") {
            at.push_back(i + 1);
        }
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NE(r.err.find("Warning: \"" + (appDir + "Setwright.res") + "\", line " +
                         std::to_string(at[1]) +
                         ": the set \"rocketx\" is listed a second time (first at line " +
                         std::to_string(at[0]) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Zips written : 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadZipItems(NewRoms() + "rocketx.zip"), Items({kRx1}));
}

// The program run as a user whose processes and threads number at most `tasks` (ulimit -u),
// never as root, whom the limit does not hold. Run as root, the child takes a user of its own
// that runs nothing else, owning `owned` (the limit is then exactly `tasks`); run as another
// user, it stays that user, whose other processes count too. Nullopt when it cannot be done.
std::optional<CliResult> RunCliUnderTaskLimit(const std::vector<std::string>& args, rlim_t tasks,
                                              const std::string& owned) {
    const uid_t user =
        ::geteuid() == 0 ? 1500000000u + static_cast<uid_t>(::getpid()) % 100000u : ::geteuid();
    if (::geteuid() == 0) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(owned, error)) {
            static_cast<void>(::lchown(entry.path().c_str(), user, user));
        }
        if (::chown(owned.c_str(), user, user) != 0) {
            return std::nullopt;
        }
    }
    std::vector<std::string> argv{SETWRIGHT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    // LeakSanitizer needs a thread of its own at the end; HOME is the user's own folder.
    std::vector<std::string> env =
        EnvironmentWith({"ASAN_OPTIONS=detect_leaks=0", "HOME=" + owned});
    std::vector<char*> envPointers;
    for (std::string& entry : env) {
        envPointers.push_back(entry.data());
    }
    envPointers.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        const rlimit limit{tasks, tasks};
        if (::geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(125);
        }
        if (setrlimit(RLIMIT_NPROC, &limit) != 0 || ::geteuid() == 0) {
            _exit(125);
        }
        execve(SETWRIGHT_CLI_PATH, pointers.data(), envPointers.data());
        _exit(126);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    Child child;
    child.pid = pid;
    child.out = outPipe[0];
    child.err = errPipe[0];
    CliResult result = child.Finish();
    if (result.status == 125) {
        return std::nullopt;
    }
    return result;
}

// A system that refuses threads never ends the program: a run on fewer threads than its jobs
// goes on with those it got, and one granted none ends with an error that says why. The index
// of a rebuild reads on the run's jobs, not on every core of the machine.
TEST_F(CliTest, ALimitOnThreadsIsAWarningOrAnErrorNeverACrash) {
#if defined(__SANITIZE_THREAD__)
    constexpr rlim_t kRuntimeThreads = 1;  // ThreadSanitizer's own background thread
#else
    constexpr rlim_t kRuntimeThreads = 0;
#endif
    const struct {
        rlim_t tasks;  // the program's own thread among them
        const char* jobs;
        int status;
        const char* said;  // on standard error
    } cases[] = {
        {1, "2", 1,
         "Error: Cannot start a thread to check the sets with: Resource temporarily "
         "unavailable."},
        {2, "4", 0, "Warning: Only 1 of 4 threads could be started"},
        {3, "1", 0, ""},
        {6, "1", 0, ""},
        {6, "8", 0, "Warning: Only 5 of 8 threads could be started"},
        {12, "1", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tasks) + " tasks, --jobs " + c.jobs);
        if (::geteuid() != 0 && c.tasks > 1) {
            continue;  // the user's other processes count: only "none granted" is known
        }
        std::filesystem::remove_all(NewRoms());
        std::filesystem::remove(appDir + "Missing Games.txt");
        const std::optional<CliResult> r =
            RunCliUnderTaskLimit(With({"--output", "split", "--yes", "--jobs", c.jobs}),
                                 c.tasks + kRuntimeThreads, root);
        if (!r) {
            GTEST_SKIP() << "cannot run the program as a user the limit holds";
        }
        EXPECT_EQ(r->status, c.status) << r->err;
        EXPECT_EQ(r->err.find("terminate"), std::string::npos) << r->err;
        EXPECT_NE(r->err.find(c.said), std::string::npos) << r->err;
        if (c.status == 0) {
            EXPECT_EQ(FilesIn(NewRoms()),
                      (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
            EXPECT_TRUE(Exists(appDir + "Missing Games.txt"));
        } else {
            EXPECT_FALSE(Exists(NewRoms()));
            EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
        }
    }
}

// A program folder on a small file system of its own, which a rebuild fills up.
class FullDiskCliTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        home = root + "small/";
        support::MakeFolders(home);
        if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                         << "); the full-disk case runs as root";
        }
        mounted = true;
        std::filesystem::copy_file(appDir + "Setwright.res", home + "Setwright.res");
    }
    void TearDown() override {
        if (mounted) {
            umount2(home.c_str(), MNT_DETACH);
        }
    }
    std::string home;
    bool mounted = false;
};

// The scratch folder's disk fills while the block's zip is written (its ROM, held in memory,
// never went there): the run ends with an error naming the file and the cause, exit status 1,
// and no report.
TEST_F(FullDiskCliTest, FullScratchDiskEndsTheRunWithAnError) {
    WriteResource("game (\n\tname huge\n\trom ( name h.rom size 1048576 crc 12345678 )\n)\n");
    std::filesystem::copy_file(appDir + "Setwright.res", home + "Setwright.res",
                               std::filesystem::copy_options::overwrite_existing);
    WriteZip("huge", {support::Rom{"h.rom", 1048576, 0x12345678}});
    const CliResult r = RunCli({"--home", home, "--rompath", romDir, "--output", "split", "--yes"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error: Cannot write the zip \"" + home + "Temp/work/0/out/huge.zip\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(home + "Missing Games.txt"));
    EXPECT_FALSE(Exists(home + "New ROMs/huge.zip"));
}

}  // namespace
}  // namespace sw::test
