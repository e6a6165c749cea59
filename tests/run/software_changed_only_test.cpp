// A rebuild of only what changed over the software lists: after a rebuild put in place, an item
// zip that stands in TARGET/LIST/ as the layout writes it is counted already right and not
// written, and the report is the whole rebuild's.

#include <filesystem>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/small_collection.h"

namespace sw::test {
namespace {

using support::Rom;

const Rom kShared{"shared.bin", 1024, 0x11111111};
const Rom kParentOwn{"parent.bin", 2048, 0x22222222};
const Rom kCloneOwn{"clone.bin", 512, 0x33333333};
const Rom kSolo{"solo.bin", 4096, 0x44444444};
const Rom kLost{"lost.bin", 256, 0x55555555};

std::string ItemXml(const std::string& name, const std::string& cloneof,
                    const std::vector<Rom>& roms) {
    std::string xml = "<software name=\"" + name + "\"" +
                      (cloneof.empty() ? "" : " cloneof=\"" + cloneof + "\"") +
                      "><part name=\"c\" interface=\"c\"><dataarea name=\"rom\" size=\"1\">";
    for (const Rom& rom : roms) {
        xml += support::SoftwareRomXml(rom);
    }
    return xml + "</dataarea></part></software>";
}

// A list "cart": a parent "game" and its clone "gamej" sharing kShared, an item "solo", and an
// item "lost" whose ROM is nowhere.
const std::string kCartXml =
    "<softwarelist name=\"cart\">" + ItemXml("game", "", {kShared, kParentOwn}) +
    ItemXml("gamej", "game", {kShared, kCloneOwn}) + ItemXml("solo", "", {kSolo}) +
    ItemXml("lost", "", {kLost}) + "</softwarelist>";

struct Case {
    int outputItem;
    std::string changed;  // the zip given an extra entry once the rebuild is in place
    std::vector<std::string> zips;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "layout" << c.outputItem << "_" << c.changed;
}

class SoftwareChangedOnlyTest : public RunTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        WriteResource(support::SmallCollection::kResourceText);
        std::filesystem::create_directories(root + "hash");
        support::WriteFile(root + "hash/cart.xml", kCartXml);
        std::filesystem::create_directories(romDir + "cart");
        support::WriteRomZip(romDir + "cart/game.zip", {kShared, kParentOwn});
        support::WriteRomZip(romDir + "cart/gamej.zip", {kShared, kCloneOwn});
        support::WriteRomZip(romDir + "solo.zip", {kSolo});  // at the top: the index finds it
        Ctl().HashPaths = {root + "hash/"};
    }

    void Rebuild(bool changedOnly) {
        Options run;
        run.outputItem = GetParam().outputItem;
        run.softlists = true;
        run.changedOnly = changedOnly;
        Ctl().Start(run);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    }

    std::string SoftwareReport() const {
        return support::ReadFile(appDir + "Missing Software.txt");
    }

    // The rebuild's list folder becomes the collection's.
    void PutInPlace() {
        std::filesystem::remove_all(romDir + "cart");
        std::filesystem::remove(romDir + "solo.zip");
        std::filesystem::rename(NewRoms() + "cart", romDir + "cart");
    }
};

TEST_P(SoftwareChangedOnlyTest, WritesOnlyTheItemZipThatChanged) {
    Rebuild(false);
    ASSERT_EQ(FilesIn(NewRoms() + "cart"), GetParam().zips);
    PutInPlace();

    // Nothing changed: nothing is written, every zip is already right.
    Rebuild(true);
    const std::string whole = SoftwareReport();
    EXPECT_NE(whole.find("lost"), std::string::npos);
    EXPECT_TRUE(FilesIn(NewRoms() + "cart").empty());
    EXPECT_EQ(window.summaries.back().zipsWritten, "0");
    EXPECT_EQ(window.summaries.back().alreadyRight, std::to_string(GetParam().zips.size()));

    // One zip gets an entry more: only it is written, and the report stays the whole one's.
    const std::string changed = romDir + "cart/" + GetParam().changed;
    std::vector<support::ZipEntry> entries;
    for (const ZipItem& item : ReadZipItems(changed)) {
        entries.push_back({item.name, item.data});
    }
    entries.push_back({"readme.txt", "not a ROM"});
    support::WriteZip(changed, entries);
    Rebuild(false);
    const std::string afterChange = SoftwareReport();
    EXPECT_EQ(afterChange, whole);
    Rebuild(true);
    EXPECT_EQ(SoftwareReport(), afterChange);
    EXPECT_EQ(FilesIn(NewRoms() + "cart"), std::vector<std::string>{GetParam().changed});
    EXPECT_EQ(window.summaries.back().zipsWritten, "1");
    EXPECT_EQ(window.summaries.back().alreadyRight, std::to_string(GetParam().zips.size() - 1));
    EXPECT_EQ(ReadZipItems(NewRoms() + "cart/" + GetParam().changed).size(), entries.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SoftwareChangedOnlyTest,
    ::testing::Values(Case{kSplitItem, "solo.zip", {"game.zip", "gamej.zip", "solo.zip"}},
                      // The clone's zip left in place lacks what the rewritten parent holds.
                      Case{kMergedSplitItem, "game.zip", {"game.zip", "gamej.zip", "solo.zip"}},
                      Case{kMergedItem, "game.zip", {"game.zip", "solo.zip"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::to_string(info.param.outputItem);
    });

}  // namespace
}  // namespace sw::test
