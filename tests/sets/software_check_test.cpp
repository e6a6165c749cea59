/*
 * Exercises the software-list audit and the rebuild on one small list, parsed from XML in memory,
 * against zips and loose files written to a fresh temporary folder. The audit tests lay out source
 * files, run CheckSoftwareLists and read each item's state from the items it reports as lacking.
 * The rebuild test indexes the source folders, writes the zips of each output layout, then feeds
 * the output folder back to the same audit, so the two halves check each other. The index has to
 * be built after the source zips are written and before the rebuild that points to it.
 */
#include "sets/software_check.h"

#include <gtest/gtest.h>

#include "../support/collection_builder.h"
#include "../support/temp_folder.h"
#include "sets/software_rebuild.h"
#include "sets/software_view.h"
#include "sources/source_index.h"
#include "zip/zip_component.h"

namespace sw {
namespace {

using support::Rom;
using support::RomEntry;
using support::RomEntryAs;
using support::TempFolder;
using support::WriteZip;

// Each ROM has its own size and CRC-32, so a file stored under another ROM's name can still be
// told apart by its contents.
const Rom kShared{"shared.bin", 1024, 0x11111111};
const Rom kParentOwn{"parent.bin", 2048, 0x22222222};
const Rom kCloneOwn{"clone.bin", 512, 0x33333333};

// A list "cart" of a parent "game" and its clone "gamej", which shares kShared.
SoftwareLists CartList() {
    // The order of the software elements fixes the indexes the tests use: item 0 is "game", item 1
    // is "gamej". The clone lists the shared ROM itself, and only cloneof ties it to the parent's
    // files.
    const std::string xml =
        "<softwarelist name=\"cart\">"
        "<software name=\"game\"><part name=\"c\" interface=\"c\"><dataarea name=\"rom\" "
        "size=\"1\">" +
        support::SoftwareRomXml(kShared) + support::SoftwareRomXml(kParentOwn) +
        "</dataarea></part></software>"
        "<software name=\"gamej\" cloneof=\"game\"><part name=\"c\" interface=\"c\">"
        "<dataarea name=\"rom\" size=\"1\">" +
        support::SoftwareRomXml(kShared) + support::SoftwareRomXml(kCloneOwn) +
        "</dataarea></part></software></softwarelist>";
    SoftwareLists lists;
    lists.lists.push_back(ParseSoftwareList(xml, "cart.xml", "cart").value());
    return lists;
}

TEST(SoftwareSearchPathTest, ListFolderFirstThenTheTopOfTheSourceFolders) {
    const SoftwareLists lists = CartList();
    const SoftwareList& cart = lists.lists[0];
    // Both folders of the list come before both top-level names, and within each pair the clone
    // comes before its parent.
    EXPECT_EQ(SoftwareSearchPath(cart, cart.items[1]),
              (StringList{"cart/gamej", "cart/game", "gamej", "game"}));
    const SetMedia media = SoftwareMediaOf(cart, cart.items[1]);
    ASSERT_EQ(media.groups.size(), 1u);
    EXPECT_TRUE(media.device);  // not found only when nothing is
}

// What MAME 0.251's -verifysoftlist says of each item by its rule: "good" items are complete,
// "bad" ones incomplete, the others (not printed) missing.
TEST(SoftwareCheckTest, AuditsItemsAsVerifySoftlistDoes) {
    // The gamejFound field is the expected anythingFound of the clone, which separates an item
    // with some ROM present from one with none.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<support::ZipEntry>>> zips;
        SetState game, gamej;
        bool gamejFound;
    };
    // The states follow from which CRC-32s can be reached. With parent.bin and clone.bin present
    // but shared.bin nowhere, for instance, each item has its own ROM and lacks 0x11111111, so
    // both are incomplete.
    const std::vector<Case> cases = {
        {"nothing at all", {}, SetState::Missing, SetState::Missing, false},
        {"both whole in the list's folder",
         {{"cart/game.zip", {RomEntry(kShared), RomEntry(kParentOwn)}},
          {"cart/gamej.zip", {RomEntry(kCloneOwn)}}},
         SetState::Complete,
         SetState::Complete,
         true},
        // The clone finds its parent's ROM: something of it is found, so it is incomplete.
        {"the parent alone",
         {{"cart/game.zip", {RomEntry(kShared), RomEntry(kParentOwn)}}},
         SetState::Complete,
         SetState::Incomplete,
         true},
        {"a clone whose parent lacks the shared ROM",
         {{"cart/game.zip", {RomEntry(kParentOwn)}}, {"cart/gamej.zip", {RomEntry(kCloneOwn)}}},
         SetState::Incomplete,
         SetState::Incomplete,
         true},
        {"zips at the top of the source folder, under other names",
         {{"game.zip", {RomEntryAs(kShared, "x/a.bin"), RomEntry(kParentOwn)}},
          {"gamej.zip", {RomEntryAs(kCloneOwn, "CLONE.BIN")}}},
         SetState::Complete,
         SetState::Complete,
         true},
        // The parent's wrong file is the clone's ROM, which the clone finds by its CRC-32.
        {"a wrong file under a ROM's name",
         {{"cart/game.zip", {RomEntry(kShared), RomEntryAs(kCloneOwn, "parent.bin")}}},
         SetState::Incomplete,
         SetState::Complete,
         true},
    };
    const SoftwareLists lists = CartList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the zips of one case from completing items in the next.
        TempFolder folder("softlists");
        folder.MakeFolder("roms/cart");
        for (const auto& [path, entries] : c.zips) {
            WriteZip(folder.Path("roms/" + path), entries);
        }
        // One worker and four must give the same verdicts over the same files.
        for (unsigned workers : {1u, 4u}) {
            SoftwareCheckSettings settings;
            settings.sourceFolders = {folder.Path("roms/")};
            settings.workers = workers;
            ReadWarnings warnings;
            const std::vector<SoftwareListCheck> checks =
                CheckSoftwareLists(lists, settings, warnings);
            ASSERT_EQ(checks.size(), 1u);
            // Only items that are not complete appear in the lacking list, so the values start as
            // complete and found and are overwritten by what is reported. An item wrongly left out
            // therefore fails the cases that expect it missing or incomplete.
            SetState game = SetState::Complete, gamej = SetState::Complete;
            bool gamejFound = true;
            for (const LackingItem& item : checks[0].lacking) {
                (item.item == 0 ? game : gamej) = item.state;
                if (item.item == 1) {
                    gamejFound = item.anythingFound;
                }
            }
            EXPECT_EQ(game, c.game);
            EXPECT_EQ(gamej, c.gamej);
            EXPECT_EQ(gamejFound, c.gamejFound);
        }
    }
}

TEST(SoftwareCheckTest, LooseFilesInTheItemsFolder) {
    const SoftwareLists lists = CartList();
    TempFolder folder("softlists");
    folder.WriteFile("roms/cart/game/shared.bin",
                     support::ForgeRomData(kShared.crc, kShared.size, 1));
    folder.WriteFile("roms/cart/game/parent.bin",
                     support::ForgeRomData(kParentOwn.crc, kParentOwn.size, 1));
    SoftwareCheckSettings settings;
    settings.sourceFolders = {folder.Path("roms/")};
    ReadWarnings warnings;
    const std::vector<SoftwareListCheck> checks = CheckSoftwareLists(lists, settings, warnings);
    // Loose files serve the clone as well: it takes shared.bin from its parent's folder, so
    // clone.bin is the one ROM it lacks.
    ASSERT_EQ(checks[0].lacking.size(), 1u);
    EXPECT_EQ(checks[0].lacking[0].item, 1u);
    EXPECT_EQ(checks[0].lacking[0].roms,
              (RomList{{kCloneOwn.crc, kCloneOwn.size, kCloneOwn.name}}));
    // Two items less the one lacking leaves one complete.
    EXPECT_EQ(checks[0].Complete(), 1u);
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// The names in a zip, in order.
std::vector<std::string> EntryNames(const std::string& path) {
    ZipComponent zip;
    std::vector<std::string> names;
    // A zip that cannot be opened gives an empty list, which matches none of the expected layouts,
    // so the caller's comparison fails.
    if (const Result<bool> opened = zip.Open(path); opened.ok() && *opened) {
        for (const ZipDirEntry& entry : zip.Entries()) {
            names.push_back(entry.FileName);
        }
    }
    return names;
}

TEST(SoftwareRebuildTest, WritesEachLayoutSoThatEveryItemIsWholeInNewRoms) {
    using Zips = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Names are compared in order, so these rows also fix the order of entries within a zip. Split
    // repeats shared.bin in the clone's zip, MergedSplit leaves it to the parent's, and Merged
    // puts the three distinct ROMs into one zip.
    const struct {
        OutputMode mode;
        Zips zips;
    } cases[] = {
        {OutputMode::Split,
         {{"game.zip", {"shared.bin", "parent.bin"}}, {"gamej.zip", {"shared.bin", "clone.bin"}}}},
        {OutputMode::MergedSplit,
         {{"game.zip", {"shared.bin", "parent.bin"}}, {"gamej.zip", {"clone.bin"}}}},
        {OutputMode::Merged, {{"game.zip", {"shared.bin", "parent.bin", "clone.bin"}}}},
    };
    const SoftwareLists lists = CartList();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TempFolder folder("softlists");
        folder.MakeFolder("roms/cart");
        folder.MakeFolder("roms/misc");
        // The parent whole in its list's folder; the clone's own ROM under another name in a
        // zip of no item at all.
        WriteZip(folder.Path("roms/cart/game.zip"), {RomEntry(kShared), RomEntry(kParentOwn)});
        // The expected entry is clone.bin, so the rebuild has to find these bytes by content and
        // store them under the list's name rather than x.rom.
        WriteZip(folder.Path("roms/misc/other.zip"), {RomEntryAs(kCloneOwn, "x.rom")});
        ReadWarnings warnings;
        SourceIndexOptions indexOptions;
        indexOptions.sourceFolders = {folder.Path("roms/")};
        indexOptions.workers = 1;
        const SourceIndex index = SourceIndex::Build(indexOptions, warnings);

        SoftwareRebuildSettings settings;
        settings.settings.outputMode = c.mode;
        settings.sourceFolders = {folder.Path("roms/")};
        // The settings keep a pointer, so the index must stay alive until the rebuild returns.
        settings.index = &index;
        settings.appDir = folder.Path();
        settings.newRomsDir = folder.Path("New ROMs/");
        settings.scratchDir = folder.Path("Temp/work/software/");
        const SoftwareRebuilt rebuilt = RebuildSoftwareLists(lists, settings, warnings);
        EXPECT_EQ(rebuilt.zips, c.zips.size());
        // Counting the folder's names as well catches a stray file that the rebuild's own count
        // would not show.
        EXPECT_EQ(folder.NamesIn("New ROMs/cart").size(), c.zips.size());
        for (const auto& [zip, names] : c.zips) {
            EXPECT_EQ(EntryNames(folder.Path("New ROMs/cart/" + zip)), names) << zip;
        }
        SoftwareCheckSettings check;
        // Only the output folder is searched here, so the original sources cannot hide a ROM the
        // rebuild left out. In the Merged layout "gamej" has no zip and must be found whole in
        // game.zip.
        check.sourceFolders = {folder.Path("New ROMs/")};
        const std::vector<SoftwareListCheck> checks = CheckSoftwareLists(lists, check, warnings);
        EXPECT_TRUE(checks[0].lacking.empty());
        // The same warnings object has been through the index, the rebuild and the check, so this
        // covers all three. The streamed front() is evaluated only when the expectation fails,
        // that is, when there is a line to show.
        EXPECT_TRUE(warnings.empty()) << warnings.Lines().front();

        // The next rebuild empties New ROMs/cart/ of the zips first.
        ASSERT_TRUE(EmptySoftwareFolders(folder.Path(), folder.Path("New ROMs/"), {"cart", "nes"}));
        // The list "nes" was never rebuilt here, and naming it must not make the call above fail.
        EXPECT_TRUE(folder.NamesIn("New ROMs/cart").empty());
    }
}

}  // namespace
}  // namespace sw
