// The passes of a run on a small database: the order the blocks go out in, what holds them
// back, and what the blocks committed tell those handed out after them.

#include "run/pass_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sw {
namespace {

using Names = std::vector<std::string>;

// A listing that gives cloneof: the Classic games alpha (on the BIOS set cbios, with the device
// dsnd, which uses dmcu), zeta, broken (whose device the listing lacks), tek and its clone teka
// (which take c76.bin from the game c76), and c76 itself; the NeoGeo game fightx on neogeo.
const char kListing[] =
    "game (\n\tname alpha\n\tromof cbios\n\trom ( name a.bin size 16 crc 0000000a )\n"
    "\tdevice_ref dsnd\n)\n"
    "game (\n\tname zeta\n\trom ( name z.bin size 16 crc 0000000f )\n)\n"
    "game (\n\tname broken\n\trom ( name b.bin size 16 crc 0000000b )\n\tdevice_ref gone\n)\n"
    "game (\n\tname c76\n\trom ( name c76.bin size 16 crc 00000076 )\n)\n"
    "game (\n\tname tek\n\tromof c76\n\trom ( name c76.bin merge c76.bin size 16 crc 00000076 )\n"
    "\trom ( name tek.1 size 16 crc 0000e001 )\n)\n"
    "game (\n\tname teka\n\tromof tek\n\tcloneof tek\n\trom ( name teka.1 size 16 crc 0000ea01 "
    ")\n)\n"
    "game (\n\tname fightx\n\tromof neogeo\n\trom ( name f.bin size 16 crc 000000f1 )\n)\n"
    "resource (\n\tname cbios\n\trom ( name cb.bin size 16 crc 000000cb )\n)\n"
    "resource (\n\tname neogeo\n\trom ( name sp.bin size 16 crc 000000aa )\n)\n"
    "device (\n\tname dsnd\n\trom ( name snd.bin size 16 crc 000000d5 )\n\tdevice_ref dmcu\n)\n"
    "device (\n\tname dmcu\n\trom ( name mcu.bin size 16 crc 000000d6 )\n)\n";

class PassPlanTest : public ::testing::Test {
  protected:
    PassPlanTest() {
        db.listInfo.AssignFiltered(kListing);
        BuildSetLists(db);
    }

    // Hands out every block the plan lets go, taking each back at once: the heads in order.
    Names HandOutAll(PassPlan& plan) {
        Names heads;
        while (!plan.PassDone()) {
            if (!plan.MayHandOut()) {
                ADD_FAILURE() << "held back with nothing out";
                break;
            }
            BlockInput input;
            plan.HandOutNext(input);
            heads.push_back(TrimmedName(input.block.front()));
            plan.TakenBack(input.end);
        }
        return heads;
    }

    static std::string TrimmedName(const SetLine& line) {
        return std::string(TrimBlanks(line.name));
    }

    // The line of the set of that name, as a missing set of a pass.
    MissingSet Missing(const std::string& name) const {
        for (std::size_t i = 0; i + 1 < db.listInfo.size(); ++i) {
            if (db.listInfo[i + 1] == "\tname " + name) {
                MissingSet set;
                set.line = SetLine{true, name, i + 1};
                return set;
            }
        }
        ADD_FAILURE() << name;
        return {};
    }

    Database db;
};

TEST_F(PassPlanTest, DevicesThenBiosSetsThenTheGamesTakenAsBiosThenTheOtherGames) {
    PassPlan plan;
    plan.Begin(db, PassChoice{true, false, true});
    EXPECT_FALSE(plan.NeoGeoPass());
    EXPECT_EQ(HandOutAll(plan),
              (Names{"dmcu", "dsnd", "cbios", "c76", "alpha", "broken", "tek", "zeta"}));
    // Without BIOS and device sets the games alone, the one taken as a BIOS still first.
    plan.Begin(db, PassChoice{true, false, false});
    EXPECT_EQ(HandOutAll(plan), (Names{"c76", "alpha", "broken", "tek", "zeta"}));
    // A run of NeoGeo alone begins with the NeoGeo pass.
    plan.Begin(db, PassChoice{false, true, true});
    EXPECT_TRUE(plan.NeoGeoPass());
    EXPECT_EQ(HandOutAll(plan), (Names{"neogeo", "fightx"}));
}

TEST_F(PassPlanTest, EachPartWaitsForThePartBeforeItToBeTakenBack) {
    PassPlan plan;
    plan.Begin(db, PassChoice{true, false, true});
    std::vector<BlockInput> out;
    const auto handOutWhileAllowed = [&] {
        Names heads;
        while (plan.MayHandOut()) {
            out.emplace_back();
            plan.HandOutNext(out.back());
            heads.push_back(TrimmedName(out.back().block.front()));
        }
        return heads;
    };
    EXPECT_EQ(handOutWhileAllowed(), (Names{"dmcu", "dsnd"}));
    plan.TakenBack(out[0].end);  // the first device alone: the BIOS sets still wait
    EXPECT_FALSE(plan.MayHandOut());
    plan.TakenBack(out[1].end);
    EXPECT_EQ(handOutWhileAllowed(), (Names{"cbios"}));
    plan.TakenBack(out[2].end);
    EXPECT_EQ(handOutWhileAllowed(), (Names{"c76"}));
    plan.TakenBack(out[3].end);
    // The other games go out together, each block once.
    EXPECT_EQ(handOutWhileAllowed(), (Names{"alpha", "broken", "tek", "zeta"}));
    EXPECT_FALSE(plan.PassDone());
    plan.TakenBack(out.back().end);
    EXPECT_TRUE(plan.PassDone());
}

TEST_F(PassPlanTest, TheZipsOfSharedSetsAreFedForwardAndNoOthers) {
    PassPlan plan;
    plan.Begin(db, PassChoice{true, false, true});
    std::vector<BlockInput> inputs;
    const auto next = [&] {
        inputs.emplace_back();
        plan.HandOutNext(inputs.back());
        plan.TakenBack(inputs.back().end);
        return inputs.back();
    };
    const BlockInput dmcu = next();
    EXPECT_TRUE(dmcu.committed->empty());
    CommittedZips written{{"dmcu", {RomLine{0xd6, 16, "mcu.bin"}}}};
    plan.NoteCommitted(dmcu.block, written);
    const BlockInput dsnd = next();
    ASSERT_EQ(dsnd.committed->count("dmcu"), 1u);
    EXPECT_EQ(dsnd.committed->at("dmcu").front().name, "mcu.bin");
    // Nothing committed since: the blocks share one copy.
    const BlockInput cbios = next();
    EXPECT_EQ(cbios.committed, dsnd.committed);
    const BlockInput c76 = next();
    written = {{"c76", {RomLine{0x76, 16, "c76.bin"}}}};
    plan.NoteCommitted(c76.block, written);  // a game that others take as their BIOS
    const BlockInput alpha = next();
    EXPECT_EQ(alpha.committed->count("c76"), 1u);
    written = {{"alpha", {RomLine{0x0a, 16, "a.bin"}}}};
    plan.NoteCommitted(alpha.block, written);  // a game: its zips are its own
    const BlockInput broken = next();
    EXPECT_EQ(broken.committed->count("alpha"), 0u);
    EXPECT_EQ(broken.committed, alpha.committed);
    // Every block reads the database the plan was begun with.
    EXPECT_EQ(broken.listInfo, &db.listInfo);
    EXPECT_EQ(broken.directory, &db.directory);
}

TEST_F(PassPlanTest, BlocksKnowTheSetsRebuiltAndTheDevicesTheListingLacks) {
    PassPlan plan;
    plan.Begin(db, PassChoice{true, false, false});
    BlockInput input;
    plan.HandOutNext(input);
    const Names rebuilt(input.rebuilt->begin(), input.rebuilt->end());
    EXPECT_EQ(std::set<std::string>(rebuilt.begin(), rebuilt.end()),
              (std::set<std::string>{"alpha", "broken", "c76", "tek", "teka", "zeta"}));
    plan.Begin(db, PassChoice{true, true, true});
    plan.HandOutNext(input);
    EXPECT_EQ(input.rebuilt->size(), 11u);  // every set of both passes

    plan.Begin(db, PassChoice{true, false, false});
    bool sawBroken = false;
    while (!plan.PassDone()) {
        plan.HandOutNext(input);
        plan.TakenBack(input.end);
        for (const SetLine& line : input.block) {
            const StringList* lacking = input.takenFrom.LackingOf(line.index);
            if (TrimmedName(line) == "broken") {
                sawBroken = true;
                ASSERT_NE(lacking, nullptr);
                EXPECT_EQ(*lacking, StringList{"(needs device gone: not in the game database)"});
            } else {
                EXPECT_EQ(lacking, nullptr) << line.name;
            }
        }
    }
    EXPECT_TRUE(sawBroken);
}

TEST_F(PassPlanTest, SizesAndTheSetsThatNeedUncheckedSources) {
    struct Row {
        PassChoice choice;
        std::size_t classic, neoGeo, total, needingSources;
    };
    // alpha needs cbios and dsnd, fightx neogeo; tek takes from a game, which is checked.
    const Row rows[] = {
        {{true, false, false}, 6, 1, 6, 1}, {{true, false, true}, 9, 2, 9, 0},
        {{false, true, false}, 6, 1, 1, 1}, {{true, true, false}, 6, 1, 7, 2},
        {{true, true, true}, 9, 2, 11, 0},
    };
    for (const Row& row : rows) {
        PassPlan plan;
        plan.Begin(db, row.choice);
        SCOPED_TRACE(std::to_string(row.choice.classic) + std::to_string(row.choice.neoGeo) +
                     std::to_string(row.choice.biosSets));
        EXPECT_EQ(plan.PassSize(false), row.classic);
        EXPECT_EQ(plan.PassSize(true), row.neoGeo);
        EXPECT_EQ(plan.TotalSets(), row.total);
        EXPECT_EQ(plan.SetsNeedingUncheckedSources(), row.needingSources);
    }
}

TEST_F(PassPlanTest, MissingSetsAreListedInNameOrderWhateverOrderChecked) {
    PassPlan plan;
    plan.Begin(db, PassChoice{true, false, true});
    std::vector<MissingSet> sets{Missing("dmcu"), Missing("cbios"), Missing("c76"),
                                 Missing("alpha"), Missing("zeta")};
    plan.SortMissingAsListed(sets);
    Names names;
    for (const MissingSet& set : sets) {
        names.push_back(set.line.name);
    }
    EXPECT_EQ(names, (Names{"alpha", "c76", "cbios", "dmcu", "zeta"}));
}

}  // namespace
}  // namespace sw
