// A block's rebuild within the worker's memory budget: whatever the budget, the layout's zips come
// out byte for byte, the budget never holds more than its capacity, and the block gives back all
// it took. The ROMs are larger than the smaller budgets, so that their gathering, their checks,
// the writer and the read-back all take the ways that need no room.

#include <gtest/gtest.h>

#include <algorithm>

#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::OverlongEntry;
using support::RomEntry;

constexpr const char* kM1 = "1a2b3c4d 300000   m1.rom";
constexpr const char* kM2 = "2b3c4d5e 200000   m2.rom";
constexpr const char* kM3 = "3c4d5e6f 120000   m3.rom";
constexpr const char* kC1 = "4d5e6f70 250000   c1.rom";

class WorkerMemoryTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname mem\n\tdescription \"Mem\"\n"
            "\trom ( name m1.rom size 300000 crc 1a2b3c4d )\n"
            "\trom ( name m2.rom size 200000 crc 2b3c4d5e )\n"
            "\trom ( name m3.rom size 120000 crc 3c4d5e6f )\n)\n"
            "game (\n\tname memc\n\tcloneof mem\n\tromof mem\n\tdescription \"Mem clone\"\n"
            "\trom ( name m1.rom size 300000 crc 1a2b3c4d )\n"
            "\trom ( name c1.rom size 250000 crc 4d5e6f70 )\n)\n");
        settings.outputMode = OutputMode::Split;
        // Deflated, with m3.rom cut from a longer entry; the clone's zip stored.
        support::WriteZip(
            SourceZip(0, "mem.zip"),
            {RomEntry(Rom(kM1)), RomEntry(Rom(kM2)), OverlongEntry(Rom(kM3), 999, true)}, 1);
        support::WriteZip(SourceZip(0, "memc.zip"), {RomEntry(Rom(kC1)), RomEntry(Rom(kM1))}, 0);
    }

    // Each zip holds its set's ROMs (in the order of its lines, or by name for TorrentZip),
    // each with its forged bytes.
    void ExpectZip(const std::string& set, std::vector<const char*> lines) {
        SCOPED_TRACE(set);
        if (settings.torrentZip) {
            std::sort(lines.begin(), lines.end(),
                      [](const char* a, const char* b) { return Rom(a).name < Rom(b).name; });
        }
        const std::vector<ReadEntry> entries = ReadZip(newRomsDir + set + ".zip");
        ASSERT_EQ(entries.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(entries[i].name, Rom(lines[i]).name);
            EXPECT_TRUE(entries[i].data == RomEntry(Rom(lines[i])).data) << entries[i].name;
        }
    }
};

TEST_F(WorkerMemoryTest, ABlockKeepsWithinTheBudgetAndWritesTheSameZips) {
    struct Mode {
        const char* what;
        bool keep, torrentZip;
        int level;
    } modes[] = {
        {"kept streams at level 5", true, false, 5},
        {"--recompress at level 9", false, false, 9},
        {"TorrentZip", true, true, 9},
        {"level 0", true, false, 0},
    };
    for (const Mode& mode : modes) {
        // The least is above what the directory in hand takes whatever is left (its read
        // buffer, about 70 KB) and below any ROM.
        for (const std::uint64_t capacity :
             {std::uint64_t{100} << 10, std::uint64_t{400} << 10, kWorkerMemory}) {
            SCOPED_TRACE(std::string(mode.what) + ", a budget of " + std::to_string(capacity));
            settings.keepDeflated = mode.keep;
            settings.torrentZip = mode.torrentZip;
            settings.compressionLevel = mode.level;
            MemoryBudget budget(capacity);
            memory = &budget;
            zip.SetMemoryBudget(&budget);
            const BlockOutcome outcome = CheckBlock("mem");
            zip.SetMemoryBudget(nullptr);
            memory = nullptr;
            ASSERT_EQ(outcome.error, "");
            EXPECT_TRUE(outcome.missing.sets.empty());
            ExpectZip("mem", {kM1, kM2, kM3});
            ExpectZip("memc", {kM1, kC1});
            EXPECT_LE(budget.Peak(), capacity);
            EXPECT_EQ(budget.Held(), 0u) << "the block gave back all it took";
            if (capacity == kWorkerMemory) {
                EXPECT_GE(budget.Peak(), 300000u) << "a whole ROM's buffer counted";
            }
        }
    }
}

}  // namespace
}  // namespace sw::test
