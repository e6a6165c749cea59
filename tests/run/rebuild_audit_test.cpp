// Whole rebuilds of complete collections, checked by the independent output auditor: real
// families of a MAME 0.37b5 listing (clones with own ROMs named like different ROMs of their
// parent or of a sibling, merges, bad dumps) and a family whose ROMs are named like its sets.

#include <ostream>
#include <tuple>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::support {

// The layouts by name in the tests' messages.
void PrintTo(SourceLayout layout, std::ostream* out) {
    *out << (layout == SourceLayout::SplitOwn ? "own-ROM source zips" : "full source zips");
}
void PrintTo(OutputLayout layout, std::ostream* out) {
    *out << OutputLayoutName(layout);
}

}  // namespace sw::support

namespace sw::test {
namespace {

using support::OutputLayout;
using support::SourceLayout;

// A parent and a clone that each hold a ROM named exactly like the set.
constexpr const char* kNamedLikeTheirSets =
    "game (\n"
    "\tname sameas\n"
    "\tdescription \"Same As\"\n"
    "\trom ( name sameas size 2048 crc 5a3e0c71 )\n"
    "\trom ( name sameas.2 size 1024 crc 6b4f1d82 )\n"
    ")\n"
    "game (\n"
    "\tname sameasj\n"
    "\tdescription \"Same As (Japan)\"\n"
    "\tcloneof sameas\n"
    "\tromof sameas\n"
    "\trom ( name sameas merge sameas size 2048 crc 5a3e0c71 )\n"
    "\trom ( name sameasj size 1024 crc 7c502e93 )\n"
    ")\n";

std::string Families() {
    return support::ReadGzipFile(support::TestDataFile("classic-families-0.37b5.dat.gz")) +
           kNamedLikeTheirSets;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

class RebuildAuditTest
    : public RunTest,
      public ::testing::WithParamInterface<std::tuple<SourceLayout, OutputLayout>> {};

// Every set of the collection is complete in the source zips, so the report must name none,
// and the auditor must find every set whole in the output with the right bytes.
TEST_P(RebuildAuditTest, EverySetIsRebuiltWithItsOwnBytes) {
    const auto [source, output] = GetParam();
    support::CollectionOptions options;
    options.layout = source;
    options.sizeCap = 512;
    const support::Collection collection = support::BuildCollection(Families(), romDir, options);
    WriteResource(collection.resourceText);

    Options run;
    run.outputItem = output == OutputLayout::MergedSplit ? kMergedSplitItem
                     : output == OutputLayout::Merged    ? kMergedItem
                     : output == OutputLayout::FullSplit ? kFullSplitItem
                                                         : kSplitItem;
    run.compressionLevel = 1;
    Ctl().Start(run);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();

    const std::vector<std::string> reported = support::ReportedMissingSets(Report());
    EXPECT_EQ(reported, std::vector<std::string>{}) << "reported missing:\n" << Lines(reported);
    const std::vector<std::string> problems =
        support::AuditOutput(support::ReadDat(collection.resourceText), NewRoms(), output, {});
    EXPECT_EQ(problems.size(), 0u) << "in New ROMs:\n" << Lines(problems);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SourceLayout, OutputLayout>>& info) {
    const auto [source, output] = info.param;
    const std::string from = source == SourceLayout::SplitOwn ? "FromOwnRomZips" : "FromFullZips";
    switch (output) {
        case OutputLayout::Merged:
            return from + "ToMerged";
        case OutputLayout::Split:
            return from + "ToSplit";
        case OutputLayout::MergedSplit:
            return from + "ToMergedSplit";
        case OutputLayout::FullSplit:
            return from + "ToFullSplit";
    }
    return from;
}

// Merged source zips are left out: one zip cannot hold two ROMs of the same name, so the
// source collection would lack the clones' ROMs that these families are about.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RebuildAuditTest,
    ::testing::Combine(::testing::Values(SourceLayout::SplitOwn, SourceLayout::Full),
                       ::testing::Values(OutputLayout::Merged, OutputLayout::Split,
                                         OutputLayout::MergedSplit, OutputLayout::FullSplit)),
    CaseName);

}  // namespace
}  // namespace sw::test
