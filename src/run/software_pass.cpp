#include "run/software_pass.h"

#include <chrono>
#include <thread>

#include "base/atomic_write.h"
#include "base/cancel.h"
#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "folders/own_folder.h"
#include "run/software_report.h"

namespace sw {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(20);

bool StopAsked(const RunState& runState) {
    return runState == RunState::StopRequested || runState == RunState::Idle;
}

// Runs `work` on a thread of its own while this one lets the window handle input, steps the
// progress by `done` and calls the work off once a Stop is asked. False when it was called off.
bool WhileWindowWaits(Window& window, const RunState& runState, CancelToken& cancel,
                      const std::atomic<std::size_t>& done, const ThreadStarter& startThread,
                      const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    {
        ThreadGroup thread(startThread);
        const bool started = thread.Start([&] {
            work();
            finished = true;
        });
        if (!started) {
            work();
            finished = true;
        }
        std::size_t shown = 0;
        while (!finished) {
            std::this_thread::sleep_for(kPumpInterval);
            window.ProcessEvents();
            for (const std::size_t now = done.load(); shown < now; ++shown) {
                window.StepProgress();
            }
            if (StopAsked(runState)) {
                cancel.Cancel();
            }
        }
    }
    return !cancel.Cancelled();
}

std::string ListNamesText(const StringList& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    }
    return text;
}

}  // namespace

void SoftwarePass::RemoveLastReports(const std::string& appDir) {
    RemoveFileQuietly(ReportPath(appDir));
    static_cast<void>(RemoveOwnFolderOfPlainFiles(appDir, "Missing Software"));
}

void SoftwarePass::Clear() {
    checked_ = false;
    checks_.clear();
    lists_ = SoftwareLists{};
}

SoftwarePass::End SoftwarePass::Run(Window& window, const Options& options,
                                    const SoftwarePassInput& input, const RunState& runState,
                                    ReadWarnings& warnings, std::string& failure) {
    Clear();
    window.SetStatus("reading the software lists");
    window.ProcessEvents();
    lists_ =
        ReadSoftwareLists(input.hashPaths, options.softlistNames, input.jobs, input.startThread);
    for (const std::string& warning : lists_.warnings) {
        warnings.AddLine(warning);
    }
    if (!lists_.unknown.empty()) {
        warnings.AddLine("No hash folder holds the software list " + ListNamesText(lists_.unknown) +
                         " (looked for LIST.xml in " + ListNamesText(input.hashPaths) + ")");
    }
    if (options.softlistNames.empty() && lists_.lists.empty()) {
        warnings.AddLine("No software list was found in the hash folders " +
                         ListNamesText(input.hashPaths));
    }
    window.SetStatus("checking the software lists");
    window.SetupProgress(static_cast<int>(lists_.ItemCount()));
    CancelToken cancel;
    std::atomic<std::size_t> done{0};
    SoftwareCheckSettings settings;
    settings.sourceFolders = input.romPaths;
    settings.readData =
        !input.settings.quickScan || input.settings.outputMode != OutputMode::ScanOnly;
    settings.rules = AuditRules{input.settings.badDumpsMustExist, input.settings.checkChds};
    settings.workers = input.jobs;
    settings.startThread = input.startThread;
    settings.cancel = &cancel;
    settings.itemsDone = &done;
    ReadWarnings found;
    const bool whole = WhileWindowWaits(window, runState, cancel, done, input.startThread, [&] {
        checks_ = CheckSoftwareLists(lists_, settings, found);
    });
    window.ClearProgress();
    if (!whole) {
        checks_.clear();
        return End::Stopped;
    }
    for (const std::string& line : found.Lines()) {
        warnings.AddLine(line);
    }
    static_cast<void>(failure);
    checked_ = true;
    return End::Done;
}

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
    return checked_ ? SoftwareListFigures(checks_) : decltype(ListFigures()){};
}

}  // namespace sw
