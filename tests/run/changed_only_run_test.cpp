// A rebuild of only what changed, over a rebuild put in place as the first source folder: it
// writes the zips that a whole rebuild would write otherwise than they stand there and no
// other, its report is the whole rebuild's, and New ROMs with the zips left in place passes the
// independent output auditor.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

using support::OutputLayout;

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

int OutputItemOf(OutputLayout layout) {
    switch (layout) {
        case OutputLayout::MergedSplit:
            return kMergedSplitItem;
        case OutputLayout::Merged:
            return kMergedItem;
        case OutputLayout::FullSplit:
            return kFullSplitItem;
        case OutputLayout::Split:
            break;
    }
    return kSplitItem;
}

class ChangedOnlyRunTest : public RunTest, public ::testing::WithParamInterface<OutputLayout> {
  protected:
    // Real families of a MAME 0.37b5 listing, some ROMs missing, rebuilt once and put in place
    // as the first source folder; a second source folder holds ROMs to fix zips with.
    void SetUp() override {
        support::CollectionOptions options;
        options.sizeCap = 512;
        options.missingRomFraction = 0.04;
        collection = support::BuildCollection(
            support::ReadGzipFile(support::TestDataFile("classic-families-0.37b5.dat.gz")), romDir,
            options);
        WriteResource(collection.resourceText);
        spareDir = root + "spare/";
        std::filesystem::create_directories(spareDir);
        Ctl().RomPaths = {romDir, spareDir};
        Rebuild(false);
        placed = FilesIn(NewRoms());
        for (const std::string& zip : placed) {
            std::filesystem::rename(NewRoms() + zip, romDir + zip);
        }
    }

    void Rebuild(bool changedOnly) {
        Options run;
        run.outputItem = OutputItemOf(GetParam());
        run.compressionLevel = 1;
        run.changedOnly = changedOnly;
        Ctl().Start(run);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    }

    // The zip of the first set of the collection that is a clone and whose zip the layout wrote
    // (the family's zip in Merged).
    std::string ZipOfAClone() const {
        for (const support::CollectionSet& set : collection.sets) {
            const std::string zip =
                (GetParam() == OutputLayout::Merged ? set.parent : set.name) + ".zip";
            if (!set.parent.empty() &&
                std::find(placed.begin(), placed.end(), zip) != placed.end()) {
                return zip;
            }
        }
        ADD_FAILURE() << "no clone was rebuilt";
        return "";
    }

    // Gives the zip's last ROM other bytes of the same size, and puts its right bytes into the
    // spare folder, whence a rebuild takes them.
    void AlterLastRom(const std::string& zip) {
        std::vector<ZipItem> items = ReadZipItems(romDir + zip);
        ASSERT_FALSE(items.empty());
        ZipItem& last = items.back();
        support::WriteZip(spareDir + "for-" + zip, {{last.name, last.data}});
        last.data[0] = static_cast<char>(last.data[0] ^ 0x5a);
        WriteItems(romDir + zip, items);
    }

    static void WriteItems(const std::string& path, const std::vector<ZipItem>& items) {
        std::vector<support::ZipEntry> entries;
        for (const ZipItem& item : items) {
            entries.push_back({item.name, item.data});
        }
        support::WriteZip(path, entries, 1);
    }

    support::Collection collection;
    std::string spareDir;
    std::vector<std::string> placed;  // the zips of the first rebuild, put in place
};

// A zip with a ROM of other bytes (in Merged a clone's, so its family's zip), one with an
// entry more, and one under its name in capitals are the only zips written; a whole rebuild
// writes the others as they stand. Both reports are the same.
TEST_P(ChangedOnlyRunTest, WritesOnlyTheZipsThatChangeAndReportsTheSame) {
    const std::string altered = ZipOfAClone();
    AlterLastRom(altered);
    std::set<std::string> changed{altered};
    for (const std::string& zip : placed) {
        if (changed.size() == 1 && zip != altered) {
            std::vector<ZipItem> items = ReadZipItems(romDir + zip);
            items.push_back({"readme.txt", "not a ROM"});
            WriteItems(romDir + zip, items);
            changed.insert(zip);
        } else if (changed.size() == 2 && !changed.contains(zip)) {
            std::string capitals = zip;
            std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            std::filesystem::rename(romDir + zip, romDir + capitals);
            changed.insert(zip);
            break;
        }
    }

    Rebuild(false);
    const std::string wholeReport = Report();
    const std::vector<std::string> whole = FilesIn(NewRoms());
    std::map<std::string, std::vector<ZipItem>> written;
    for (const std::string& zip : changed) {
        written[zip] = ReadZipItems(NewRoms() + zip);
    }

    Rebuild(true);
    EXPECT_EQ(Report(), wholeReport);
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>(changed.begin(), changed.end()));
    for (const std::string& zip : changed) {
        EXPECT_EQ(ReadZipItems(NewRoms() + zip), written[zip]) << zip;
    }
    ASSERT_FALSE(window.summaries.empty());
    EXPECT_EQ(window.summaries.back().zipsWritten, std::to_string(changed.size()));
    EXPECT_EQ(window.summaries.back().alreadyRight, std::to_string(whole.size() - changed.size()));

    // Where the rebuild is put in place, MAME finds every set it did not report as it found
    // them: in New ROMs, else among the zips left as they were.
    const support::DatFile dat = support::ReadDat(collection.resourceText);
    const std::vector<std::string> missing = support::ReportedMissingSets(Report());
    EXPECT_FALSE(missing.empty());
    support::AuditOptions beside;
    beside.alreadyRightIn = romDir;
    const std::vector<std::string> problems =
        support::AuditOutput(dat, NewRoms(), GetParam(), missing, beside);
    EXPECT_EQ(problems, std::vector<std::string>{}) << Lines(problems);
    EXPECT_NE(support::AuditOutput(dat, NewRoms(), GetParam(), missing),
              std::vector<std::string>{});
}

// The layouts of a zip a set: a family's block has more zips than one.
class ChangedOnlyZipEachSetTest : public ChangedOnlyRunTest {};

// A block whose check reads a zip that fails its CRC-32 check rewrites that zip, though its
// directory gives every entry rightly.
TEST_P(ChangedOnlyZipEachSetTest, AZipWhoseBytesAreDamagedIsWrittenAnew) {
    const std::string altered = ZipOfAClone();
    std::string parent;
    for (const support::CollectionSet& set : collection.sets) {
        if (set.name + ".zip" == altered) {
            parent = set.parent + ".zip";
        }
    }
    ASSERT_TRUE(Exists(romDir + parent)) << parent;
    AlterLastRom(altered);
    // The parent's first ROM lies whole in the spare folder; its bytes in the zip are damaged.
    const std::vector<ZipItem> items = ReadZipItems(romDir + parent);
    ASSERT_FALSE(items.empty());
    support::WriteZip(spareDir + "for-" + parent, {{items.front().name, items.front().data}});
    std::vector<support::ZipEntry> stored;
    for (const ZipItem& item : items) {
        stored.push_back({item.name, item.data});
    }
    support::WriteZip(romDir + parent, stored, 0);
    support::DamageZip(romDir + parent, support::Damage::CorruptData);

    Rebuild(true);
    const std::vector<std::string> inNewRoms = FilesIn(NewRoms());
    EXPECT_TRUE(std::find(inNewRoms.begin(), inNewRoms.end(), parent) != inNewRoms.end())
        << Lines(inNewRoms);
    EXPECT_TRUE(std::find(inNewRoms.begin(), inNewRoms.end(), altered) != inNewRoms.end())
        << Lines(inNewRoms);
}

// A set whose only ROM has no known CRC-32: its zip holds that ROM when the source folders do,
// so a zip of it that changed is written, and one that did not is already right.
TEST_F(RunTest, AZipOfABadDumpAloneIsComparedToo) {
    WriteResource(
        "game (\n\tname nodumpy\n\tdescription \"No Dump\"\n"
        "\trom ( name n.rom size 512 crc 00000000 )\n)\n");
    support::WriteZip(romDir + "nodumpy.zip", {support::BadDumpEntry("n.rom", 512)});
    Options run;
    run.outputItem = kSplitItem;
    run.changedOnly = true;
    Ctl().Start(run);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{});
    EXPECT_EQ(window.summaries.back().alreadyRight, "1");
    support::WriteZip(romDir + "nodumpy.zip",
                      {support::BadDumpEntry("n.rom", 512), {"readme.txt", "x"}});
    Ctl().Start(run);
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"nodumpy.zip"});
    EXPECT_EQ(window.summaries.back().alreadyRight, "0");
}

std::string LayoutName(const ::testing::TestParamInfo<OutputLayout>& info) {
    std::string name = support::OutputLayoutName(info.param);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChangedOnlyRunTest,
                         ::testing::Values(OutputLayout::Merged, OutputLayout::Split,
                                           OutputLayout::MergedSplit, OutputLayout::FullSplit),
                         LayoutName);
INSTANTIATE_TEST_SUITE_P(Layouts, ChangedOnlyZipEachSetTest,
                         ::testing::Values(OutputLayout::Split, OutputLayout::MergedSplit,
                                           OutputLayout::FullSplit),
                         LayoutName);

}  // namespace
}  // namespace sw::test
