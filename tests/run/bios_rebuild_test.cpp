// Whole rebuilds of a real cut of MAME 0.78 with BIOS sets: PlayChoice-10 games (unrelated
// parents on the playch10 BIOS, one with a clone) and NeoGeo games with several clones, whose
// ROM lists name the BIOS ROMs they take (sp-s2.sp1, sfix.sfx, ... with merge). The source is
// a Merged Split collection with the BIOS zips beside the games, as MAME keeps them; the output
// is checked by the independent auditor in every layout, with BIOS sets checked and not.

#include <filesystem>
#include <ostream>
#include <tuple>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

using support::OutputLayout;

const std::vector<std::string> kSets = {
    // PlayChoice-10: four parents on one BIOS, pc_grdue a clone of pc_grdus.
    "pc_smb", "pc_mario", "pc_tenis", "pc_grdus", "pc_grdue",
    // NeoGeo: kof99 with four clones, garou with two, mslug alone.
    "kof99", "kof99a", "kof99e", "kof99n", "kof99p", "garou", "garouo", "garoup", "mslug"};

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

class BiosRebuildTest : public RunTest,
                        public ::testing::WithParamInterface<std::tuple<OutputLayout, bool>> {};

// The games' zips hold no BIOS ROM, except in Split with BIOS and devices, where each holds
// every one it lists and is whole alone.
TEST_P(BiosRebuildTest, EveryFamilyIsRebuiltWhole) {
    const auto [output, biosSets] = GetParam();
    support::CollectionOptions options;
    options.sets = kSets;
    options.layout = support::SourceLayout::SplitOwn;
    options.includeResources = true;  // neogeo.zip and playch10.zip
    options.sizeCap = 256;
    const support::Collection collection =
        support::BuildCollection(support::DataFileText("mame-0.78.dat"), romDir, options);
    ASSERT_TRUE(Exists(romDir + "neogeo.zip") && Exists(romDir + "playch10.zip"));
    WriteResource(collection.resourceText);

    Options run;
    run.classic = run.neoGeo = true;
    run.outputItem = output == OutputLayout::MergedSplit ? kMergedSplitItem
                     : output == OutputLayout::Merged    ? kMergedItem
                     : output == OutputLayout::FullSplit ? kFullSplitItem
                                                         : kSplitItem;
    run.compressionLevel = 1;
    run.biosSets = biosSets;
    Ctl().Start(run);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();

    // Every set is complete: the NeoGeo games need neither the BIOS ROMs in their own zips
    // (but in Split with BIOS and devices) nor the Classic pass.
    const std::vector<std::string> reported = support::ReportedMissingSets(Report());
    EXPECT_EQ(reported, std::vector<std::string>{}) << "reported missing:\n" << Lines(reported);
    support::AuditOptions audit;
    audit.neoGeo = true;
    audit.biosSets = biosSets;
    const std::vector<std::string> problems = support::AuditOutput(
        support::ReadDat(collection.resourceText), NewRoms(), output, {}, audit);
    EXPECT_EQ(problems.size(), 0u) << "in New ROMs:\n" << Lines(problems);

    // One Merged zip per family: the PlayChoice parents are not gathered under their BIOS.
    if (output == OutputLayout::Merged) {
        for (const char* parent : {"pc_smb", "pc_mario", "pc_tenis", "pc_grdus", "kof99", "garou"})
            EXPECT_TRUE(Exists(NewRoms() + parent + ".zip")) << parent;
        EXPECT_FALSE(Exists(NewRoms() + "pc_grdue.zip"));
    }
    EXPECT_EQ(Exists(NewRoms() + "neogeo.zip"), biosSets);
    EXPECT_EQ(Exists(NewRoms() + "playch10.zip"), biosSets);

    // The BIOS sets count among the sets of their pass only when they are checked.
    const SummaryFigures& summary = Ctl().Summary();
    EXPECT_EQ(summary.classicTotal, biosSets ? "6" : "5");
    EXPECT_EQ(summary.neoGeoTotal, biosSets ? "10" : "9");
    EXPECT_EQ(summary.classicMissing, "0");
    EXPECT_EQ(summary.neoGeoMissing, "0");
}

// A BIOS set that is checked and missing is reported like any other set; the games that run
// on it are incomplete and get no zip, checked or not, as MAME runs none of them.
TEST_F(RunTest, MissingBiosSetIsReportedWhenChecked) {
    support::CollectionOptions options;
    options.sets = {"pc_smb", "pc_mario"};
    options.sizeCap = 256;
    const support::Collection collection =
        support::BuildCollection(support::DataFileText("mame-0.78.dat"), romDir, options);
    WriteResource(collection.resourceText);
    for (const bool biosSets : {false, true}) {
        SCOPED_TRACE(biosSets ? "BIOS sets checked" : "BIOS sets not checked");
        Options run;
        run.outputItem = kSplitItem;
        run.biosSets = biosSets;
        Ctl().Start(run);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        const std::vector<std::string> games{"pc_mario", "pc_smb"};
        const std::vector<std::string> lacking{"pc_mario", "pc_smb", "playch10"};
        EXPECT_EQ(support::ReportedMissingSets(Report()), biosSets ? lacking : games);
        EXPECT_FALSE(Exists(NewRoms() + "pc_smb.zip"));
        EXPECT_FALSE(Exists(NewRoms() + "pc_mario.zip"));
        EXPECT_FALSE(Exists(NewRoms() + "playch10.zip"));
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<OutputLayout, bool>>& info) {
    const auto [output, biosSets] = info.param;
    const std::string layout = output == OutputLayout::Merged      ? "Merged"
                               : output == OutputLayout::Split     ? "Split"
                               : output == OutputLayout::FullSplit ? "FullSplit"
                                                                   : "MergedSplit";
    return layout + (biosSets ? "WithBiosSets" : "WithoutBiosSets");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BiosRebuildTest,
    ::testing::Combine(::testing::Values(OutputLayout::Merged, OutputLayout::Split,
                                         OutputLayout::MergedSplit, OutputLayout::FullSplit),
                       ::testing::Bool()),
    CaseName);

}  // namespace
}  // namespace sw::test
