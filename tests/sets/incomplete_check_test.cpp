/*
 * Hands CheckForIncompleteSets a made-up list of found ROM lines and checks which sets of the
 * block it records as lacking ROMs. No zip is read, so the outcome depends only on the loaded DAT
 * text, the settings and that list. With saveMissingList on, the record also holds text for each
 * incomplete set: its name in brackets, the missing ROM lines, then an empty line.
 */
#include <gtest/gtest.h>

#include "sets_fixture.h"

namespace sw::test {
namespace {

class IncompleteCheckTest : public SetsTest {
  protected:
    void SetUp() override { LoadResource(support::kAlphaFamily); }

    // Starts from an empty record on each call, so a test that checks several settings in a loop
    // sees only the latest result.
    MissingRecord Check(const RomList& found) {
        MissingRecord missing;
        CheckForIncompleteSets(Env(), BlockOf("alpha"), found, missing);
        return missing;
    }

    // Expected sets are taken from the block itself, so they compare equal in every field and not
    // just by name. An unknown name gives an empty SetLine.
    SetLine SetOf(const std::string& name) {
        for (const SetLine& line : BlockOf("alpha")) {
            if (line.name == name) {
                return line;
            }
        }
        return {};
    }
};

TEST_F(IncompleteCheckTest, AlphaFamilyMergedOutput) {
    settings.outputMode = OutputMode::Merged;
    settings.saveMissingList = true;
    const MissingRecord missing = Check(Lines({kA, kB}));
    EXPECT_EQ(SetsOf(missing), SetList{SetOf("alphaj")});
    EXPECT_EQ(RomTextOf(missing), (StringList{"[alphaj]", kD, ""}));
}

// Only b.rom is found, so both sets are incomplete in each case and just the clone's list varies:
// a.rom is either asked of alphaj again or left to alpha. The first and last cases show that
// scanMerged has no say under Split or MergedSplit; it decides only for ScanOnly.
TEST_F(IncompleteCheckTest, RomListFollowsOutputAndScanOptions) {
    // Split output and a scan for split sets ask for every ROM of each set.
    struct Case {
        OutputMode mode;
        bool scanMerged;
        StringList roms;
    } cases[] = {
        {OutputMode::Split, true, {"[alpha]", kA, "", "[alphaj]", kA, kD, ""}},
        {OutputMode::ScanOnly, false, {"[alpha]", kA, "", "[alphaj]", kA, kD, ""}},
        {OutputMode::ScanOnly, true, {"[alpha]", kA, "", "[alphaj]", kD, ""}},
        {OutputMode::MergedSplit, false, {"[alpha]", kA, "", "[alphaj]", kD, ""}},
    };
    settings.saveMissingList = true;
    for (const Case& c : cases) {
        settings.outputMode = c.mode;
        settings.scanMerged = c.scanMerged;
        const MissingRecord missing = Check(Lines({kB}));
        EXPECT_EQ(SetsOf(missing), (SetList{SetOf("alpha"), SetOf("alphaj")}));
        EXPECT_EQ(RomTextOf(missing), c.roms);
    }
}

// One a.rom under a foreign name serves both alpha and alphaj, while d.rom at 1025 bytes counts
// for nothing although its CRC and name agree.
TEST_F(IncompleteCheckTest, MatchesByCrcAndSizeWhateverTheName) {
    settings.outputMode = OutputMode::Split;
    settings.saveMissingList = true;
    // a.rom found under another name, d.rom with the right CRC but another size.
    const MissingRecord missing =
        Check(Lines({"a1a1a1a1 1024     other.rom", kB, "d4d4d4d4 1025     d.rom"}));
    EXPECT_EQ(SetsOf(missing), SetList{SetOf("alphaj")});
    EXPECT_EQ(RomTextOf(missing), (StringList{"[alphaj]", kD, ""}));
}

// With only d.rom found, alpha lacks a.rom and b.rom and alphaj lacks a.rom; both are still
// recorded, but without ROM text.
TEST_F(IncompleteCheckTest, WithoutMissingListOnlyTheSetLines) {
    settings.outputMode = OutputMode::Split;
    const MissingRecord missing = Check(Lines({kD}));
    EXPECT_EQ(SetsOf(missing), (SetList{SetOf("alpha"), SetOf("alphaj")}));
    EXPECT_TRUE(RomTextOf(missing).empty());
}

TEST_F(IncompleteCheckTest, CompleteBlockAddsNothing) {
    settings.outputMode = OutputMode::Split;
    settings.saveMissingList = true;
    const MissingRecord missing = Check(Lines({kA, kB, kD}));
    EXPECT_TRUE(missing.sets.empty());
    EXPECT_TRUE(RomTextOf(missing).empty());
}

class BadDumpIncompleteTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname beta\n"
            "\trom ( name e.rom size 512 crc e5e5e5e5 )\n"
            "\trom ( name bad.rom size 256 crc 00000000 )\n)\n"
            "game (\n\tname empty\n)\n");
        settings.saveMissingList = true;
        settings.outputMode = OutputMode::Split;
    }
};

TEST_F(BadDumpIncompleteTest, BadDumpRules) {
    const std::string e = "e5e5e5e5 512      e.rom";
    const std::string bad = "00000000 256      bad.rom";
    struct Case {
        const char* what;
        bool mustExist;
        StringList found;
        StringList roms;
    } cases[] = {
        {"not required, not found", false, {e}, {}},
        {"required, not found", true, {e}, {"[beta]", bad, ""}},
        {"required, found by name and size", true, {e, bad}, {}},
        {"required, another name", true, {e, "00000000 256      other.rom"}, {"[beta]", bad, ""}},
        {"required, another size", true, {e, "00000000 255      bad.rom"}, {"[beta]", bad, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.badDumpsMustExist = c.mustExist;
        MissingRecord missing;
        CheckForIncompleteSets(Env(), BlockOf("beta"), Lines(c.found), missing);
        EXPECT_EQ(RomTextOf(missing), c.roms);
        // The missing list is on, so ROM text and a recorded set must appear together or not at
        // all.
        EXPECT_EQ(missing.sets.size(), c.roms.empty() ? 0u : 1u);
    }
}

// The found list is not empty, so the set passes because it asks for nothing, not because nothing
// was compared.
TEST_F(BadDumpIncompleteTest, SetWithoutRomsIsComplete) {
    MissingRecord missing;
    CheckForIncompleteSets(Env(), BlockOf("empty"), Lines({"e5e5e5e5 512      e.rom"}), missing);
    EXPECT_TRUE(missing.sets.empty());
    EXPECT_TRUE(RomTextOf(missing).empty());
}

}  // namespace
}  // namespace sw::test
