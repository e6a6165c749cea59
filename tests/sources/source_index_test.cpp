// The index of the source folders: each layout a collection may come in, what the lookups give
// for it and what the warnings say, on one thread and on several.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/source_index.h"
#include "support/collection_builder.h"
#include "support/refusing_threads.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace sw {
namespace {

using support::Rom;
using support::RomEntry;
using support::RomEntryAs;
using support::TempFolder;
using support::WriteZip;

// The four sizes differ from one another and from the text files the tests write (9 and 12 bytes),
// so a loose file's size alone tells whether it may be one of these ROMs.
const Rom kA{"a.rom", 1024, 0xa1a1a1a1};
const Rom kB{"b.rom", 2048, 0xb2b2b2b2};
const Rom kC{"c.rom", 512, 0xc3c3c3c3};
const Rom kD{"d.rom", 4096, 0xd4d4d4d4};
// This belongs to blank-v5.chd in the test data: the CHD lookups find that file's copies by it, so
// the two must change together.
constexpr const char* kBlankSha1 = "db4091d5eb63bcfbe70651a40228c2fc4471aa5a";

// What one layout is expected to give.
struct Expected {
    // A ROM left out of the map is not looked up at all, while one with an empty list must be
    // found nowhere. The entry number counts folder entries too.
    std::map<std::string, std::vector<std::string>> places;  // ROM name: "zip#entry" or file
    std::vector<std::string> warnings;                       // a part of each line, in order
    // Compared in each layout, so an empty list means that no CHD may be found.
    std::vector<std::string> chds;                           // paths of kBlankSha1's CHD
};

// `make` runs on a fresh folder once for each parameterized test, so it must build the whole
// layout from its argument alone.
struct Layout {
    const char* what;
    std::function<void(const TempFolder&)> make;
    Expected expected;
};

// A zip at `relative`, its folders made first.
void Zip(const TempFolder& temp, const std::string& relative,
         const std::vector<support::ZipEntry>& entries) {
    const std::string path = temp.Path(relative);
    support::MakeFolders(path.substr(0, path.rfind('/')));
    WriteZip(path, entries);
}

// The file holds the same bytes as the ROM's zip entry would, so its size and CRC-32 match `rom`
// whatever name `relative` gives it.
void Loose(const TempFolder& temp, const std::string& relative, const Rom& rom) {
    temp.WriteFile(relative, RomEntry(rom).data);
}

// The target comes first, as for symlink(), and need not exist: the dangling link's layout relies
// on that.
void Link(const TempFolder& temp, const std::string& target, const std::string& relative) {
    ASSERT_EQ(::symlink(target.c_str(), temp.Path(relative).c_str()), 0) << relative;
}

void CopyBlankChd(const TempFolder& temp, const std::string& relative) {
    temp.WriteFile(relative, support::ReadFile(support::TestDataFile("blank-v5.chd")));
}

// Layouts need not make both source folders: the first one makes only src/, and the missing
// "second" must then bring no warning. One source folder is given with its closing slash and one
// without.
SourceIndexOptions Options(const TempFolder& temp, unsigned workers) {
    SourceIndexOptions options;
    options.sourceFolders = {temp.Path("src/"), temp.Path("second")};
    options.skipFolders = {temp.Path("src/New ROMs/"), temp.Path("src/Temp/")};
    options.romSizes = {kA.size, kB.size, kC.size, kD.size};
    options.workers = workers;
    return options;
}

// Cuts the temporary folder off the front, so that "<temp>/src/a.zip" becomes "src/a.zip" and can
// be compared with a fixed text. A path outside that folder comes back whole.
std::string Relative(const TempFolder& temp, const std::string& path) {
    return path.substr(0, temp.Path().size()) == temp.Path() ? path.substr(temp.Path().size())
                                                             : path;
}

// Keeps the order in which FindByCrc gives the places, because the layouts check that order as
// well. The texts take the form of Expected::places: a zip's path with "#" and the entry's number,
// or a loose file's path alone.
std::vector<std::string> PlacesOf(const SourceIndex& index, const TempFolder& temp,
                                  const Rom& rom) {
    std::vector<std::string> found;
    for (const RomPlace& place : index.FindByCrc(rom.crc, rom.size)) {
        std::string text = Relative(temp, index.FilePath(place.file));
        if (place.IsZipEntry())
            text += "#" + std::to_string(place.entry);
        found.push_back(text);
    }
    return found;
}

// Everything an index holds, in words, to tell two builds apart.
std::string Dump(const SourceIndex& index, const ReadWarnings& warnings) {
    std::string text;
    // The files go in by their numbers, and the places below name those numbers, so two builds
    // agree only if they number the files alike.
    for (std::uint32_t i = 0; i < index.FileCount(); ++i)
        text += index.FilePath(i) + " " + std::to_string(index.FileSize(i)) + "\n";
    for (const Rom& rom : {kA, kB, kC, kD})
        for (const RomPlace& p : index.FindByCrc(rom.crc, rom.size))
            text += std::to_string(p.file) + "#" + std::to_string(p.entry) + " " +
                    std::string(index.NameOf(p)) + "\n";
    for (const std::string& line : warnings.Lines())
        text += line + "\n";
    return text;
}

// Each row gives the layout's description, the function that makes it, then the expected places,
// warnings and CHDs.
const Layout kLayouts[] = {
    {"a zip named after no set: entries under other names and in its sub-folders",
     [](const TempFolder& t) {
         t.MakeFolder("src");
         // The folder entry takes index 1, so B.ROM is entry 2 and renamed.bin entry 3. The
         // lookups go by CRC-32 and size, so neither the new name nor the path within the zip
         // matters.
         Zip(t, "src/bundle07.zip",
             {RomEntry(kA), support::FolderEntry("sub"), RomEntryAs(kB, "sub/B.ROM"),
              RomEntryAs(kC, "renamed.bin")});
     },
     {{{"a.rom", {"src/bundle07.zip#0"}},
       {"b.rom", {"src/bundle07.zip#2"}},
       {"c.rom", {"src/bundle07.zip#3"}}},
      {},
      {}}},
    {"loose files in sub-folders of a second source folder; one of no ROM's size",
     [](const TempFolder& t) {
         Loose(t, "src/tosort/deep/loose123.bin", kA);
         Loose(t, "second/x/y/Other.BIN", kD);
         t.WriteFile("second/readme.txt", "not a ROM");
     },
     {{{"a.rom", {"src/tosort/deep/loose123.bin"}}, {"d.rom", {"second/x/y/Other.BIN"}}}, {}, {}}},
    {"a ROM in several places: each once, source folders in their order, names sorted",
     [](const TempFolder& t) {
         // Made in the reverse of the expected order, so the result cannot come from the order of
         // creation: src/ is searched before second/, and within src/ the folder "a" sorts before
         // "b.zip".
         Zip(t, "second/z.zip", {RomEntry(kB)});
         Zip(t, "src/b.zip", {RomEntry(kC), RomEntry(kB)});
         Loose(t, "src/a/b.rom", kB);
     },
     {{{"b.rom", {"src/a/b.rom", "src/b.zip#1", "second/z.zip#0"}}}, {}, {}}},
    {"a CHD in a set's folder, and a file named .chd that is none",
     [](const TempFolder& t) {
         CopyBlankChd(t, "src/kinst/kinst.chd");
         t.WriteFile("src/fake.chd", std::string(200, 'x'));
     },
     {{}, {"src/fake.chd\": not a CHD file"}, {"src/kinst/kinst.chd"}}},
    {"an unreadable zip beside a readable one",
     [](const TempFolder& t) {
         // Sorts before good.zip, so the walk must go on after the failure. The empty list for
         // a.rom checks that nothing of the damaged zip is kept.
         Zip(t, "src/bad.zip", {RomEntry(kA)});
         support::DamageZip(t.Path("src/bad.zip"), support::Damage::Truncate);
         Zip(t, "src/good.zip", {RomEntry(kC)});
     },
     {{{"a.rom", {}}, {"c.rom", {"src/good.zip#0"}}},
      {"src/bad.zip\": not a zip file, or its directory is damaged"},
      {}}},
    {"a loop of symbolic links, and a link to a folder searched anyway",
     [](const TempFolder& t) {
         Zip(t, "src/deep/a.zip", {RomEntry(kA)});
         // Leads back to a folder the walk is still inside, which earns the warning. The link
         // second/again leads to a folder already searched instead: it adds neither a second place
         // for a.zip nor a warning.
         Link(t, t.Path("src"), "src/deep/back");
         t.MakeFolder("second");
         Link(t, t.Path("src/deep"), "second/again");
     },
     {{{"a.rom", {"src/deep/a.zip#0"}}}, {"src/deep/back/\": a loop of symbolic links"}, {}}},
    {"a FIFO named .zip, and a dangling link",
     [](const TempFolder& t) {
         t.MakeFolder("src");
         // Opening a FIFO to read would normally wait for a writer, so its type has to be known
         // first. The warnings follow the sorted names, gone.zip before pipe.zip, and z.zip after
         // them is still read.
         ASSERT_EQ(::mkfifo(t.Path("src/pipe.zip").c_str(), 0644), 0);
         Link(t, t.Path("nowhere"), "src/gone.zip");
         Zip(t, "src/z.zip", {RomEntry(kA)});
     },
     {{{"a.rom", {"src/z.zip#0"}}},
      {"src/gone.zip\": No such file", "src/pipe.zip\": not a regular file but a FIFO"},
      {}}},
    {"New ROMs and Temp inside a source folder, also reached through a link",
     [](const TempFolder& t) {
         Zip(t, "src/New ROMs/a.zip", {RomEntry(kA)});
         Zip(t, "src/Temp/work/1/b.zip", {RomEntry(kB)});
         Loose(t, "src/Temp/c.rom", kC);
         t.MakeFolder("second");
         // The path second/output matches no entry of skipFolders, so the skipping must see that
         // it is the same folder. Otherwise a.zip would be found here.
         Link(t, t.Path("src/New ROMs"), "second/output");
         Zip(t, "src/d.zip", {RomEntry(kD)});
     },
     {{{"a.rom", {}}, {"b.rom", {}}, {"c.rom", {}}, {"d.rom", {"src/d.zip#0"}}}, {}, {}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Layout's namespace.
// Without it a failing test would show the parameter as raw bytes.
void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.what;
}

class SourceIndexLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(SourceIndexLayouts, GiveTheirPlacesAndWarnings) {
    const Layout& layout = GetParam();
    const TempFolder temp;
    layout.make(temp);
    ReadWarnings warnings;
    const SourceIndex index = SourceIndex::Build(Options(temp, 1), warnings);
    EXPECT_TRUE(index.Complete());
    const std::map<std::string, Rom> roms{
        {"a.rom", kA}, {"b.rom", kB}, {"c.rom", kC}, {"d.rom", kD}};
    // Looks up only the names the layout lists; at() throws for a name other than the four.
    for (const auto& [name, places] : layout.expected.places)
        EXPECT_EQ(PlacesOf(index, temp, roms.at(name)), places) << name;
    // This must stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(warnings.Lines().size(), layout.expected.warnings.size())
        << ::testing::PrintToString(warnings.Lines());
    for (std::size_t i = 0; i < warnings.Lines().size(); ++i)
        EXPECT_NE(warnings.Lines()[i].find(layout.expected.warnings[i]), std::string::npos)
            << warnings.Lines()[i];
    std::vector<std::string> chds;
    for (const ChdPlace& chd : index.FindChd(*Sha1FromHex(kBlankSha1)))
        chds.push_back(Relative(temp, index.FilePath(chd.file)));
    EXPECT_EQ(chds, layout.expected.chds);

    // Six workers finish their files in a varying order, yet file numbers, places and warnings
    // must equal those of the single worker.
    ReadWarnings parallelWarnings;
    const SourceIndex parallel = SourceIndex::Build(Options(temp, 6), parallelWarnings);
    EXPECT_EQ(Dump(parallel, parallelWarnings), Dump(index, warnings));
}

// A clock long after the tests' files were made: the scan cache records every one.
std::int64_t LongAfter() {
    // The cache refuses files changed just before its clock's time, as those of a test are. The
    // value in nanoseconds, 4e18, still fits in 64 signed bits (about 9.2e18).
    return std::int64_t{4'000'000'000} * 1'000'000'000;
}

// Adds the version and logical size, which Dump leaves out, so that a CHD known from the cache is
// compared in these too.
std::vector<std::string> ChdsOf(const SourceIndex& index) {
    std::vector<std::string> chds;
    for (const ChdPlace& chd : index.FindChd(*Sha1FromHex(kBlankSha1)))
        chds.push_back(index.FilePath(chd.file) + " v" + std::to_string(chd.version) + " " +
                       std::to_string(chd.logicalBytes));
    return chds;
}

// Built again with the scan cache the first build filled, saved and loaded, each layout gives
// the same index and the same warnings, and no file is read again.
TEST_P(SourceIndexLayouts, GiveTheSameFromTheScanCache) {
    const TempFolder temp;
    GetParam().make(temp);
    ScanCache first(LongAfter);
    SourceIndexOptions options = Options(temp, 3);
    options.cache = &first;
    ReadWarnings warnings;
    const SourceIndex read = SourceIndex::Build(options, warnings);
    // The cache file lies beside src/ and second/, not inside them, so the second build does not
    // meet it as a source file.
    ASSERT_TRUE(first.Save(temp.Path("Setwright.cache")).ok());

    ReadWarnings loadWarnings;
    const std::unique_ptr<ScanCache> cache =
        ScanCache::Load(temp.Path("Setwright.cache"), loadWarnings, LongAfter);
    ASSERT_TRUE(loadWarnings.empty());
    options.cache = cache.get();
    ReadWarnings cachedWarnings;
    const SourceIndex cached = SourceIndex::Build(options, cachedWarnings);
    EXPECT_EQ(Dump(cached, cachedWarnings), Dump(read, warnings));
    EXPECT_EQ(ChdsOf(cached), ChdsOf(read));
    // No new record means that nothing was read again, failures included. The hits equal the first
    // build's records, so each was used exactly once.
    EXPECT_EQ(cache->Puts(), 0u);
    EXPECT_EQ(cache->Hits(), first.Puts());
}

INSTANTIATE_TEST_SUITE_P(All, SourceIndexLayouts, ::testing::ValuesIn(kLayouts));

// A complete walk forgets the files it no longer meets below the source folders; one that was
// stopped forgets nothing.
TEST(SourceIndex, ForgetsInTheScanCacheWhatAWholeWalkNoLongerMeets) {
    const TempFolder temp;
    Zip(temp, "src/a.zip", {RomEntry(kA)});
    Zip(temp, "src/b.zip", {RomEntry(kB)});
    Loose(temp, "second/c.rom", kC);
    ScanCache cache(LongAfter);
    SourceIndexOptions options = Options(temp, 2);
    options.cache = &cache;
    ReadWarnings warnings;
    static_cast<void>(SourceIndex::Build(options, warnings));
    // Two zips and one loose file; c.rom has a ROM's size (512), so its CRC-32 was taken and
    // recorded.
    ASSERT_EQ(cache.RecordCount(), 3u);
    ASSERT_EQ(::unlink(temp.Path("src/b.zip").c_str()), 0);
    ASSERT_EQ(::unlink(temp.Path("second/c.rom").c_str()), 0);

    CancelToken stopped;
    // Cancelled before the build starts: files the walk never reached must not pass for deleted
    // ones, so all three records stay.
    stopped.Cancel();
    options.cancel = &stopped;
    static_cast<void>(SourceIndex::Build(options, warnings));
    EXPECT_EQ(cache.RecordCount(), 3u);
    options.cancel = nullptr;
    static_cast<void>(SourceIndex::Build(options, warnings));
    EXPECT_EQ(cache.RecordCount(), 1u);
    EXPECT_NE(cache.FindZip(temp.Path("src/a.zip"), LookAt(temp.Path("src/a.zip")).key), nullptr);
}

// Threads asked of the system follow the workers asked for, not the machine's cores; whichever
// thread the system refuses, alone or with every later one, the index and its warnings are
// those of one thread, and the build never ends the process.
TEST(SourceIndex, TheSameIndexWhicheverThreadTheSystemRefuses) {
    const TempFolder temp;
    for (int i = 0; i < 40; ++i) {
        // Odd numbers hold kA and even ones kB, while kC is in all 40 zips. With so many places
        // for one CRC-32, a wrong order of merging shows in the dump.
        Zip(temp, "src/z" + std::to_string(i) + ".zip",
            {RomEntry(i % 2 ? kA : kB), RomEntryAs(kC, "c" + std::to_string(i) + ".bin")});
        Loose(temp, "second/l" + std::to_string(i) + ".rom", i % 3 ? kD : kA);
    }
    // Gives the dump one warning, so that the warnings are compared under refused threads as well.
    Zip(temp, "src/bad.zip", {RomEntry(kA)});
    support::DamageZip(temp.Path("src/bad.zip"), support::Damage::Truncate);
    ReadWarnings oneWarnings;
    const std::string one = Dump(SourceIndex::Build(Options(temp, 1), oneWarnings), oneWarnings);
    ASSERT_EQ(oneWarnings.Lines().size(), 1u);

    constexpr unsigned kWorkers = 4;
    auto counts = std::make_shared<support::ThreadCounts>();
    SourceIndexOptions options = Options(temp, kWorkers);
    options.startThread = support::CountingThreads(counts);
    ReadWarnings warnings;
    EXPECT_EQ(Dump(SourceIndex::Build(options, warnings), warnings), one);
    // The count from a run with no refusal sets the range of the loop below. With four workers it
    // is at most 2 * 3 + 1 = 7, which makes at most 14 further builds.
    const int asked = counts->asked;
    EXPECT_GT(asked, 0);
    // The readers and the copiers beside this thread, and one filling a lookup.
    EXPECT_LE(asked, static_cast<int>(2 * (kWorkers - 1) + 1));

    for (int k = 1; k <= asked; ++k) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE("thread " + std::to_string(k) + (later ? " on" : " alone") + " refused");
            // Made anew for each build, with `k` counting from 1: either the one thread is
            // refused, or it and all that follow.
            options.startThread = later ? support::RefuseThreadsFrom(k) : support::RefuseThread(k);
            ReadWarnings refusedWarnings;
            EXPECT_EQ(Dump(SourceIndex::Build(options, refusedWarnings), refusedWarnings), one);
        }
    }
}

TEST(SourceIndex, FindsABadDumpByItsNameAndSize) {
    const TempFolder temp;
    // Only the first entry has the size asked for; the second has the right name but 7 bytes, and
    // must not be found.
    Zip(temp, "src/x.zip",
        {support::BadDumpEntry("Roms/BAD.ROM", kD.size), support::BadDumpEntry("bad.rom", 7)});
    temp.WriteFile("second/sub/bad.rom", std::string(kD.size, 'q'));
    ReadWarnings warnings;
    const SourceIndex index = SourceIndex::Build(Options(temp, 2), warnings);
    // The folders before the last backslash are dropped and case is ignored, so
    // "some\folder\Bad.Rom" matches "Roms/BAD.ROM" in the zip and the loose bad.rom. NameOf gives
    // the name in that reduced form, "bad.rom".
    const std::vector<RomPlace> found = index.FindByName("some\\folder\\Bad.Rom", kD.size);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(Relative(temp, index.FilePath(found[0].file)), "src/x.zip");
    EXPECT_EQ(found[0].entry, 0u);
    EXPECT_EQ(index.NameOf(found[0]), "bad.rom");
    EXPECT_EQ(Relative(temp, index.FilePath(found[1].file)), "second/sub/bad.rom");
    EXPECT_FALSE(found[1].IsZipEntry());
    EXPECT_TRUE(index.FindByName("bad.rom", 8).empty());
    EXPECT_TRUE(warnings.empty());
}

TEST(SourceIndex, CountsWhatItHoldsAndKeepsLooseFilesOfOtherSizesBySizeAlone) {
    const TempFolder temp;
    Zip(temp, "src/one.zip", {RomEntry(kA), support::FolderEntry("f"), RomEntry(kB)});
    Loose(temp, "src/c.rom", kC);
    temp.WriteFile("src/notes.txt", "twelve bytes");
    CopyBlankChd(temp, "src/g/g.chd");
    ReadWarnings warnings;
    const SourceIndex index = SourceIndex::Build(Options(temp, 0), warnings);
    // The folder entry "f" is not counted among the entries, whereas notes.txt counts as a loose
    // file though no ROM has its size.
    EXPECT_EQ(index.ZipCount(), 1u);
    EXPECT_EQ(index.ZipEntryCount(), 2u);
    EXPECT_EQ(index.LooseFileCount(), 2u);
    EXPECT_EQ(index.ChdCount(), 1u);
    // The order is c.rom, g/g.chd, notes.txt, one.zip, numbered from 0, which makes notes.txt file
    // 2.
    ASSERT_EQ(index.FileCount(), 4u);
    // Files in the order of the walk: names sorted byte by byte, folders where they sort.
    EXPECT_EQ(Relative(temp, index.FilePath(2)), "src/notes.txt");
    EXPECT_EQ(index.FileSize(2), 12u);
    EXPECT_GT(index.MemoryBytes(), 0u);
}

TEST(SourceIndex, StopsWhenAskedAndSaysSo) {
    const TempFolder temp;
    Zip(temp, "src/one.zip", {RomEntry(kA)});
    CancelToken stop;
    stop.Cancel();
    SourceIndexOptions options = Options(temp, 2);
    options.cancel = &stop;
    ReadWarnings warnings;
    const SourceIndex index = SourceIndex::Build(options, warnings);
    // Complete() is what tells a stopped build from a finished one: the empty lookup below would
    // look the same if the ROM were simply absent.
    EXPECT_FALSE(index.Complete());
    EXPECT_TRUE(index.FindByCrc(kA.crc, kA.size).empty());
}

TEST(SourceIndex, NamesAFolderItCannotOpen) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const TempFolder temp;
    const std::string closed = temp.MakeFolder("src/closed");
    Zip(temp, "src/closed/a.zip", {RomEntry(kA)});
    // Done after the zip is written, since nothing could be created in the folder afterwards. The
    // single warning names the folder, and none names the zip inside it.
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    ReadWarnings warnings;
    const SourceIndex index = SourceIndex::Build(Options(temp, 1), warnings);
    ASSERT_EQ(warnings.Lines().size(), 1u);
    EXPECT_NE(warnings.Lines()[0].find("src/closed/\": Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace sw
