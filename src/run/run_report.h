#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "base/window.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "run/options.h"
#include "run/pass_plan.h"
#include "run/run_tally.h"
#include "run/sample_report.h"

namespace sw {

// What a run leaves for the user: "Missing Games.txt" and its fixdat beside it, the figures of
// the summary dialog, and the texts that tell how the run went.
class RunReport {
  public:
    // `appDir` ends in "/".
    explicit RunReport(std::string appDir) : appDir_(std::move(appDir)) {}

    std::string ReportPath() const { return appDir_ + "Missing Games.txt"; }
    // The full list of the source files the last run could not read, when the window's box
    // could not name them all.
    std::string UnreadableListPath() const { return appDir_ + "Unreadable Files.txt"; }
    // The fixdat of the missing ROMs, beside the report.
    std::string FixdatPath() const { return appDir_ + "Missing Games.dat"; }
    // The report for spreadsheets (--csv), beside the report.
    std::string GamesCsvPath() const { return appDir_ + "Missing Games.csv"; }
    std::string RomsCsvPath() const { return appDir_ + "Missing ROMs.csv"; }
    // The report of the sample sets, beside the report, of a run that checks samples.
    std::string SamplesReportPath() const { return appDir_ + "Missing Samples.txt"; }

    // At Start: the files of the last run's report go, so that a run that ends without its own
    // leaves none.
    void RemoveLastReports() const;
    // The end of a pass: its missing sets, in the order the report lists them, join the run's
    // passes, and the group's count is kept.
    static void EndPass(RunTally& tally, const PassPlan& plan);
    // After the last pass: the report's lines, with the note of the sets that need BIOS or
    // device sets not checked.
    // A run that checks samples looks for them in `samplePaths` here; the .7z archives there,
    // which MAME reads and Setwright does not, join the tally's warnings.
    void Compose(RunTally& tally, const Options& options, const Database& db, const PassPlan& plan,
                 const StringList& samplePaths);
    // The report, and the fixdat when asked for, each replaced whole; nothing when the run found
    // nothing to report. The report for spreadsheets, when asked for, in any case.
    Result<void> Save(const RunTally& tally, const Options& options, const Database& db) const;
    // The figures of the summary dialog of a run that ended with its report (which a run that
    // found nothing to report has not written).
    void Summarize(const RunTally& tally, const Options& options, const PassPlan& plan,
                   bool rebuild);
    // The software lists' figures, for a run that checked them.
    void AddSoftwareFigures(std::string items,
                            std::vector<std::pair<std::string, std::string>> lists) {
        summary_.softwareItems = std::move(items);
        summary_.softwareLists = std::move(lists);
    }

    // The lines of a put into collection after the rebuild, for the summary.
    void NotePutInPlace(std::string lines) { summary_.putInPlace = std::move(lines); }

    // The lines of the last report composed, as saved.
    const StringList& Lines() const { return lines_; }
    const SummaryFigures& Summary() const { return summary_; }
    // What the last run composed found of the sample sets (none when it checked no samples).
    const SampleOutcome& Samples() const { return samples_; }

  private:
    std::string appDir_;
    StringList lines_;
    StringList sampleLines_;  // "Missing Samples.txt"; empty when the run checks no samples
    SampleOutcome samples_;
    std::string note_;
    SummaryFigures summary_;
};

// How many of the sets the passes list were found nowhere at all: those "Report only sets of
// which a ROM was found" leaves out of the report's lists.
std::size_t NothingFoundCount(const std::vector<PassReport>& passes);

// "N zip" or "N zips", and the like.
std::string CountOf(std::size_t count, const char* one, const char* many);

// The last status of a stopped run: no report, and for a rebuild the zips it left in New ROMs.
std::string StoppedText(bool rebuild, std::size_t zipsWritten);
// The last status of a run that ended with its report: what came of it, and for a rebuild
// where the zips are (the path last: the status line cuts what does not fit).
std::string FinishedText(bool rebuild, const RunTally& tally, const std::string& newRomsDir,
                         bool reportExists);
// The line that tells how many checked sets need BIOS or device sets that were not checked,
// and how to check them; "" when none do.
std::string UncheckedSourcesNote(std::size_t count);

// What the database itself warns of: the device_refs to sets the listing lacks, and device sets
// that no game names; "" when nothing.
std::string DatabaseWarningText(const Database& db);
// The note on a resource file that an earlier version filtered.
std::string EarlierVersionText(const std::string& resourceFilePath);
// A folder a rebuild empties, and how many files it holds (at any depth).
struct FolderToEmpty {
    std::string path;
    std::uint64_t files = 0;
};
// The warning that a rebuild empties New ROMs/, New Samples/ or both, those that exist, each
// named with the files it holds.
std::string NewRomsWarningText(const std::vector<FolderToEmpty>& folders);

// The failures of a run's end, each named once, in the order they came ("" when none).
std::string JoinedFailures(const std::string& first, const std::string& then);

// The warning at Start that names the source folders that do not exist ("" when none): those the
// configuration named, while the folders are still the ones it gave, and those of `romPaths`;
// it says when no source folder is left.
std::string MissingSourceFoldersText(const StringList& romPaths, const RomPathsRead& configured);

}  // namespace sw
