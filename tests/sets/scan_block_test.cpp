// The scan of a block: each set audited against the source folders as they lie, quick from the
// zip directories or full, reading each entry the audit takes. A scan writes nothing.

#include <gtest/gtest.h>

#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::Damage;
using support::DamageZip;
using support::RomEntry;
using support::WriteZip;

class ScanBlockTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(support::kAlphaFamily);
        settings.scanMerged = false;  // every ROM of each set: a.rom, b.rom, d.rom
    }
    // The names of the sets the scan finds missing or incomplete.
    static std::vector<std::string> Names(const BlockOutcome& outcome) {
        std::vector<std::string> names;
        for (const MissingSet& set : outcome.missing.sets) {
            names.emplace_back(TrimBlanks(set.line.name));
        }
        return names;
    }
};

// The clone's ROMs in its parent's zip serve it, as MAME looks there too. Each set is a step and
// names its own zip; where a file stands in place of the scratch folder, nothing is made.
TEST_F(ScanBlockTest, EachSetIsAStepAndNothingIsWritten) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    support::WriteFile(root + "app/Temp", "a file where the folder belongs");
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        window.statuses.clear();
        window.steps = 0;
        const BlockOutcome outcome = Scan("alpha", quick);
        EXPECT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.missing.sets.empty());
        const std::string verb = quick ? "verifying " : "testing ";
        EXPECT_EQ(window.statuses,
                  (std::vector<std::string>{verb + "alpha.zip", "skipping alphaj.zip"}));
        EXPECT_EQ(window.steps, 2);
    }
    EXPECT_EQ(ReadFile(root + "app/Temp"), "a file where the folder belongs");
    EXPECT_FALSE(Exists(newRomsDir));
}

// A zip whose directory cannot be read holds nothing, and is named; damaged bytes under a sound
// directory only a full scan finds.
TEST_F(ScanBlockTest, DamagedZipsAreNamedAndHoldNothing) {
    const std::string alpha = SourceZip(0, "alpha.zip");
    const std::string unreadable =
        "cannot read \"" + alpha + "\": not a zip file, or its directory is damaged";
    struct Case {
        Damage damage;
        bool quick;
        std::vector<std::string> missing;
        std::string warning;  // "" for none
    } cases[] = {
        {Damage::Truncate, true, {"alpha", "alphaj"}, unreadable},
        {Damage::Truncate, false, {"alpha", "alphaj"}, unreadable},
        {Damage::GarbageDirectory, true, {"alpha", "alphaj"}, unreadable},
        {Damage::GarbageDirectory, false, {"alpha", "alphaj"}, unreadable},
        {Damage::CorruptData, true, {"alphaj"}, ""},
        {Damage::CorruptData,
         false,
         {"alpha", "alphaj"},
         "cannot read \"" + alpha + "\": entry \"a.rom\": CRC error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.damage) * 2 + c.quick);
        WriteZip(alpha, {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
        DamageZip(alpha, c.damage);
        warnings.clear();
        const BlockOutcome outcome = Scan("alpha", c.quick);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(Names(outcome), c.missing);
        EXPECT_EQ(warnings.Lines(), c.warning.empty() ? StringList{} : StringList{c.warning});
    }
}

class ScanUnsafeNameTest : public SetsTest {};

// A zip named "...zip" is never taken for the set "..", and no ROM name, however it climbs,
// leads the scan out of the source folders.
TEST_F(ScanUnsafeNameTest, UnsafeNamesNeverBecomePaths) {
    LoadResource(
        "game (\n\tname ..\n\trom ( name x.rom size 64 crc 12345678 )\n)\n"
        "game (\n\tname gamma\n"
        "\trom ( name ../evil.rom size 64 crc 87654321 )\n"
        "\trom ( name ../long.rom size 64 crc 11111111 )\n)\n");
    WriteZip(SourceZip(0, "...zip"), {RomEntry(Rom("12345678 64       x.rom"))});
    WriteZip(SourceZip(0, "gamma.zip"), {RomEntry(Rom("87654321 64       evil.rom"))});
    support::WriteFile(root + "evil.rom", "outside");
    const std::vector<std::string> before = TreeOf(root);
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        const BlockOutcome dots = Scan("..", quick);
        ASSERT_EQ(dots.missing.sets.size(), 1u);
        EXPECT_FALSE(dots.missing.sets[0].anythingFound);
        const BlockOutcome gamma = Scan("gamma", quick);
        ASSERT_EQ(gamma.missing.sets.size(), 1u);  // long.rom is nowhere
        EXPECT_EQ(TreeOf(root), before);
    }
    EXPECT_EQ(ReadFile(root + "evil.rom"), "outside");
}

}  // namespace
}  // namespace sw::test
