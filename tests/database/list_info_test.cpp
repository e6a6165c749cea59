/*
 * Checks how a listing file is loaded: its text is filtered down to the lines worth keeping, the
 * result is written back over the file, and the size, error and warning are reported. A typical
 * test writes an input into a fresh temporary folder, runs it through Load, then compares both the
 * lines in memory and the bytes on disk with expected values. ExpectStableReload follows a load
 * that wrote its result and shows that a second load changes nothing. Further tests cover
 * failures, where the old file must survive, and Getfilesize.
 */
#include "database/list_info.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/text.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

using support::TempFolder;
using test::Join;
using test::Lines;
using test::ReadFile;
using test::WriteFile;
using Strings = std::vector<std::string>;

// The year line is here to be dropped, and the second game has both a cloneof and a romof line, so
// one input covers lines that go and lines that stay.
const Strings kExampleInput = {
    "game (",
    "\tname plimbo",
    "\tdescription \"Plimbo Rally\"",
    "\tyear 1980",
    "\trom ( name pr1.bin size 2048 crc 1a2b3c4d )",
    ")",
    "game (",
    "\tname plimboj",
    "\tdescription \"Plimbo Rally (Japan)\"",
    "\tcloneof plimbo",
    "\tromof plimbo",
    "\trom ( name pr1.bin merge pr1.bin size 2048 crc 1a2b3c4d )",
    "\trom ( name prj2.bin size 2048 crc 00c0ffee )",
    ")",
    "resource (",
    "\tname neogeo",
    "\trom ( name neo-geo.rom size 131072 crc 5e6f7a8b )",
    ")",
};

using test::kExampleListInfo;

// What the filter keeps of kExampleInput: the two games (the clone's cloneof line too) and the
// BIOS set's name and rom lines.
const Strings kExampleKept = [] {
    Strings kept = kExampleListInfo;
    // The cloneof line goes in front of romof because the filter keeps the input's order and the
    // comparisons with this list are in order too.
    kept.insert(std::find(kept.begin(), kept.end(), "\tromof plimbo"), "\tcloneof plimbo");
    // The BIOS block comes last in kExampleInput, so it is appended after both games.
    kept.insert(kept.end(), {"resource (", "\tname neogeo",
                             "\trom ( name neo-geo.rom size 131072 crc 5e6f7a8b )", ")"});
    return kept;
}();

// What one load produced. The list is filled in place through a reference; the other fields are
// taken over from the returned ListInfoLoad.
struct Loaded {
    ListInfo listInfo;
    // Size of the file after the load in bytes: 0 for an empty file, -1 when it could not be read.
    std::int64_t size = 0;
    std::string error;
    std::string warning;
};

void Load(const std::string& path, Loaded& out) {
    // The list is passed by reference and filled during the call, while the two strings can be
    // moved out because load is a local about to go away.
    ListInfoLoad load = NewLoadListInfo(path, out.listInfo);
    out.size = load.resFileSize;
    out.error = std::move(load.error);
    out.warning = std::move(load.warning);
}

// Loading the file that a load wrote gives the same lines and leaves the file as it is.
void ExpectStableReload(const std::string& path, const Loaded& first) {
    // The bytes are read before the second load, since that load may rewrite the file and the
    // comparison below would then prove nothing.
    const std::string written = ReadFile(path);
    Loaded again;
    Load(path, again);
    EXPECT_TRUE(again.listInfo == first.listInfo);
    // Equal sizes are expected because a load reports the size after its rewrite, so this helper
    // suits loads whose rewrite succeeded.
    EXPECT_EQ(again.size, first.size);
    EXPECT_EQ(ReadFile(path), written);
}

TEST(NewLoadListInfo, SampleListingWithEveryKindOfLineEnd) {
    // A lone CR counts as a line end too. All three inputs must give the same lines and the same
    // bytes on disk.
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        // PrintToString shows the control characters as escapes, so a failure message tells which
        // line end was in use.
        SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
        TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        WriteFile(path, Join(kExampleInput, lineEnd));
        Loaded loaded;
        Load(path, loaded);
        EXPECT_EQ(Lines(loaded.listInfo), kExampleKept);
        const std::string filtered = test::Filtered(kExampleKept);
        EXPECT_EQ(ReadFile(path), filtered);
        // The size is that of the rewritten file, not of the input that was read.
        EXPECT_EQ(loaded.size, static_cast<std::int64_t>(filtered.size()));
        EXPECT_EQ(loaded.error, "");
        EXPECT_EQ(loaded.warning, "");
        ExpectStableReload(path, loaded);
    }
}

TEST(NewLoadListInfo, FilterCases) {
    struct Case {
        const char* what;
        std::string input;
        // Serves twice: as the lines expected in memory and, passed through test::Filtered, as the
        // expected file content.
        Strings kept;
    };
    // Lines outside the block rules are judged by how they begin, so "\tnamex" and "gamer" pass
    // while "ga" does not. Inside a device block a "game (" line is dropped and the next ")"
    // closes the device. The NUL case gives its lengths explicitly, because a plain literal would
    // end at the first NUL: 12 bytes go in, and the 9 up to and including "b" are kept.
    const Case cases[] = {
        {"last line without a line end", "game (\n\tname a\n)", {"game (", "\tname a", ")"}},
        {"romof neogeo and cloneof pass",
         "\tcloneof ngx\n\tromof neogeo\n",
         {"\tcloneof ngx", "\tromof neogeo"}},
        {"device_ref and disk lines pass, dipswitch and disk( lines do not",
         "game (\n\tname a\n\tdevice_ref z80\n\tdisk ( name a sha1 00 )\n\tdipswitch ( name x )\n"
         "\tdisk(x)\n)\n",
         {"game (", "\tname a", "\tdevice_ref z80", "\tdisk ( name a sha1 00 )", ")"}},
        {"a device block keeps its attribute lines, not a game ( inside it",
         "device (\n\tname z80\n\tyear 1976\n\tdevice_ref bus\n\trom ( name z size 1 crc 1 )\n"
         "game (\n)\ndevice ( x\n\tname y\n)\n",
         {"device (", "\tname z80", "\tdevice_ref bus", "\trom ( name z size 1 crc 1 )", ")",
          "\tname y", ")"}},
        {"a BIOS block keeps its name, description and rom lines, the game after it passes",
         "resource (\n\tname neogeo\n\tdescription \"Neo-Geo\"\n\tyear 1990\n\tbiosset ( name "
         "euro )\n\trom ( name x bios euro size 1 crc 1 )\n)\ngame (\n\tname b\n)\n",
         {"resource (", "\tname neogeo", "\tdescription \"Neo-Geo\"",
          "\trom ( name x bios euro size 1 crc 1 )", ")", "game (", "\tname b", ")"}},
        // A blank after "resource (" is another program's layout: the block is read as one.
        {"a block opened by another \"res\" line vanishes whole",
         "resources\n\tname x\n\trom ( name x size 1 crc 1 )\n)\nresource ( \n\tname y\n)\n"
         "game (\n\tname b\n)\n",
         {"resource (", "\tname y", ")", "game (", "\tname b", ")"}},
        {"short lines: only \")\" passes", "ga\n)\n) \n)x\n\n\t\nx\n", {")"}},
        {"prefixes that pass and others",
         "\trom ( name r size 1 crc 1 )\n\tyear 1980\n\tdescription \"d\"\n\tmanufacturer "
         "\"m\"\n\tsample x\n\tsampleof y\n\tsamples\n\tnamex\n\tromx\ngamer\n",
         {"\trom ( name r size 1 crc 1 )", "\tdescription \"d\"", "\tsample x", "\tsampleof y",
          "\tsamples", "\tnamex", "\tromx", "gamer"}},
        {"CR LF, LF and lone CR mixed",
         "game (\r\n\tname a\r\tname b\n)\r\n",
         {"game (", "\tname a", "\tname b", ")"}},
        {"NUL bytes inside kept lines stay",
         std::string("\tname a\0b\n\0\n", 12),
         {std::string("\tname a\0b", 9)}},
    };
    // Each case gets its own folder, so no case can load a file that an earlier one rewrote.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        WriteFile(path, c.input);
        Loaded loaded;
        Load(path, loaded);
        EXPECT_EQ(Lines(loaded.listInfo), c.kept);
        EXPECT_EQ(ReadFile(path), test::Filtered(c.kept));
        ExpectStableReload(path, loaded);
    }
}

// The filter itself reads a block left open to the end of the text (the load refuses such a
// text before it is filtered: it was cut short).
TEST(ListInfoFilter, BlockLeftOpenRunsToTheEnd) {
    // In the first case "resource (" is still open when "game (" arrives, so that line is dropped
    // as part of the BIOS block while "\tname b" is kept as one of its name lines. The ")x" line
    // does not close the block, as only a bare ")" would.
    const std::pair<std::string, Strings> cases[] = {
        {"game (\n\tname a\n)\nresource (\n\tname bios\ngame (\n\tname b\n)x\n",
         {"game (", "\tname a", ")", "resource (", "\tname bios", "\tname b"}},
        {"game (\n\tname a\n)\ngame (", {"game (", "\tname a", ")", "game ("}},
    };
    for (const auto& [input, kept] : cases) {
        SCOPED_TRACE(input);
        ListInfo listInfo;
        // The filter is called directly here, without a file, and reports success even though the
        // last block has no end.
        EXPECT_TRUE(listInfo.AssignFiltered(input));
        EXPECT_EQ(Lines(listInfo), kept);
    }
}

// A file that passes the filter whole without the mark was filtered by an earlier version: it
// is used as it is and said to be so. The mark, or a line only this version keeps, says
// otherwise; a mark with another line end is written anew.
TEST(NewLoadListInfo, FileOfAnEarlierVersionIsKeptAndTold) {
    // Unmarked lines with CR LF are the form an earlier version left behind.
    const std::string old = Join(kExampleListInfo, "\r\n");
    struct Case {
        const char* what;
        std::string input;
        bool earlier;
        std::string written;
    };
    // This block passes the filter whole, so the cloneof line alone tells it from an earlier
    // version's file, and the load writes it anew with the mark.
    const Strings withCloneof = {"game (", "\tname b", "\tcloneof a", ")"};
    const Case cases[] = {
        {"filtered before", old, true, old},
        {"filtered now", test::Filtered(kExampleListInfo), false, test::Filtered(kExampleListInfo)},
        {"MAME's listing", Join(kExampleInput, "\n"), false, test::Filtered(kExampleKept)},
        {"unmarked, with a cloneof line", Join(withCloneof, "\r\n"), false,
         test::Filtered(withCloneof)},
        {"mark with LF", std::string(kFilteredMark) + "\n" + old, false,
         test::Filtered(kExampleListInfo)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        WriteFile(path, c.input);
        Loaded loaded;
        Load(path, loaded);
        EXPECT_EQ(loaded.listInfo.FromEarlierVersion(), c.earlier);
        // For the earlier version's file the expected bytes are the input itself: no mark is
        // added, otherwise the next load could no longer recognise it.
        EXPECT_EQ(ReadFile(path), c.written);
        EXPECT_EQ(loaded.error, "");
        // The second load must reach the same verdict, both for a file left alone and for one that
        // has just been rewritten.
        Loaded again;
        Load(path, again);
        EXPECT_EQ(again.listInfo.FromEarlierVersion(), c.earlier);
        EXPECT_TRUE(again.listInfo == loaded.listInfo);
    }
}

TEST(NewLoadListInfo, EmptyFileStaysEmpty) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    WriteFile(path, "");
    Loaded loaded;
    Load(path, loaded);
    EXPECT_TRUE(loaded.listInfo.empty());
    EXPECT_EQ(loaded.size, 0);
    // No mark is written for an empty listing, so the file remains at zero bytes.
    EXPECT_EQ(ReadFile(path), "");
}

TEST(NewLoadListInfo, MissingFileBecomesAnEmptyFile) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    Loaded loaded;
    Load(path, loaded);
    EXPECT_TRUE(loaded.listInfo.empty());
    EXPECT_EQ(loaded.size, 0);
    // The load creates the file as a side effect, and its size of 0 tells this case apart from a
    // failed read, which gives -1.
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(NewLoadListInfo, FileThatCannotBeReadIsLeftUntouched) {
    TempFolder dir;
    // A folder where the file should be: it opens but cannot be read as a file.
    const std::string folder = dir.Path("Setwright.res");
    std::filesystem::create_directory(folder);
    Loaded loaded;
    Load(folder, loaded);
    EXPECT_TRUE(loaded.listInfo.empty());
    EXPECT_EQ(loaded.size, -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The message must name the path, so that the user can tell which file failed.
    EXPECT_NE(loaded.error.find(folder), std::string::npos) << loaded.error;

    if (::geteuid() != 0) {  // permissions do not stop root
        const std::string path = dir.Path("locked.res");
        WriteFile(path, Join(kExampleInput, "\n"));
        ::chmod(path.c_str(), 0);
        // The file has mode 0 during this load. The mode is set back right afterwards, before the
        // checks, because ReadFile below needs to open the file.
        Loaded locked;
        Load(path, locked);
        ::chmod(path.c_str(), 0644);
        EXPECT_TRUE(locked.listInfo.empty());
        EXPECT_EQ(locked.size, -1);
        EXPECT_EQ(ReadFile(path), Join(kExampleInput, "\n"));
        EXPECT_NE(locked.error.find("Permission denied"), std::string::npos) << locked.error;
    }
}

TEST(NewLoadListInfo, FailedRewriteKeepsTheOldFile) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    const std::string original = Join(kExampleInput, "\n");
    WriteFile(path, original);
    // The new file is written beside the old one; a file-size limit below its size makes that
    // fail (EFBIG), whoever runs the test.
    struct rlimit saved;
    // The old limit is fetched before anything is changed, so a failure here leaves the process as
    // it was.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, which is what makes the later restore possible. The filtered listing is longer
    // than 100 bytes, so writing it must fail.
    small.rlim_cur = 100;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Loaded loaded;
    Load(path, loaded);
    // The limit holds for the whole process, so it is put back before the checks and before later
    // tests write their files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(path), original);
    // The old file is still in place, so its full size is reported, although the list in memory is
    // already the filtered one.
    EXPECT_EQ(loaded.size, static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(Lines(loaded.listInfo), kExampleKept);
    // The listing was read and can be used, so a failed rewrite counts as a warning and not as an
    // error.
    EXPECT_EQ(loaded.error, "");
    EXPECT_NE(loaded.warning.find("\"" + path + "\""), std::string::npos) << loaded.warning;
    EXPECT_NE(loaded.warning.find(std::strerror(EFBIG)), std::string::npos) << loaded.warning;
}

TEST(NewLoadListInfo, BadInputGivesAResultWithoutCrashOrHang) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(2024);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random() & 0xff);
    }
    const std::string tenMb(10 << 20, 'x');
    struct Case {
        const char* what;
        std::string input;
        // Only the number of lines is compared, which keeps failure output short for inputs of
        // several megabytes.
        std::size_t keptLines;
    };
    // The unclosed "resource (" case expects 0 lines although the filter by itself would keep that
    // first line: the load refuses the text as a whole.
    const Case cases[] = {
        {"no line ends", std::string(100000, 'g'), 0},
        {"one 10 MB line that is dropped", tenMb, 0},
        {"one 10 MB line that passes", "\tro" + tenMb, 1},
        {"two million lone-CR lines",
         [] {
             std::string text;
             // Each round adds one two-byte line, so the text is 4,000,000 bytes long and yields
             // 2,000,000 kept lines.
             for (int i = 0; i < 2000000; ++i) {
                 text += ")\r";
             }
             return text;
         }(),
         2000000},
        {"only NUL bytes", std::string(4096, '\0'), 0},
        {"a resource ( never closed", "resource (\n" + std::string(100000, '\n'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        WriteFile(path, c.input);
        Loaded loaded;
        Load(path, loaded);
        EXPECT_EQ(loaded.listInfo.size(), c.keptLines);
        EXPECT_EQ(loaded.size, std::filesystem::file_size(path));
        ExpectStableReload(path, loaded);
    }
    // Random bytes: whatever passes must load again unchanged.
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    WriteFile(path, garbage);
    Loaded loaded;
    Load(path, loaded);
    // There is no expected list for random bytes; the check is that the first load's result comes
    // back the same from the second.
    ExpectStableReload(path, loaded);
}

// A failure gives -1, which cannot be mistaken for a real size. Things that exist but are not
// regular files count as failures too.
TEST(Getfilesize, SizesAndFailures) {
    TempFolder dir;
    WriteFile(dir.Path("five"), "12345");
    EXPECT_EQ(Getfilesize(dir.Path("five")), 5);
    EXPECT_EQ(Getfilesize(dir.Path("missing")), -1);
    EXPECT_EQ(Getfilesize(dir.Path("")), -1);  // the folder itself
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(Getfilesize(dir.Path("fifo")), -1);  // and it does not wait for a writer
}

// Checks that every block of the file was kept: "game (" (or "resource (" for a BIOS set), its
// name line, attribute lines that begin with a TAB, and the closing ")".
void ExpectBlocksIntact(const ListInfo& listInfo, std::size_t games, std::size_t bios) {
    std::size_t foundGames = 0;
    std::size_t foundBios = 0;
    std::size_t i = 0;
    while (i < listInfo.size()) {
        // Blocks must follow each other directly, so a stray line between two of them fails here.
        // An ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(listInfo[i] == "game (" || listInfo[i] == "resource (") << "line " << i;
        (listInfo[i] == "game (" ? foundGames : foundBios) += 1;
        // Checked before the name line is read, since a block opener may be the last line of the
        // list.
        ASSERT_LT(i + 1, listInfo.size());
        ASSERT_EQ(listInfo[i + 1].substr(0, 6), "\tname ") << "line " << i + 1;
        std::size_t end = i + 2;
        while (end < listInfo.size() && listInfo[end] != ")") {
            ASSERT_EQ(listInfo[end].substr(0, 1), "\t") << "line " << end;
            ++end;
        }
        // Reaching the end of the list means that no ")" was found.
        ASSERT_LT(end, listInfo.size()) << "block at " << i << " not closed";
        i = end + 1;
    }
    EXPECT_EQ(foundGames, games);
    EXPECT_EQ(foundBios, bios);
}

std::size_t CountLines(std::string_view text, std::string_view line) {
    std::size_t count = 0;
    for (std::string_view each : SplitLines(text)) {
        // The whole line must be equal, so an indented or longer line that merely contains the
        // text is not counted.
        count += each == line ? 1 : 0;
    }
    return count;
}

TEST(NewLoadListInfo, RealDatabasesRoundTrip) {
    std::size_t databases = 0;
    for (const std::string& name : support::DataFileNames()) {
        if (!name.ends_with(".dat")) {
            continue;
        }
        ++databases;
        SCOPED_TRACE(name);
        const std::string& raw = support::DataFileText(name);
        // The counts come from the raw text, independently of the filter, and are what the loaded
        // list must still contain.
        const std::size_t games = CountLines(raw, "game (");
        const std::size_t bios = CountLines(raw, "resource (");
        // Guards against a data file that is cut short or in another format, for which the later
        // checks would prove little.
        ASSERT_GT(games, 1000u);
        ASSERT_GE(bios, 1u);
        Strings firstLines;
        for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
            SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
            std::string variant;
            // The text is split and joined again, so the variants differ in their line ends and in
            // nothing else.
            for (std::string_view line : SplitLines(raw)) {
                variant += line;
                variant += lineEnd;
            }
            TempFolder dir;
            const std::string path = dir.Path("Setwright.res");
            WriteFile(path, variant);
            Loaded loaded;
            Load(path, loaded);
            EXPECT_EQ(loaded.size, std::filesystem::file_size(path));
            // The dropped lines must outweigh the mark that the rewrite adds.
            EXPECT_LT(loaded.size, static_cast<std::int64_t>(raw.size()));
            ExpectBlocksIntact(loaded.listInfo, games, bios);
            ExpectStableReload(path, loaded);
            // The first line end supplies the reference list, and the other two must match it.
            if (firstLines.empty()) {
                firstLines = Lines(loaded.listInfo);
            } else {
                EXPECT_EQ(Lines(loaded.listInfo), firstLines);
            }
        }
    }
    // Without this the test would pass when no .dat file was found and the loop had checked
    // nothing.
    EXPECT_GE(databases, 2u);
}

}  // namespace
}  // namespace sw
