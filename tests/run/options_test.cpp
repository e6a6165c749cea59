// The options as a run reads them, and the control states, as pure functions.

#include <gtest/gtest.h>

#include <tuple>

#include "run/options.h"

namespace sw {
namespace {

// Each output choice: the mode the checks and the writer read, with the scan's own options
// only for a scan; the groups and the first pass; the missing-ROM list asked for by the report
// or by the fixdat.
TEST(ReadOptions, TheSettingsOfEachChoice) {
    struct Row {
        int outputItem;
        bool quickScan, splitScan;
        OutputMode mode;
        bool readQuick, readMerged;
    };
    const Row rows[] = {
        {kScanOnlyItem, true, false, OutputMode::ScanOnly, true, true},
        {kScanOnlyItem, false, true, OutputMode::ScanOnly, false, false},
        {kMergedSplitItem, false, true, OutputMode::MergedSplit, true, true},
        {kMergedItem, false, true, OutputMode::Merged, true, true},
        {kSplitItem, false, true, OutputMode::Split, true, true},
        {kFullSplitItem, false, true, OutputMode::FullSplit, true, true},
    };
    for (const Row& row : rows) {
        Options options;
        options.outputItem = row.outputItem;
        options.quickScan = row.quickScan;
        options.splitScan = row.splitScan;
        const RunSettings settings = ReadOptions(options);
        EXPECT_EQ(settings.outputMode, row.mode) << row.outputItem;
        EXPECT_EQ(settings.quickScan, row.readQuick) << row.outputItem;
        EXPECT_EQ(settings.scanMerged, row.readMerged) << row.outputItem;
    }

    struct Groups {
        bool classic, neoGeo, bothGroups, neoGeoPass;
    };
    for (const Groups& g : {Groups{true, false, false, false}, Groups{false, true, false, true},
                            Groups{true, true, true, false}}) {
        Options options;
        options.classic = g.classic;
        options.neoGeo = g.neoGeo;
        const RunSettings settings = ReadOptions(options);
        EXPECT_EQ(settings.bothGroups, g.bothGroups);
        EXPECT_EQ(settings.neoGeoPass, g.neoGeoPass);
    }

    for (const auto& [list, fixdat, recorded] :
         {std::tuple{false, false, false}, std::tuple{true, false, true},
          std::tuple{false, true, true}}) {
        Options options;
        options.saveMissingList = list;
        options.saveFixdat = fixdat;
        EXPECT_EQ(ReadOptions(options).saveMissingList, recorded);
    }
}

TEST(ReadOptions, TheWritersAndChecksOptionsPassThrough) {
    Options options;
    options.outputItem = kSplitItem;
    options.compressionLevel = 0;
    options.torrentZip = true;
    options.keepDeflated = false;
    options.badDumpsMustExist = true;
    options.checkChds = false;
    options.linkChds = false;
    options.changedOnly = true;
    const RunSettings settings = ReadOptions(options);
    EXPECT_EQ(settings.compressionLevel, 0);
    EXPECT_TRUE(settings.torrentZip);
    EXPECT_FALSE(settings.keepDeflated);
    EXPECT_TRUE(settings.badDumpsMustExist);
    EXPECT_FALSE(settings.checkChds);
    EXPECT_FALSE(settings.linkChds);
    EXPECT_TRUE(ReadOptions(Options{}).linkChds);
    EXPECT_TRUE(settings.changedOnly);
    options.outputItem = kScanOnlyItem;  // a scan writes no zip to leave out
    EXPECT_FALSE(ReadOptions(options).changedOnly);
}

TEST(ControlStates, IdleFollowsTheFilesAndTheOutputChoice) {
    ControlInputs in;
    // No resource file, no lists, no MAME: everything disabled.
    ControlStates s = ComputeControlStates(in);
    EXPECT_FALSE(s.classic || s.neoGeo || s.badDumps || s.saveMissing || s.quickScan ||
                 s.splitScan || s.compression || s.output || s.addRemove || s.start ||
                 s.createResourceFile || s.stop || s.pause || s.saveFixdat || s.ownedOnly ||
                 s.linkChds);
    EXPECT_TRUE(s.hintEngraved && s.timerRunning);

    in.mameExists = true;
    EXPECT_TRUE(ComputeControlStates(in).createResourceFile);

    in.resourceFileExists = true;
    in.haveRomPaths = true;
    s = ComputeControlStates(in);
    EXPECT_TRUE(s.classic && s.neoGeo && s.badDumps && s.saveMissing && s.output && s.addRemove);
    EXPECT_TRUE(s.saveFixdat && s.ownedOnly);
    EXPECT_TRUE(s.quickScan && s.splitScan && !s.compression && s.hintEngraved && s.start);
    EXPECT_FALSE(s.linkChds || s.changedOnly);  // a scan places no CHD, writes no zip

    for (const int item : {kMergedSplitItem, kMergedItem, kSplitItem, kFullSplitItem}) {
        in.options.outputItem = item;
        s = ComputeControlStates(in);
        EXPECT_TRUE(!s.quickScan && !s.splitScan && s.compression && !s.hintEngraved) << item;
        EXPECT_TRUE(s.linkChds && s.changedOnly) << item;
    }

    in.options.classic = false;  // no group checked
    EXPECT_FALSE(ComputeControlStates(in).start);
    in.options.neoGeo = true;
    EXPECT_TRUE(ComputeControlStates(in).start);
    in.haveRomPaths = false;
    EXPECT_FALSE(ComputeControlStates(in).start);

    // Lists still in memory stand in for a resource file that has gone.
    in.haveRomPaths = true;
    in.resourceFileExists = false;
    in.listsInMemory = true;
    EXPECT_TRUE(ComputeControlStates(in).start);
}

TEST(ControlStates, ResourceFileBeingCreatedHoldsStartAndCreateOnly) {
    ControlInputs in;
    in.resourceFileExists = in.mameExists = in.haveRomPaths = true;
    in.resourceFileBeingCreated = true;
    for (const bool listsInMemory : {false, true}) {
        in.listsInMemory = listsInMemory;
        const ControlStates s = ComputeControlStates(in);
        EXPECT_FALSE(s.start || s.createResourceFile || s.stop || s.pause);
        // The options may still be set for the run that follows; the timer watches on.
        EXPECT_TRUE(s.classic && s.output && s.addRemove && s.timerRunning);
    }
    in.resourceFileBeingCreated = false;
    const ControlStates s = ComputeControlStates(in);
    EXPECT_TRUE(s.start && s.createResourceFile);
}

TEST(ControlStates, DuringARunTheTableOfTheRunStates) {
    struct Row {
        RunState state;
        bool stop, pause;
        const char* caption;
    };
    const Row rows[] = {{RunState::Running, true, true, "Pause"},
                        {RunState::StopRequested, true, true, "Pause"},
                        {RunState::PauseRequested, false, false, "Pause"},
                        {RunState::Paused, true, true, "Resume"}};
    for (const Row& row : rows) {
        ControlInputs in;
        in.runState = row.state;
        in.options.outputItem = kSplitItem;  // the rebuild's controls are held too
        in.resourceFileExists = in.mameExists = in.haveRomPaths = true;
        const ControlStates s = ComputeControlStates(in);
        EXPECT_EQ(s.stop, row.stop);
        EXPECT_EQ(s.pause, row.pause);
        EXPECT_EQ(s.pauseCaption, row.caption);
        EXPECT_FALSE(s.start || s.classic || s.output || s.addRemove || s.createResourceFile ||
                     s.compression || s.timerRunning || s.saveFixdat || s.ownedOnly || s.linkChds ||
                     s.changedOnly);
    }
    // While the run is prepared: options held, Stop and Pause not yet enabled.
    ControlInputs in;
    in.starting = true;
    in.resourceFileExists = in.haveRomPaths = true;
    const ControlStates s = ComputeControlStates(in);
    EXPECT_FALSE(s.start || s.classic || s.stop || s.pause || s.timerRunning);
}

}  // namespace
}  // namespace sw
