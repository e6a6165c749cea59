/*
 * Takes the software lists of a run from reading to saved reports. Run uses the lists that Prepare
 * read ahead, or reads them itself, has Rebuild write zips unless the mode is scan only, then
 * checks the items and keeps the result for Save and the figures. The rebuild and the check both
 * go through WhileWindowWaits, which puts the work on another thread while the calling one serves
 * the window. A Stop travels from the run state through a CancelToken into the work. Until a check
 * has ended whole, `checked_` stays false, and Save and the figures give nothing.
 */
#include "run/software_pass.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "base/atomic_write.h"
#include "base/cancel.h"
#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "folders/own_folder.h"
#include "run/software_report.h"
#include "sets/software_rebuild.h"

namespace sw {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// Idle counts as a Stop too, so the work is also called off when the run is over by the time the
// state is looked at.
bool StopAsked(const RunState& runState) {
    return runState == RunState::StopRequested || runState == RunState::Idle;
}

// Runs `work` on a thread of its own while this one lets the window handle input, steps the
// progress by `done` and calls the work off once a Stop is asked. False when it was called off;
// what the work threw is thrown again here.
bool WhileWindowWaits(Window& window, const RunState& runState, CancelToken& cancel,
                      const std::atomic<std::size_t>& done, const ThreadStarter& startThread,
                      const std::function<void()>& work) {
    // `thrown` needs no lock: the work's thread sets it before it stores `finished`, and this
    // thread reads it after seeing `finished` true.
    std::atomic<bool> finished{false};
    std::exception_ptr thrown;
    const auto body = [&] {
        try {
            work();
        } catch (const Cancellation&) {
            // A Cancellation is not an error here: it becomes a cancelled token, so the caller
            // gets false instead of an exception.
            cancel.Cancel();
        } catch (...) {
            thrown = std::current_exception();
        }
        // Has to come last and be reached after an exception too, or the loop below would not end.
        finished = true;
    };
    {
        ThreadGroup thread(startThread);
        // With no thread to be had, the work runs right here; `finished` is then already true and
        // the loop is skipped, so the window gets no events meanwhile.
        if (!thread.Start(body)) {
            body();
        }
        std::size_t shown = 0;
        while (!finished) {
            std::this_thread::sleep_for(kPumpInterval);
            window.ProcessEvents();
            // Catches up on what was done since the last round: with 3 shown and 7 done, four
            // steps follow.
            for (const std::size_t now = done.load(); shown < now; ++shown) {
                window.StepProgress();
            }
            // The loop goes on after the cancel until the work itself returns, because the work
            // still uses the callers' local variables.
            if (StopAsked(runState)) {
                cancel.Cancel();
            }
        }
    }
    // An exception from the work wins over a Stop: it is thrown again even when the token is
    // cancelled.
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return !cancel.Cancelled();
}

std::vector<std::string> NamesOf(const std::vector<SoftwareListFile>& files) {
    std::vector<std::string> names;
    for (const SoftwareListFile& file : files) {
        names.push_back(file.name);
    }
    return names;
}

std::string ListNamesText(const StringList& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    }
    return text;
}

}  // namespace

// The outcome for the folder is discarded, so a failure to remove it does not reach the caller.
void SoftwarePass::RemoveLastReports(const std::string& appDir) {
    RemoveFileQuietly(ReportPath(appDir));
    static_cast<void>(RemoveOwnFolderOfPlainFiles(appDir, "Missing Software"));
}

// Run and Prepare rely on this to start with `checked_` false and the counts at 0; the checks are
// dropped before the lists they were made from.
void SoftwarePass::Clear() {
    prepared_ = false;
    zipsWritten_ = 0;
    alreadyRight_ = 0;
    kept_ = SoftwareKept{};
    checked_ = false;
    checks_.clear();
    lists_ = SoftwareLists{};
}

std::vector<std::uint64_t> SoftwarePass::Prepare(const Options& options,
                                                 const StringList& hashPaths, unsigned jobs,
                                                 const ThreadStarter& startThread) {
    Clear();
    if (!options.softlists) {
        return {};
    }
    // Nothing is reported at this point: the warnings of the read stay in `lists_.warnings` until
    // Run passes them on.
    ReadWarnings none;
    ReadLists(options, hashPaths, jobs, startThread, none);
    prepared_ = true;
    std::vector<std::uint64_t> sizes;
    for (const SoftwareList& list : lists_.lists) {
        for (const SoftwareItem& item : list.items) {
            for (const SoftwareRom& rom : item.roms) {
                sizes.push_back(rom.rom.size);
            }
        }
    }
    // unique drops only equal neighbours, so the sort must come first: 512, 256, 512 becomes 256,
    // 512.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

void SoftwarePass::ReadLists(const Options& options, const StringList& hashPaths, unsigned jobs,
                             const ThreadStarter& startThread, ReadWarnings& warnings) {
    lists_ = ReadSoftwareLists(hashPaths, options.softlistNames, jobs, startThread);
    static_cast<void>(warnings);
}

SoftwarePass::End SoftwarePass::Run(Window& window, const Options& options,
                                    const SoftwarePassInput& input, const RunState& runState,
                                    ReadWarnings& warnings, std::string& failure) {
    if (!prepared_) {
        Clear();
        window.SetStatus("reading the software lists");
        // The read below holds this thread, so the window gets its events handled once before it.
        window.ProcessEvents();
        ReadLists(options, input.hashPaths, input.jobs, input.startThread, warnings);
    }
    // Prepared lists serve one Run; the next one without a Prepare reads them anew.
    prepared_ = false;
    for (const std::string& warning : lists_.warnings) {
        warnings.AddLine(warning);
    }
    if (!lists_.unknown.empty()) {
        warnings.AddLine("No hash folder holds the software list " + ListNamesText(lists_.unknown) +
                         " (looked for LIST.xml in " + ListNamesText(input.hashPaths) + ")");
    }
    // Only for a run that named no lists; names that were not found are covered by the warning
    // above.
    if (options.softlistNames.empty() && lists_.lists.empty()) {
        warnings.AddLine("No software list was found in the hash folders " +
                         ListNamesText(input.hashPaths));
    }
    const bool rebuild = input.settings.outputMode != OutputMode::ScanOnly;
    if (rebuild) {
        if (const End end = Rebuild(window, input, runState, warnings, failure); end != End::Done) {
            return end;
        }
    }
    window.SetStatus(rebuild ? "checking the software lists in New ROMs/"
                             : "checking the software lists");
    window.SetupProgress(static_cast<int>(lists_.ItemCount()));
    CancelToken cancel;
    std::atomic<std::size_t> done{0};
    SoftwareCheckSettings settings;
    // After a rebuild, the zips it wrote (read back as they were written) are what counts,
    // with those it left already right in the target folder.
    settings.sourceFolders = rebuild ? StringList{input.newRomsDir} : input.romPaths;
    // `kept_` was filled by Rebuild just before and must stay unchanged while the check reads it
    // through this pointer.
    settings.kept = rebuild && !input.targetFolder.empty() ? &kept_ : nullptr;
    settings.readData = !rebuild && !input.settings.quickScan;
    settings.cache = rebuild ? nullptr : input.cache;
    settings.rules = AuditRules{input.settings.badDumpsMustExist, input.settings.checkChds};
    settings.workers = input.jobs;
    settings.startThread = input.startThread;
    settings.cancel = &cancel;
    settings.itemsDone = &done;
    // The work writes to a collector of its own, joined to `warnings` once its thread is done;
    // after a Stop its lines are dropped.
    ReadWarnings found;
    const bool whole = WhileWindowWaits(window, runState, cancel, done, input.startThread, [&] {
        checks_ = CheckSoftwareLists(lists_, settings, found);
    });
    window.ClearProgress();
    // A check cut short would pass for a result, so what it left is cleared and `checked_` stays
    // false.
    if (!whole) {
        checks_.clear();
        return End::Stopped;
    }
    for (const std::string& line : found.Lines()) {
        warnings.AddLine(line);
    }
    checked_ = true;
    return End::Done;
}

// New ROMs/LIST/ emptied of the last run's items, then each family written that can be.
SoftwarePass::End SoftwarePass::Rebuild(Window& window, const SoftwarePassInput& input,
                                        const RunState& runState, ReadWarnings& warnings,
                                        std::string& failure) {
    // The names come from the hash folders, not from the lists chosen now, so that items of a list
    // chosen last time but not this time go too.
    if (Result<void> emptied = EmptySoftwareFolders(input.appDir, input.newRomsDir,
                                                    NamesOf(FindSoftwareLists(input.hashPaths)));
        !emptied) {
        failure = emptied.error();
        return End::Failed;
    }
    window.SetStatus("rebuilding the software lists");
    // The progress counts families, the same unit that `familiesDone` counts, not items as in the
    // check.
    window.SetupProgress(static_cast<int>(SoftwareFamilyCount(lists_)));
    CancelToken cancel;
    std::atomic<std::size_t> done{0};
    SoftwareRebuildSettings settings;
    settings.settings = input.settings;
    settings.sourceFolders = input.romPaths;
    settings.index = input.index;
    settings.appDir = input.appDir;
    settings.newRomsDir = input.newRomsDir;
    settings.scratchDir = input.scratchDir;
    settings.workers = input.jobs;
    settings.startThread = input.startThread;
    settings.cancel = &cancel;
    settings.familiesDone = &done;
    settings.targetFolder = input.targetFolder;
    SoftwareRebuilt rebuilt;
    ReadWarnings found;
    try {
        // A Stop leaves before the members below are set, so the counts stay 0 even if some zips
        // were already written.
        if (!WhileWindowWaits(window, runState, cancel, done, input.startThread,
                              [&] { rebuilt = RebuildSoftwareLists(lists_, settings, found); })) {
            window.ClearProgress();
            return End::Stopped;
        }
    } catch (const std::exception& error) {
        window.ClearProgress();
        failure = error.what();
        return End::Failed;
    }
    window.ClearProgress();
    zipsWritten_ = rebuilt.zips;
    alreadyRight_ = rebuilt.alreadyRight;
    // Moved into the member because Run hands its address to the check after `rebuilt` is gone.
    kept_ = std::move(rebuilt.kept);
    for (const std::string& line : found.Lines()) {
        warnings.AddLine(line);
    }
    return End::Done;
}

// Ends at the first failure; files saved before it stay in place.
Result<void> SoftwarePass::Save(const std::string& appDir, const Options& options) const {
    if (!checked_) {
        return {};
    }
    if (Result<void> saved = SaveLinesAtomically(
            ReportPath(appDir),
            MissingSoftwareReport(checks_, options.saveMissingList, options.ownedOnly));
        !saved) {
        return saved;
    }
    if (!options.saveFixdat) {
        return {};
    }
    for (const SoftwareListCheck& check : checks_) {
        const StringList fixdat = MissingSoftwareFixdat(check, options.ownedOnly);
        if (fixdat.empty()) {
            continue;
        }
        // Opened only once a list has a fixdat to save, so a run that lacks nothing creates no
        // folder.
        if (Result<OwnFolder> made =
                OwnFolder::Open(appDir, "Missing Software", OwnFolder::IfMissing::Create);
            !made) {
            return Failure{made.error()};
        }
        if (Result<void> saved =
                SaveLinesAtomically(FixdatFolder(appDir) + check.list->name + ".xml", fixdat);
            !saved) {
            return saved;
        }
    }
    return {};
}

std::string SoftwarePass::ItemsFigure() const {
    return checked_ ? SoftwareItemsFigure(checks_) : "";
}

std::vector<std::pair<std::string, std::string>> SoftwarePass::ListFigures() const {
    // An empty vector of the function's own return type, spelled through decltype.
    return checked_ ? SoftwareListFigures(checks_) : decltype(ListFigures()){};
}

}  // namespace sw
