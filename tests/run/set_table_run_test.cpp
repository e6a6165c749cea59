// The table of sets a run hands the window: one row per set checked, whose status is the
// report's set by set, with what each set lacks in short and what the audit found of each ROM.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

const support::Rom kGame{"game.bin", 1024, 0x11111111};
const support::Rom kSound{"sound.bin", 512, 0x22222222};
const support::Rom kMcu{"mcu.bin", 256, 0x33333333};

// "zgame" uses the device "asound", which uses "bmcu" (whose zip is not there).
const std::vector<std::string> kDeviceListing = {"game (",
                                                 "\tname zgame",
                                                 "\tdescription \"Z Game\"",
                                                 "\trom ( name game.bin size 1024 crc 11111111 )",
                                                 "\tdevice_ref asound",
                                                 ")",
                                                 "device (",
                                                 "\tname asound",
                                                 "\trom ( name sound.bin size 512 crc 22222222 )",
                                                 "\tdevice_ref bmcu",
                                                 ")",
                                                 "device (",
                                                 "\tname bmcu",
                                                 "\trom ( name mcu.bin size 256 crc 33333333 )",
                                                 ")"};

const SetRow* RowOf(const SetTable& table, const std::string& name) {
    for (const SetRow& row : table.rows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

const SetFile* FileOf(const SetRow& row, const std::string& name) {
    for (const SetFile& file : row.files) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

// The sets the table does not call complete, in the report's order (by name).
std::vector<std::string> NotComplete(const SetTable& table) {
    std::vector<std::string> names;
    for (const SetRow& row : table.rows) {
        if (row.status != SetStatus::Complete) {
            names.push_back(row.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SetTableRunTest : public RunTest {
  protected:
    void Run(const Options& options) {
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        // Every set checked has its row, and the report lists exactly those not complete.
        EXPECT_EQ(Ctl().Sets().rows.size(), static_cast<std::size_t>(Ctl().Tally().totalSets));
        std::vector<std::string> reported = support::ReportedMissingSets(Report());
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(NotComplete(Ctl().Sets()), reported);
        // A set the report found nothing of is the table's "missing", the others "incomplete".
        std::map<std::string, bool> found;
        for (const PassReport& pass : Ctl().Tally().passes) {
            for (const MissingSet& set : pass.sets) {
                found[std::string(TrimBlanks(set.line.name))] = set.anythingFound;
            }
        }
        for (const SetRow& row : Ctl().Sets().rows) {
            if (row.status != SetStatus::Complete) {
                EXPECT_EQ(row.status == SetStatus::Incomplete, found.at(row.name)) << row.name;
                EXPECT_FALSE(row.lacking.empty()) << row.name;
            } else {
                EXPECT_EQ(row.lacking, "") << row.name;
            }
        }
    }
};

TEST_F(SetTableRunTest, ADeviceOfADeviceMissingIsNamedAndTheFoundRomsSayWhere) {
    WriteResource(CrLf(kDeviceListing));
    WriteZip("zgame", {kGame});
    WriteZip("asound", {kSound});
    for (const int output : {kScanOnlyItem, kSplitItem}) {
        SCOPED_TRACE(output);
        Options options;
        options.outputItem = output;
        options.biosSets = true;
        Run(options);
        const SetTable& table = Ctl().Sets();
        EXPECT_EQ(table.rebuild, output != kScanOnlyItem);
        const SetRow* game = RowOf(table, "zgame");
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->description, "Z Game");
        EXPECT_EQ(game->status, SetStatus::Incomplete);
        EXPECT_EQ(game->lacking, "needs device bmcu");
        const SetFile* own = FileOf(*game, "game.bin");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->status, FileStatus::Good);
        EXPECT_EQ(own->crc, 0x11111111u);
        EXPECT_EQ(own->size, 1024u);
        EXPECT_EQ(own->foundCrc, 0x11111111u);
        EXPECT_EQ(own->device, 0);
        EXPECT_FALSE(own->loose);
        // Where MAME finds it: the source zip for a scan; for a rebuild, as the plan judged it
        // before leaving the incomplete set out, the zip it would write.
        EXPECT_EQ(game->Text(own->place),
                  output == kScanOnlyItem ? romDir + "zgame.zip" : "New ROMs/zgame.zip");
        const SetFile* mcu = FileOf(*game, "mcu.bin");
        ASSERT_NE(mcu, nullptr);
        EXPECT_EQ(mcu->status, FileStatus::Missing);
        EXPECT_EQ(game->Text(mcu->device), "bmcu");
        EXPECT_EQ(mcu->place, 0);
        const SetRow* bmcu = RowOf(table, "bmcu");
        ASSERT_NE(bmcu, nullptr);
        EXPECT_EQ(bmcu->status, SetStatus::Missing);
        EXPECT_EQ(bmcu->lacking, "1 ROM");
        ASSERT_NE(RowOf(table, "asound"), nullptr);
    }
}

// A wrong file under a ROM's name is counted among the ROMs the set lacks, and the table keeps
// what MAME opens in its place.
TEST_F(SetTableRunTest, AWrongFileIsCountedAndKeptAsMameFindsIt) {
    WriteResource(CrLf({"game (", "\tname zgame", "\tdescription \"Z Game\"",
                        "\trom ( name game.bin size 1024 crc 11111111 )",
                        "\trom ( name two.bin size 512 crc 22222222 )", ")"}));
    WriteZip("zgame", {kGame, {"two.bin", 512, 0x12345678}});
    Run(Options{});
    const SetRow* game = RowOf(Ctl().Sets(), "zgame");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->lacking, "1 ROM (1 wrong)");
    const SetFile* two = FileOf(*game, "two.bin");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->status, FileStatus::WrongFile);
    EXPECT_EQ(two->foundCrc, 0x12345678u);
    EXPECT_EQ(two->foundSize, 512u);
    EXPECT_EQ(game->Text(two->place), romDir + "zgame.zip");
}

// A rebuild that takes a ROM from a zip of another name says where it took it; the ROM lies in
// the zip it wrote.
TEST_F(SetTableRunTest, ARomFromElsewhereSaysWhereItWasTaken) {
    WriteResource(CrLf({"game (", "\tname zgame", "\tdescription \"Z Game\"",
                        "\trom ( name game.bin size 1024 crc 11111111 )",
                        "\trom ( name two.bin size 512 crc 22222222 )", ")"}));
    WriteZip("zgame", {kGame});
    WriteZip("stray", {{"copy of two.bin", 512, 0x22222222}});
    Options options;
    options.outputItem = kSplitItem;
    Run(options);
    const SetRow* game = RowOf(Ctl().Sets(), "zgame");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->status, SetStatus::Complete);
    const SetFile* two = FileOf(*game, "two.bin");
    const SetFile* own = FileOf(*game, "game.bin");
    ASSERT_TRUE(two != nullptr && own != nullptr);
    EXPECT_EQ(game->Text(two->place), "New ROMs/zgame.zip");
    EXPECT_EQ(game->Text(two->from), romDir + "stray.zip: copy of two.bin");
    EXPECT_EQ(own->from, 0);
}

// NeoGeo games of MAME 0.78 without neogeo.zip: each needs its BIOS, named as such; a game
// whose own ROMs lack too says how many. A rebuild says where the ROMs it took from elsewhere
// were found.
TEST_F(SetTableRunTest, AGameWithoutItsBiosZipNeedsTheBios) {
    support::CollectionOptions collection;
    collection.sets = {"kof99", "kof99a", "mslug", "pc_smb"};
    collection.layout = support::SourceLayout::SplitOwn;
    collection.includeResources = false;
    collection.sizeCap = 256;
    const support::Collection built =
        support::BuildCollection(support::DataFileText("mame-0.78.dat"), romDir, collection);
    WriteResource(built.resourceText);
    Options options;
    options.classic = options.neoGeo = true;
    Run(options);
    const SetRow* mslug = RowOf(Ctl().Sets(), "mslug");
    ASSERT_NE(mslug, nullptr);
    EXPECT_TRUE(mslug->neoGeo);
    EXPECT_EQ(mslug->status, SetStatus::Incomplete);
    EXPECT_EQ(mslug->lacking, "needs BIOS neogeo");
    const SetRow* smb = RowOf(Ctl().Sets(), "pc_smb");
    ASSERT_NE(smb, nullptr);
    EXPECT_FALSE(smb->neoGeo);
    EXPECT_EQ(smb->lacking, "needs BIOS playch10");
}

}  // namespace
}  // namespace sw::test
