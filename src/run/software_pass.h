#pragma once

// The software lists of a run: read from the hash folders, every item checked in the source
// folders (and, for a rebuild, each complete one written into New ROMs/LIST/), the report and
// the fixdats saved. It runs after the last pass of the machines, on the run's workers, while
// the window handles input.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/run_settings.h"
#include "base/text.h"
#include "base/threads.h"
#include "base/window.h"
#include "database/software_lists.h"
#include "run/options.h"
#include "sets/software_check.h"
#include "sets/software_kept.h"
#include "sources/read_warnings.h"

namespace sw {

class ScanCache;
class SourceIndex;

struct SoftwarePassInput {
    StringList romPaths;   // the source folders, each ending in "/"
    StringList hashPaths;  // the hash folders, each ending in "/"
    RunSettings settings;  // the run's
    unsigned jobs = 1;
    ThreadStarter startThread = SystemThreads();
    std::string appDir;      // the program folder, ending in "/"
    std::string newRomsDir;  // for a rebuild, ending in "/"
    std::string scratchDir;  // for a rebuild, the run's scratch folder for the lists
    // The index of the source folders, for a rebuild (null for a scan).
    const SourceIndex* index = nullptr;
    // The run's scan cache, which the check of the source folders asks first (null: none).
    ScanCache* cache = nullptr;
    // A rebuild of only what changed: the folder (ending in "/") whose zips already right are
    // not written ("" for a whole rebuild).
    std::string targetFolder;
};

class SoftwarePass {
  public:
    enum class End { Done, Stopped, Failed };

    // The report and the fixdats, beside "Missing Games.txt".
    static std::string ReportPath(const std::string& appDir) {
        return appDir + "Missing Software.txt";
    }
    static std::string FixdatFolder(const std::string& appDir) {
        return appDir + "Missing Software/";
    }
    // The lists of the hash folders to pick from: each name with its description.
    static std::vector<SoftwareListTitle> Titles(const StringList& hashPaths) {
        return SoftwareListTitles(hashPaths);
    }
    // At Start: the last run's report and fixdats go.
    static void RemoveLastReports(const std::string& appDir);

    // Reads the lists that `options` names ahead of the run (for a rebuild, whose index must
    // know their ROMs' sizes): the sizes of their ROMs, each once, in increasing order.
    std::vector<std::uint64_t> Prepare(const Options& options, const StringList& hashPaths,
                                       unsigned jobs, const ThreadStarter& startThread);

    // Reads the lists that `options` names (unless Prepare has) and checks them; a rebuild
    // first writes each item it can make whole into New ROMs/LIST/ (emptied of the last run's
    // zips and item CHDs, for every list of the hash folders), then checks them there; a Stop (or
    // the window closing) meanwhile, seen in `runState`, ends it Stopped. What cannot be read joins
    // `warnings`. A rebuild's failure (a file of the program's own) ends it Failed, `failure`
    // saying why.
    End Run(Window& window, const Options& options, const SoftwarePassInput& input,
            const RunState& runState, ReadWarnings& warnings, std::string& failure);

    // Saves "Missing Software.txt" and, with options.saveFixdat, a fixdat for each list that
    // lacks something, each replaced whole. Nothing when no list was checked.
    Result<void> Save(const std::string& appDir, const Options& options) const;

    bool Checked() const { return checked_; }
    const std::vector<SoftwareListCheck>& Checks() const { return checks_; }
    // The summary's figures: over every list, and for each.
    std::string ItemsFigure() const;
    std::vector<std::pair<std::string, std::string>> ListFigures() const;
    // Forgets what the last run found.
    void Clear();
    // The zips a rebuild wrote, and those it found already right in the target folder.
    std::size_t ZipsWritten() const { return zipsWritten_; }
    std::size_t AlreadyRight() const { return alreadyRight_; }

  private:
    void ReadLists(const Options& options, const StringList& hashPaths, unsigned jobs,
                   const ThreadStarter& startThread, ReadWarnings& warnings);
    End Rebuild(Window& window, const SoftwarePassInput& input, const RunState& runState,
                ReadWarnings& warnings, std::string& failure);

    bool prepared_ = false;
    std::size_t zipsWritten_ = 0;
    std::size_t alreadyRight_ = 0;
    SoftwareKept kept_;  // what a rebuild of only what changed left in the target folder
    bool checked_ = false;
    SoftwareLists lists_;
    std::vector<SoftwareListCheck> checks_;
};

}  // namespace sw
