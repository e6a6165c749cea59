// The report of a run, its fixdat and summary figures, and the texts that tell how it went.

#include "run/run_report.h"

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "run/csv_report.h"
#include "run/fixdat.h"
#include "run/missing_report.h"
#include "run/software_pass.h"
#include "run/summary.h"
#include "sources/seven_zips.h"

namespace sw {

namespace {

// The warning for a listing whose device sets no game names (it has no device_ref lines).
std::string UnusedDevicesText(std::size_t deviceSets) {
    return "The game database lists " + WithThousands(deviceSets) +
           " device sets, but none of its games names the devices it uses (it has no "
           "device_ref lines): its games are checked without their devices' ROMs.";
}

// Puts the separator only between lines, so the text never begins with a "\r": the first line goes
// in bare, and each later one brings its own "\r" before it.
void AddLine(std::string& text, const std::string& line) {
    text += (text.empty() ? "" : "\r") + line;
}

}  // namespace

// Takes no options: the files of every kind go, even those the coming run is not asked to write.
// Summarize later asks the disk whether the report and the fixdat exist, so one left from an
// earlier run would count as this run's.
void RunReport::RemoveLastReports() const {
    RemoveFileQuietly(ReportPath());
    RemoveFileQuietly(UnreadableListPath());
    RemoveFileQuietly(FixdatPath());
    RemoveFileQuietly(SamplesReportPath());
    RemoveFileQuietly(GamesCsvPath());
    RemoveFileQuietly(appDir_ + "Unneeded Files.txt");
    RemoveFileQuietly(RomsCsvPath());
    SoftwarePass::RemoveLastReports(appDir_);
}

// Closes the pass in hand by moving its missing sets out of `tally.missing` into a new entry of
// `tally.passes`, from which Compose, Save and NothingFoundCount read them.
void RunReport::EndPass(RunTally& tally, const PassPlan& plan) {
    // Counted before the sets are moved away below; afterwards the list no longer tells the size.
    const int missingCount = static_cast<int>(tally.missing.sets.size());
    plan.SortMissingAsListed(tally.missing.sets);
    (plan.NeoGeoPass() ? tally.neoGeoMissing : tally.classicMissing) = missingCount;
    tally.passes.push_back(PassReport{plan.NeoGeoPass(), plan.PassSize(plan.NeoGeoPass()),
                                      std::move(tally.missing.sets)});
    // A moved-from vector may hold anything, and the commits of the next pass append to this one,
    // so it is emptied explicitly.
    tally.missing.sets.clear();
}

// Comes after EndPass for the last pass and before Save and Summarize, which use the lines, the
// note and the sample outcome kept here.
void RunReport::Compose(RunTally& tally, const Options& options, const Database& db,
                        const PassPlan& plan, const StringList& samplePaths) {
    note_ = UncheckedSourcesNote(plan.SetsNeedingUncheckedSources());
    lines_ =
        MissingReport(tally.passes, options.saveMissingList, db.listInfo, options.ownedOnly, note_);
    // Without samples both fields are set back to empty, so nothing of an earlier Compose on the
    // same object stays in them.
    samples_ = options.checkSamples ? CheckSamples(db.listInfo, samplePaths) : SampleOutcome{};
    sampleLines_ = options.checkSamples ? MissingSamplesReport(samples_, options.saveMissingList)
                                        : StringList{};
    // When samples are not checked, `found` is a default value and the folders are not searched.
    if (const SevenZips found = options.checkSamples ? SevenZipsAtTopOf(samplePaths) : SevenZips{};
        found.count > 0) {
        tally.warnings.AddLine(SevenZipWarning(found));
    }
}

// Writes the files one after another and returns at the first failure: files saved before it stay,
// those after it are not tried.
Result<void> RunReport::Save(const RunTally& tally, const Options& options,
                             const Database& db) const {
    // Stands before the test for an empty report, since the spreadsheets are made from every
    // committed set in `tally.sets` and not from the report's lines.
    if (options.csv) {
        if (Result<void> saved = SaveLinesAtomically(GamesCsvPath(), MissingGamesCsv(tally.sets));
            !saved) {
            return saved;
        }
        if (Result<void> saved = SaveLinesAtomically(RomsCsvPath(), MissingRomsCsv(tally.sets));
            !saved) {
            return saved;
        }
    }
    if (lines_.empty()) {
        return {};
    }
    if (Result<void> saved = SaveLinesAtomically(ReportPath(), lines_); !saved) {
        return saved;
    }
    if (!sampleLines_.empty()) {
        if (Result<void> saved = SaveLinesAtomically(SamplesReportPath(), sampleLines_); !saved) {
            return saved;
        }
    }
    if (!options.saveFixdat) {
        return {};
    }
    return SaveLinesAtomically(
        FixdatPath(), MissingFixdat(tally.passes, options.ownedOnly, db, FixdatHeaderNow()));
}

// Runs after Compose and Save: it takes the note and the sample outcome from the one, and looks on
// disk for what the other wrote.
void RunReport::Summarize(const RunTally& tally, const Options& options, const PassPlan& plan,
                          bool rebuild) {
    SummaryInputs inputs;
    inputs.classic = options.classic;
    inputs.neoGeo = options.neoGeo;
    inputs.classicSets = plan.PassSize(false);
    inputs.neoGeoSets = plan.PassSize(true);
    inputs.classicMissing = tally.classicMissing;
    inputs.neoGeoMissing = tally.neoGeoMissing;
    inputs.totalSets = tally.totalSets;
    inputs.startTime = tally.startTime;
    inputs.endTime = tally.endTime;
    inputs.reportPath = ReportPath();
    inputs.reportExists = IsRegularFile(ReportPath());
    // Replaces the whole of `summary_`, so the optional figures are filled in below it.
    // AddSoftwareFigures and NotePutInPlace must likewise be called after Summarize, or their
    // lines are lost.
    summary_ = ComputeSummaryFigures(inputs);
    summary_.note = note_;
    // Being asked for is not enough: Save leaves no fixdat when the report has no lines, and then
    // no path is shown.
    if (options.saveFixdat && IsRegularFile(FixdatPath())) {
        summary_.fixdatPath = FixdatPath();
    }
    if (options.checkSamples) {
        summary_.sampleSets = SampleSetsFigure(samples_);
    }
    if (options.ownedOnly) {
        summary_.ownedOnlyLeftOut = std::to_string(NothingFoundCount(tally.passes));
    }
    if (rebuild) {
        summary_.newRomsPath = appDir_ + "New ROMs/";
        summary_.zipsWritten = std::to_string(tally.zipsWritten);
        summary_.romsFromElsewhere = std::to_string(tally.romsFromElsewhere);
        if (options.changedOnly) {
            summary_.alreadyRight = std::to_string(tally.alreadyRight);
        }
    }
}

std::size_t NothingFoundCount(const std::vector<PassReport>& passes) {
    std::size_t count = 0;
    for (const PassReport& pass : passes) {
        for (const MissingSet& set : pass.sets) {
            count += set.anythingFound ? 0 : 1;
        }
    }
    return count;
}

// Only exactly 1 takes the singular: 0 gives "0 zips", 1 gives "1 zip", 2 gives "2 zips".
std::string CountOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string StoppedText(bool rebuild, std::size_t zipsWritten) {
    std::string text = "stopped: no report written";
    if (rebuild) {
        text += ", " + CountOf(zipsWritten, "zip", "zips") + " in New ROMs/";
    }
    return text;
}

// A rebuild tells only of its zips, whatever is missing. A scan adds up both groups: 3 Classic and
// 1 NeoGeo give "done: 4 sets missing", with the report named only if it exists.
std::string FinishedText(bool rebuild, const RunTally& tally, const std::string& newRomsDir,
                         bool reportExists) {
    if (rebuild) {
        return "done: " + CountOf(tally.zipsWritten, "zip", "zips") + " in " + newRomsDir;
    }
    const auto missing = static_cast<std::size_t>(tally.classicMissing + tally.neoGeoMissing);
    if (missing == 0) {
        return "done: no set missing";
    }
    std::string text = "done: " + CountOf(missing, "set", "sets") + " missing";
    if (reportExists) {
        text += ", listed in Missing Games.txt";
    }
    return text;
}

std::string UncheckedSourcesNote(std::size_t count) {
    if (count == 0) {
        return "";
    }
    return WithThousands(count) + (count == 1 ? " set needs" : " sets need") +
           " BIOS or device sets that were not checked: tick \"Check BIOS and device sets\" "
           "(--bios-sets) to check them.";
}

std::string DatabaseWarningText(const Database& db) {
    std::string text;
    for (const MissingDevice& missing : db.missingDevices) {
        AddLine(text, missing.Text());
    }
    // A database without device sets gets no such warning; it is meant for one that has them while
    // no game refers to any.
    if (!db.devices.empty() && !db.devices.AnyUsed()) {
        AddLine(text, UnusedDevicesText(db.devices.size()));
    }
    return text;
}

std::string EarlierVersionText(const std::string& resourceFilePath) {
    return "The resource file " + resourceFilePath +
           " was made by an earlier version of Setwright: it holds no device sets, CHDs or "
           "parents (cloneof). Put MAME's listing back into it (or press \"create resource "
           "file\") to check them.";
}

std::string MissingSourceFoldersText(const StringList& romPaths, const RomPathsRead& configured) {
    StringList missing;
    // Once the folders differ from the configured ones, the names the configuration lacked no
    // longer matter, and only `romPaths` itself is looked at.
    if (romPaths == configured.paths) {
        missing = configured.missing;  // what the configuration named, as it was read
    }
    bool anyExists = false;
    for (const std::string& folder : romPaths) {
        if (IsFolder(folder)) {
            anyExists = true;
        } else {
            missing.push_back(folder);
        }
    }
    std::string text;
    for (const std::string& folder : missing) {
        AddLine(text, "Source folder \"" + folder + "\" does not exist.");
    }
    // `anyExists` looks at `romPaths` alone. With one of two folders there, only the other is
    // named; with neither, both are named and this sentence closes the text. With nothing missing
    // the text stays empty, even for an empty `romPaths`.
    if (!text.empty() && !anyExists) {
        text += "\rNo source folder exists: every set will be counted as missing.";
    }
    return text;
}

namespace {

std::string FilesText(std::uint64_t files) {
    return files == 1 ? "1 file" : std::to_string(files) + " files";
}

}  // namespace

// Expects one or two folders: two share one sentence, otherwise the first alone is named, and an
// empty list would make front() undefined.
std::string NewRomsWarningText(const std::vector<FolderToEmpty>& folders) {
    if (folders.size() == 2) {
        return "The folders \"" + folders[0].path + "\" (" + FilesText(folders[0].files) +
               ") and \"" + folders[1].path + "\" (" + FilesText(folders[1].files) +
               ") already exist: their current contents will be lost if you proceed!";
    }
    const FolderToEmpty& folder = folders.front();
    // An empty folder loses nothing, so the wording is milder than the warning below.
    if (folder.files == 0) {
        return "The folder \"" + folder.path +
               "\" already exists (it holds no files): it will be emptied if you proceed.";
    }
    return "The folder \"" + folder.path + "\" already exists and holds " +
           FilesText(folder.files) + ": its current contents will be lost if you proceed!";
}

// Compares the two texts whole: "a" and "a" give "a", "a" and "b" give "a\rb", and if one is empty
// the other is returned unchanged.
std::string JoinedFailures(const std::string& first, const std::string& then) {
    if (first.empty() || then.empty() || first == then) {
        return first.empty() ? then : first;
    }
    return first + "\r" + then;
}

}  // namespace sw
