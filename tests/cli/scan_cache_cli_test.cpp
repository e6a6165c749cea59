// The scan cache as a user meets it: setwright-cli run again and again over a collection made from
// a real database, with a file system that logs every zip the program opens (and a clock a minute
// ahead, so that the zips just made count as settled).

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collection.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

extern char** environ;

namespace sw::test {
namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> opened;  // the zips opened, in order
    // The warnings the run gave, in order.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while ((at = err.find("Warning: ", at)) != std::string::npos) {
            const std::size_t end = err.find('\n', at);
            lines.push_back(err.substr(at, end - at));
            at = end;
        }
        return lines;
    }
};

class ScanCacheCli : public ::testing::Test {
  protected:
    void SetUp() override {
        support::CollectionOptions options;
        options.maxSets = 400;
        options.sizeCap = 256;
        options.missingSetFraction = 0.1;
        options.missingRomFraction = 0.03;
        options.seed = 26;
        collection =
            support::BuildProgramFolder(support::DataFile("mame-0.37b5.dat"), home, options);
        ASSERT_GT(collection.zips.size(), 300u);
        // A zip that is none: the run names it each time, from the cache too.
        support::WriteFile(collection.zips[5], std::string(3000, 'z'));
    }

    CliRun Cli(std::vector<std::string> args) const {
        std::remove(log.c_str());
        std::vector<std::string> argv{SETWRIGHT_CLI_PATH, "--home", home, "--rompath",
                                      home + "roms"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0 &&
                std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) {
                env.push_back(*entry);
            }
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      ":verify_asan_link_order=0");
        env.push_back(std::string("LD_PRELOAD=") + COUNT_ZIP_OPENS_PATH);
        env.push_back("COUNT_ZIP_OPENS_LOG=" + log);
        env.push_back("CLOCK_SHIFT_SECONDS=60");
        CliRun run;
        run.status = Spawn(argv, env);
        run.out = support::ReadFile(outPath);
        run.err = support::ReadFile(errPath);
        const std::string opened = Exists(log) ? support::ReadFile(log) : "";
        for (std::size_t at = 0, end; (end = opened.find('\n', at)) != std::string::npos;
             at = end + 1) {
            run.opened.push_back(opened.substr(at, end - at));
        }
        return run;
    }

    std::string Report() const { return support::ReadFile(home + "Missing Games.txt"); }
    std::string Cache() const { return home + "Setwright.cache"; }
    static bool Exists(const std::string& path) { return support::TempFolder::Exists(path); }

    const support::TempFolder folder{"sw-cache"};
    const std::string home = folder.Path("home/");
    const std::string log = folder.Path("opened.log");
    const std::string outPath = folder.Path("out.txt");
    const std::string errPath = folder.Path("err.txt");
    support::Collection collection;

  private:
    int Spawn(std::vector<std::string>& argv, std::vector<std::string>& env) const {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> args, vars;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        for (std::string& var : env) {
            vars.push_back(var.data());
        }
        args.push_back(nullptr);
        vars.push_back(nullptr);
        pid_t pid = -1;
        const int started =
            posix_spawn(&pid, SETWRIGHT_CLI_PATH, &actions, nullptr, args.data(), vars.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) {
            ADD_FAILURE() << "cannot start " << SETWRIGHT_CLI_PATH;
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// A second scan of an unchanged collection opens no zip, quick or full, and reports exactly what
// the first one did; a full scan after quick ones reads the entries it has not checked yet, once.
TEST_F(ScanCacheCli, ASecondScanOpensNoZipAndReportsTheSame) {
    const CliRun first = Cli({});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_GT(first.opened.size(), 300u);
    ASSERT_TRUE(Exists(Cache()));
    const std::string quickReport = Report();
    ASSERT_EQ(first.Warnings().size(), 1u) << first.err;  // the zip that is none

    const CliRun second = Cli({});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.opened, std::vector<std::string>{}) << second.err;
    EXPECT_EQ(Report(), quickReport);
    EXPECT_EQ(second.Warnings(), first.Warnings());
    EXPECT_EQ(second.out.substr(0, second.out.find("Elapsed")),
              first.out.substr(0, first.out.find("Elapsed")));

    const CliRun full = Cli({"--full-scan"});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_FALSE(full.opened.empty());
    const std::string fullReport = Report();
    const CliRun fullAgain = Cli({"--full-scan"});
    EXPECT_EQ(fullAgain.opened, std::vector<std::string>{});
    EXPECT_EQ(Report(), fullReport);
    EXPECT_EQ(fullAgain.Warnings(), full.Warnings());

    // The same runs read afresh say the same. (The full scan after the quick ones did not open
    // the zip that is none again: the cache knew it.)
    EXPECT_EQ(Cli({"--full-scan", "--rescan"}).opened.size(), full.opened.size() + 1);
    EXPECT_EQ(Report(), fullReport);
    const CliRun quickAgain = Cli({});
    EXPECT_EQ(quickAgain.opened, std::vector<std::string>{});
    EXPECT_EQ(Report(), quickReport);
    std::remove(Cache().c_str());
    EXPECT_EQ(Cli({}).opened.size(), first.opened.size());
    EXPECT_EQ(Report(), quickReport);
}

// The zip of a set found complete gets another CRC-32 for one entry, written in place with its
// old modification time put back: its size, inode and modification time are those the cache
// knows, its change time is not. It is read again, and the set is reported as the file is.
TEST_F(ScanCacheCli, AZipRewrittenInPlaceWithItsOldTimesIsReadAgain) {
    ASSERT_EQ(Cli({}).status, 0);
    const std::string before = Report();
    const auto set =
        std::find_if(collection.sets.begin(), collection.sets.end(), [&](const auto& s) {
            return s.zipWritten && s.parent.empty() && s.left.empty() && s.roms.size() > 1 &&
                   before.find(" " + s.name + " ") == std::string::npos;
        });
    ASSERT_NE(set, collection.sets.end());
    const std::string zip = home + "roms/" + set->name + ".zip";
    struct stat old {};
    ASSERT_EQ(::stat(zip.c_str(), &old), 0);

    std::string bytes = support::ReadFile(zip);
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[central + 16] ^= 0x5a;  // the first entry's CRC-32 in the central directory
    const int fd = ::open(zip.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data() + central + 16, 1, static_cast<off_t>(central + 16)), 1);
    ASSERT_EQ(::close(fd), 0);
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, zip.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(zip.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, old.st_ino);
    ASSERT_EQ(now.st_size, old.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    ASSERT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);

    const CliRun again = Cli({});
    EXPECT_EQ(again.opened, std::vector<std::string>{zip});
    const std::string after = Report();
    EXPECT_NE(after.find(" " + set->name + " "), std::string::npos) << after;
    EXPECT_EQ(Cli({}).opened, std::vector<std::string>{});
    EXPECT_EQ(Report(), after);
    ASSERT_EQ(Cli({"--rescan"}).status, 0);
    EXPECT_EQ(Report(), after);
}

// A cache that is damaged, another program's or another version's is named in one warning; the
// run reads every zip, reports what it would have without a cache, and writes a good one.
TEST_F(ScanCacheCli, ADamagedForeignOrOlderCacheIsReadAroundWithOneWarning) {
    const CliRun first = Cli({});
    ASSERT_EQ(first.status, 0);
    const std::string report = Report();
    const std::string good = support::ReadFile(Cache());
    const std::vector<std::pair<const char*, std::function<std::string(std::string)>>> cases = {
        {"cut short", [](std::string s) { return s.substr(0, s.size() - 100); }},
        {"a byte flipped",
         [](std::string s) {
             s[s.size() - 300] ^= 1;
             return s;
         }},
        {"another program's", [](std::string) { return std::string("[Setwright]\r\nx=1\r\n"); }},
        {"an older version's",
         [](std::string s) {
             s.replace(12, 4, "2.01");
             return s;
         }},
    };
    for (const auto& [what, damage] : cases) {
        support::WriteFile(Cache(), damage(good));
        const CliRun run = Cli({});
        EXPECT_EQ(run.status, 0) << what << run.err;
        std::vector<std::string> warnings = run.Warnings();
        ASSERT_EQ(warnings.size(), first.Warnings().size() + 1) << what << run.err;
        EXPECT_EQ(warnings[0].rfind("Warning: cannot read \"" + Cache() + "\": ", 0), 0u)
            << warnings[0];
        warnings.erase(warnings.begin());
        EXPECT_EQ(warnings, first.Warnings()) << what;
        EXPECT_EQ(run.opened.size(), first.opened.size()) << what;
        EXPECT_EQ(Report(), report) << what;
        const CliRun next = Cli({});
        EXPECT_EQ(next.Warnings(), first.Warnings()) << what;
        EXPECT_EQ(next.opened, std::vector<std::string>{}) << what;
    }
}

// --rescan reads no cache at all (a damaged one is not even looked at) and every zip again; the
// cache it writes serves the next run.
TEST_F(ScanCacheCli, RescanReadsEveryFileAndWritesTheCacheAnew) {
    const CliRun first = Cli({});
    ASSERT_EQ(first.status, 0);
    const std::string report = Report();
    support::WriteFile(Cache(), "not a cache");
    const CliRun rescan = Cli({"--rescan"});
    EXPECT_EQ(rescan.status, 0) << rescan.err;
    EXPECT_EQ(rescan.Warnings(), first.Warnings());
    EXPECT_EQ(rescan.opened.size(), first.opened.size());
    EXPECT_EQ(Report(), report);
    EXPECT_EQ(Cli({"--rescan"}).opened.size(), first.opened.size());
    const CliRun next = Cli({});
    EXPECT_EQ(next.opened, std::vector<std::string>{});
    EXPECT_EQ(next.Warnings(), first.Warnings());
    EXPECT_EQ(Report(), report);
}

}  // namespace
}  // namespace sw::test
