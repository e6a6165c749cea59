// A block's check called off at any moment (between sets, zips and entries, inside an
// extraction or a zip being written) ends cancelled: no error, no verdict, no zip or scratch file
// left, nothing in the warnings; called off after its last look, it ends as a whole check does.

#include <gtest/gtest.h>

#include <algorithm>

#include "sets_fixture.h"
#include "sources/source_index.h"

namespace sw::test {
namespace {

using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;

constexpr const char* kFamilies =
    "game (\n\tname alpha\n"
    "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name b.rom size 2048 crc b2b2b2b2 )\n)\n"
    "game (\n\tname alphaj\n\tcloneof alpha\n\tromof alpha\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name d.rom size 1024 crc d4d4d4d4 )\n"
    "\trom ( name e.rom size 4096 crc e5e5e5e5 )\n)\n";

class CancelledBlockTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(kFamilies);
        WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
        // d.rom is in the clone's zip; e.rom only elsewhere, where the index finds it.
        WriteZip(SourceZip(0, "alphaj.zip"), {RomEntry(Rom(kD)), RomEntryAs(Rom(kB), "x.bin")});
        support::MakeFolders(root + "elsewhere");
        WriteZip(root + "elsewhere/any.zip", {RomEntryAs(Rom("e5e5e5e5 4096 e.rom"), "e.bin")});
        SourceIndexOptions options;
        options.sourceFolders = {root + "elsewhere/"};
        options.romSizes = {1024, 2048, 4096};
        ReadWarnings indexWarnings;
        index = std::make_unique<SourceIndex>(SourceIndex::Build(options, indexWarnings));
    }

    // The block checked with its check called off at the `call`-th chance the window has to
    // handle input (none when 0).
    BlockOutcome CheckCalledOffAt(int call) {
        window = RecordingWindow{};
        warnings.clear();
        std::filesystem::remove_all(tempDir);
        std::filesystem::remove_all(newRomsDir);
        std::filesystem::create_directories(newRomsDir);
        CancelToken cancel;
        if (call > 0) {
            window.At(call, [&cancel] { cancel.Cancel(); });
        }
        CheckEnv& env = Env();
        env.cancel = &cancel;
        env.sourceIndex = settings.outputMode == OutputMode::ScanOnly ? nullptr : index.get();
        return CheckAndRebuildBlock(env, BlockOf("alpha"), SetDir("alpha"));
    }

    std::unique_ptr<SourceIndex> index;
};

TEST_F(CancelledBlockTest, CalledOffAnywhereLeavesNothingOrTheWholeOutcome) {
    const struct {
        const char* what;
        OutputMode mode;
        bool quick;
    } modes[] = {
        {"quick scan", OutputMode::ScanOnly, true},
        {"full scan", OutputMode::ScanOnly, false},
        {"split rebuild", OutputMode::Split, false},
        {"merged rebuild", OutputMode::Merged, false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        settings.outputMode = m.mode;
        settings.quickScan = m.quick;
        const BlockOutcome whole = CheckCalledOffAt(0);
        ASSERT_EQ(whole.error, "");
        ASSERT_FALSE(whole.cancelled);
        const std::vector<std::string> wholeZips = TreeOf(newRomsDir);
        const StringList wholeWarnings = warnings.Lines();
        const int chances = window.eventCalls;
        ASSERT_GT(chances, 1);
        bool wentThrough = false;
        for (int call = 1; call <= chances; ++call) {
            SCOPED_TRACE("called off at chance " + std::to_string(call) + " of " +
                         std::to_string(chances));
            const BlockOutcome outcome = CheckCalledOffAt(call);
            EXPECT_EQ(outcome.error, "");
            if (outcome.cancelled) {
                // Once a check went through, one called off later does too.
                EXPECT_FALSE(wentThrough);
                EXPECT_TRUE(outcome.missing.sets.empty());
                EXPECT_EQ(outcome.zips.count, 0u);
                EXPECT_TRUE(outcome.written.empty());
                EXPECT_EQ(TreeOf(newRomsDir), std::vector<std::string>{});
                for (const std::string& line : warnings.Lines()) {
                    EXPECT_EQ(line.find("called off"), std::string::npos) << line;
                }
            } else {
                wentThrough = true;
                EXPECT_EQ(SetsOf(outcome.missing), SetsOf(whole.missing));
                EXPECT_EQ(outcome.zips.count, whole.zips.count);
                EXPECT_EQ(TreeOf(newRomsDir), wholeZips);
                EXPECT_EQ(warnings.Lines(), wholeWarnings);
            }
            EXPECT_FALSE(Exists(SetDir("alpha")));
        }
        EXPECT_TRUE(CheckCalledOffAt(1).cancelled);
    }
}

}  // namespace
}  // namespace sw::test
