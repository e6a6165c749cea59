// setwright-cli killed while it copies a CHD into New ROMs/, where Temp/ lies on another file
// system than New ROMs/ and no hard link can be made (the advised scratch space mounted at
// Temp/): the copy goes under a scratch name and takes the CHD's name only once whole and
// synced, so a kill at any byte leaves no CHD cut short under its name, a later scan of
// New ROMs/ does not call the set complete, and the next rebuild clears what the kill left.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "../run/chd_fixture.h"
#include "folders/durable_copy.h"

namespace sw::test {
namespace {

constexpr std::uint32_t kHunk = 1 << 20;
constexpr std::uint32_t kHunks = 8;
const std::string kSha1 = "abababababababababababababababababababab";

// The program run as the shell runs it, its standard error kept; `env` ("NAME=value" each) is
// added to its environment.
struct CliRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string err;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::string command = "env";
    for (const std::string& entry : env) {
        command += " " + Quoted(entry);
    }
    command += " " + Quoted(SETWRIGHT_CLI_PATH);
    for (const std::string& arg : args) {
        command += " " + Quoted(arg);
    }
    // The shell reports a child killed by signal S as exit status 128 + S.
    command += " 2>&1 >/dev/null; echo \"exit $?\"";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        run.err.append(buffer, n);
    }
    ::pclose(pipe);
    std::smatch exit;
    if (std::regex_search(run.err, exit, std::regex("exit (\\d+)\n$"))) {
        run.status = std::stoi(exit[1]);
        run.err.erase(static_cast<std::size_t>(exit.position(0)));
    }
    return run;
}

const char* kListing = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="bigdisk">
		<description>A Large Disk</description>
		<rom name="bd.bin" size="16" crc="1b000009"/>
		<disk name="big" sha1="abababababababababababababababababababab"/>
	</machine>
</mame>
)xml";

class ChdCopyKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = folder_.Path();
        support::WriteFile(home + "Setwright.res", kListing);
        support::MakeFolders(home + "roms/bigdisk");
        support::WriteRomZip(home + "roms/bigdisk.zip", {{"bd.bin", 16, 0x1b000009}});
        source = home + "roms/bigdisk/big.chd";
        size = WriteSparseChd(source, kSha1, kHunk, kHunks);
    }

    // The environment of a program on the machine of kill_copies.c, given `orders`: Temp/ and
    // New ROMs/ on two file systems, and what else the orders say.
    std::vector<std::string> Machine(std::vector<std::string> orders) const {
        const char* asan = std::getenv("ASAN_OPTIONS");
        orders.push_back(std::string("LD_PRELOAD=") + KILL_COPIES_PATH);
        orders.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                         ":verify_asan_link_order=0");
        orders.push_back("KILL_COPIES_APART=" + home + "Temp/:" + NewRoms());
        return orders;
    }
    // A rebuild where no link can be made, killed as `kill` says while the CHD is copied into
    // New ROMs/bigdisk/.
    CliRun KilledRebuild(const std::string& kill) const {
        return RunCli(
            {"--home", home, "--rompath", home + "roms", "--output", "split", "--yes", "--jobs",
             "1"},
            Machine({"KILL_COPIES_NO_LINKS=1", "KILL_COPIES_INTO=" + NewRoms() + "bigdisk", kill}));
    }
    // A scan of New ROMs/ as the source folder: the report's first lines.
    std::string ScanOfNewRoms() const {
        const CliRun scan = RunCli({"--home", home, "--rompath", NewRoms(), "--save-missing-roms"});
        EXPECT_EQ(scan.status, 0) << scan.err;
        return support::ReadFile(home + "Missing Games.txt");
    }
    std::string NewRoms() const { return home + "New ROMs/"; }

    const support::TempFolder folder_{"sw-chd-kill"};
    std::string home, source;
    std::uint64_t size = 0;
};

TEST_F(ChdCopyKillTest, AKillDuringTheCopyLeavesNoCHDUnderItsName) {
    const std::uint64_t half = size / 2 + 12345;
    const struct {
        const char* what;
        std::string kill;
        std::uint64_t copied;  // the bytes of the scratch copy the kill leaves
    } kills[] = {
        {"after its first byte", "KILL_COPIES_AFTER=1", 1},
        {"half-way", "KILL_COPIES_AFTER=" + std::to_string(half), half},
        {"with every byte written, not yet synced", "KILL_COPIES_AFTER=" + std::to_string(size),
         size},
        {"synced and checked, as it is renamed", "KILL_COPIES_AT_RENAME=1", size},
    };
    for (const auto& k : kills) {
        SCOPED_TRACE(k.what);
        const CliRun killed = KilledRebuild(k.kill);
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        // The set's zip was committed before its CHD: it stands there alone.
        EXPECT_TRUE(Exists(NewRoms() + "bigdisk.zip"));
        EXPECT_FALSE(Exists(NewRoms() + "bigdisk/big.chd"));
        const std::vector<std::string> left = FilesIn(NewRoms() + "bigdisk");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(IsScratchCopyName(left[0])) << left[0];
        struct stat scratch {};
        ASSERT_EQ(::stat((NewRoms() + "bigdisk/" + left[0]).c_str(), &scratch), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(scratch.st_size), k.copied);
        const std::string report = ScanOfNewRoms();
        EXPECT_NE(report.find("Classic : 1 of 1 sets are missing or incomplete."),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("[bigdisk]\r\ndisk sha1 " + kSha1 + " big.chd\r\n"),
                  std::string::npos)
            << report;
    }
}

// The next rebuild empties New ROMs/ of the scratch copy a kill left, and the CHD it copies
// across the two file systems is the source's bytes in a file of its own.
TEST_F(ChdCopyKillTest, TheNextRebuildClearsWhatTheKillLeft) {
    ASSERT_EQ(KilledRebuild("KILL_COPIES_AFTER=" + std::to_string(size / 3)).status, 128 + SIGKILL);
    const CliRun rebuilt = RunCli(
        {"--home", home, "--rompath", home + "roms", "--output", "split", "--yes"}, Machine({}));
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(FilesIn(NewRoms() + "bigdisk"), std::vector<std::string>{"big.chd"});
    struct stat copy {};
    struct stat original {};
    ASSERT_EQ(::stat((NewRoms() + "bigdisk/big.chd").c_str(), &copy), 0);
    ASSERT_EQ(::stat(source.c_str(), &original), 0);
    EXPECT_NE(copy.st_ino, original.st_ino);
    EXPECT_EQ(support::ReadFile(NewRoms() + "bigdisk/big.chd"), support::ReadFile(source));
    EXPECT_FALSE(Exists(home + "Temp"));
    const std::string report = ScanOfNewRoms();
    EXPECT_NE(report.find("Classic : 0 of 1 sets are missing or incomplete."), std::string::npos)
        << report;
}

// Where a link can be made, the CHD of New ROMs/ is the source file by default and a file of
// its own with --copy-chds.
TEST_F(ChdCopyKillTest, CopyChdsMakesAFileOfItsOwnWhereALinkCouldBe) {
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "--copy-chds" : "linked");
        std::vector<std::string> args = {"--home",   home,    "--rompath", home + "roms",
                                         "--output", "split", "--yes"};
        if (copy) {
            args.push_back("--copy-chds");
        }
        const CliRun rebuilt = RunCli(args);
        ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
        struct stat placed {};
        struct stat original {};
        ASSERT_EQ(::stat((NewRoms() + "bigdisk/big.chd").c_str(), &placed), 0);
        ASSERT_EQ(::stat(source.c_str(), &original), 0);
        EXPECT_EQ(placed.st_ino == original.st_ino, !copy);
        EXPECT_EQ(placed.st_size, original.st_size);
    }
}

}  // namespace
}  // namespace sw::test
