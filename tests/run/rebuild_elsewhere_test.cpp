// A rebuild takes each ROM from wherever the source folders hold it (zips named after no set,
// entries under other names and in folders of zips, loose files in sub-folders), checked by the
// independent output auditor; a scan still judges each set by its own zips.

#include <map>
#include <set>
#include <tuple>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Real families of a MAME 0.37b5 listing whose every ROM lies somewhere other than its set's
// zip: no zip in the source folders is named after a set.
class ScatteredCollectionTest : public RunTest {
  protected:
    void SetUp() override {
        support::CollectionOptions options;
        options.layout = support::SourceLayout::Full;
        options.sizeCap = 512;
        collection = support::BuildCollection(
            support::ReadGzipFile(support::TestDataFile("classic-families-0.37b5.dat.gz")),
            root + "made/", options);
        WriteResource(collection.resourceText);
        Scatter();
        Ctl().RomPaths = {romDir, toSort};
    }

    // Every ROM once, by its CRC-32 and size (a bad dump by its name and size), in turn: in a
    // zip of romDir named after no set, under another name in a folder of the zip; a loose
    // file deep in toSort; in a zip of a sub-folder of romDir, under another name.
    void Scatter() {
        std::map<int, std::vector<support::ZipEntry>> bundles, packs;
        std::set<std::tuple<std::uint32_t, std::uint64_t, std::string>> seen;
        int n = 0;
        for (const support::CollectionSet& set : collection.sets) {
            for (const support::Rom& rom : set.roms) {
                const bool bad = rom.crc == 0;
                if (!seen.emplace(rom.crc, rom.size, bad ? rom.name : "").second) {
                    continue;
                }
                const std::string number = std::to_string(n);
                const std::string data = bad ? support::BadDumpEntry(rom.name, rom.size).data
                                             : support::RomEntry(rom).data;
                // A bad dump is known by its name alone: it keeps it, in a folder of its own.
                const std::string other = bad ? number + "/" + rom.name : "R" + number + ".BIN";
                switch (n % 3) {
                    case 0:
                        bundles[n % 4].push_back({"Sub/Folder/" + other, data});
                        break;
                    case 1: {
                        const std::string folder =
                            toSort + "d" + std::to_string(n % 5) + "/deep/" + (bad ? number : "");
                        support::MakeFolders(folder);
                        support::WriteFile(folder + "/" + (bad ? rom.name : "loose" + number),
                                           data);
                        break;
                    }
                    default:
                        packs[n % 2].push_back({other, data});
                }
                ++n;
            }
        }
        for (const auto& [k, entries] : bundles)
            support::WriteZip(romDir + "bundle" + std::to_string(k) + ".zip", entries, 6);
        support::MakeFolders(romDir + "old/version");
        for (const auto& [k, entries] : packs)
            support::WriteZip(romDir + "old/version/pack" + std::to_string(k) + ".zip", entries);
        romsScattered = static_cast<std::size_t>(n);
    }

    std::vector<std::string> SetsWithRoms() const {
        std::vector<std::string> names;
        for (const support::CollectionSet& set : collection.sets)
            if (!set.roms.empty())
                names.push_back(set.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string toSort = root + "tosort/";
    support::Collection collection;
    std::size_t romsScattered = 0;
};

TEST_F(ScatteredCollectionTest, SplitRebuildMakesEverySetWholeFromWhereverItsRomsLie) {
    const auto sourcesBefore = std::make_pair(TreeSnapshot(romDir), TreeSnapshot(toSort));
    Ctl().SetJobs(3);
    Options run;
    run.outputItem = kSplitItem;
    run.compressionLevel = 1;
    Ctl().Start(run);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();

    const std::vector<std::string> reported = support::ReportedMissingSets(Report());
    EXPECT_EQ(reported, std::vector<std::string>{}) << "reported missing:\n" << Lines(reported);
    const std::vector<std::string> problems = support::AuditOutput(
        support::ReadDat(collection.resourceText), NewRoms(), support::OutputLayout::Split, {});
    EXPECT_EQ(problems.size(), 0u) << "in New ROMs:\n" << Lines(problems);
    EXPECT_TRUE(window.SawStatus("indexing the source folders"));
    EXPECT_EQ(Ctl().Warnings().Lines(), std::vector<std::string>{});
    // Each ROM was read once in its block; a family's shared ROMs are counted once.
    EXPECT_GE(Ctl().Tally().romsFromElsewhere, romsScattered);
    ASSERT_EQ(window.summaries.size(), 1u);
    EXPECT_EQ(window.summaries[0].romsFromElsewhere,
              std::to_string(Ctl().Tally().romsFromElsewhere));
    // The source folders are only read.
    EXPECT_EQ(std::make_pair(TreeSnapshot(romDir), TreeSnapshot(toSort)), sourcesBefore);
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

// A scan judges the collection as MAME loads it: no set has a zip, so every set is missing.
TEST_F(ScatteredCollectionTest, ScansStillReportEverySetMissing) {
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick scan" : "full scan");
        Options run;
        run.quickScan = quick;
        Ctl().Start(run);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        std::vector<std::string> reported = support::ReportedMissingSets(Report());
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, SetsWithRoms());
        EXPECT_FALSE(window.SawStatus("indexing the source folders"));
        EXPECT_FALSE(Exists(NewRoms()));
    }
}

TEST_F(ScatteredCollectionTest, StopWhileIndexingEndsTheRunWithNothingWritten) {
    window.AtStatus("indexing the source folders", [this] { Ctl().Stop(); });
    Options run;
    run.outputItem = kSplitItem;
    Ctl().Start(run);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Stopped);
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{});
    EXPECT_TRUE(window.summaries.empty());
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

// Loose files that change or vanish between the index and the rebuild: each is named in the
// warnings, the next place of its ROM is tried, and no wrong byte is written.
class ChangedSourceTest : public RunTest {
  protected:
    static constexpr const char* kResource =
        "game (\n\tname alpha\n\tdescription \"Alpha\"\n"
        "\trom ( name a.rom size 1024 crc 1a2b3c4d )\n"
        "\trom ( name b.rom size 2048 crc 5e6f7a8b )\n"
        "\trom ( name c.rom size 512 crc 9c0d1e2f )\n)\n"
        "game (\n\tname beta\n\tdescription \"Beta\"\n"
        "\trom ( name a.rom size 1024 crc 1a2b3c4d )\n)\n";
    const support::Rom a{"a.rom", 1024, 0x1a2b3c4d};
    const support::Rom b{"b.rom", 2048, 0x5e6f7a8b};
    const support::Rom c{"c.rom", 512, 0x9c0d1e2f};
};

TEST_F(ChangedSourceTest, ALooseFileChangedAfterTheIndexIsRefusedWithAWarning) {
    WriteResource(kResource);
    support::MakeFolders(romDir + "one");
    support::MakeFolders(romDir + "two");
    const std::string firstA = romDir + "one/first.bin", secondA = romDir + "two/second.bin";
    const std::string onlyB = romDir + "one/b.bin", onlyC = romDir + "one/c.bin";
    support::WriteFile(firstA, support::RomEntry(a).data);
    support::WriteFile(secondA, support::RomEntry(a).data);
    support::WriteFile(onlyB, support::RomEntry(b).data);
    support::WriteFile(onlyC, support::RomEntry(c).data);
    // Once the index is built, before any block is checked: first.bin and b.bin get other
    // bytes of their size, c.bin goes.
    window.AtStatus("indexed 0 zips and 4 loose files", [&] {
        support::WriteFile(firstA, std::string(1024, 'x'));
        support::WriteFile(onlyB, std::string(2048, 'y'));
        std::filesystem::remove(onlyC);
    });
    Options run;
    run.outputItem = kSplitItem;
    run.saveMissingList = true;
    Ctl().Start(run);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    ASSERT_TRUE(window.SawStatus("indexed 0 zips and 4 loose files"));

    // beta takes a.rom from the second place; alpha lacks b.rom and c.rom and is not written.
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"beta.zip"});
    EXPECT_EQ(ReadZipItems(NewRoms() + "beta.zip"), Items({a}));
    EXPECT_EQ(support::ReportedMissingSets(Report()), std::vector<std::string>{"alpha"});
    EXPECT_NE(Report().find("5e6f7a8b 2048     b.rom"), std::string::npos) << Report();
    EXPECT_NE(Report().find("9c0d1e2f 512      c.rom"), std::string::npos) << Report();
    const std::vector<std::string>& warnings = Ctl().Warnings().Lines();
    ASSERT_EQ(warnings.size(), 3u) << Lines(warnings);
    for (const std::string& path : {firstA, onlyB, onlyC}) {
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& line) {
                                    return line.find("\"" + path + "\"") != std::string::npos;
                                }))
            << path << " is not named in:\n"
            << Lines(warnings);
    }
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

// Zips rewritten by another tool between the index and the rebuild: one with the same ROMs
// (deflated anew, in another order, under other names) still gives each of them, found again by
// its CRC-32 and size; one rewritten without a ROM is named in the warnings, and the ROM is taken
// from its next place, or its set is incomplete.
TEST_F(ChangedSourceTest, AZipRewrittenAfterTheIndexIsLookedThroughAgain) {
    using support::RomEntry;
    using support::RomEntryAs;
    struct Case {
        const char* what;
        std::vector<support::ZipEntry> rewritten;
        bool spare;  // spare.zip holds b.rom too
        std::vector<std::string> written;
        bool warned;  // bundle.zip is named in the warnings
    } cases[] = {
        {"the same ROMs deflated anew, in reverse order, under other names",
         {RomEntryAs(c, "C.BIN"), RomEntryAs(b, "sub/B.BIN"), RomEntryAs(a, "A.BIN")},
         false,
         {"alpha.zip", "beta.zip"},
         false},
        {"without b.rom, which spare.zip holds",
         {RomEntry(c), RomEntry(a)},
         true,
         {"alpha.zip", "beta.zip"},
         true},
        {"without b.rom, held nowhere else", {RomEntry(c), RomEntry(a)}, false, {"beta.zip"}, true},
    };
    WriteResource(kResource);
    const std::string bundle = romDir + "bundle.zip", spare = romDir + "spare.zip";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::WriteZip(bundle, {RomEntry(a), RomEntry(b), RomEntry(this->c)}, 1);
        std::filesystem::remove(spare);
        if (c.spare) {
            support::WriteZip(spare, {RomEntry(b)}, 1);
        }
        const std::string indexed =
            c.spare ? "indexed 2 zips and 0 loose files" : "indexed 1 zip and 0 loose files";
        window.AtStatus(indexed, [&] { support::WriteZip(bundle, c.rewritten, 9); });
        Options run;
        run.outputItem = kSplitItem;
        Ctl().Start(run);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        ASSERT_TRUE(window.SawStatus(indexed));

        EXPECT_EQ(FilesIn(NewRoms()), c.written);
        if (c.written.size() == 2) {
            EXPECT_EQ(ReadZipItems(NewRoms() + "alpha.zip"), Items({a, b, this->c}));
        } else {
            EXPECT_EQ(support::ReportedMissingSets(Report()), std::vector<std::string>{"alpha"});
        }
        EXPECT_EQ(ReadZipItems(NewRoms() + "beta.zip"), Items({a}));
        const std::vector<std::string> changed = {
            "cannot read \"" + bundle + "\": it has changed since the source folders were indexed"};
        EXPECT_EQ(Ctl().Warnings().Lines(), c.warned ? changed : std::vector<std::string>{});
        EXPECT_FALSE(Exists(appDir + "Temp"));
    }
}

}  // namespace
}  // namespace sw::test
