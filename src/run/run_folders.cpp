// The folders of a run: checked at Start, New ROMs emptied while the first blocks are checked,
// the scratch space made at Start and removed at the end by one rule.

#include "run/run_folders.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/durable_file.h"
#include "base/file_system.h"
#include "folders/own_folder.h"
#include "run/run_report.h"
#include "sets/sample_zips.h"

namespace sw {

// A scan passes at once. A rebuild tests its folders one after another and returns the first
// failure, so the folders after it are not looked at.
Result<void> RunFolders::CheckSafe(const StringList& sourceFolders) const {
    if (!rebuild_) {
        return {};
    }
    StringList sources = sourceFolders;
    // The sample folders count as sources too, so an output or scratch folder that holds one of
    // them is refused like one that holds ROMs.
    sources.insert(sources.end(), samplePaths_.begin(), samplePaths_.end());
    for (const std::string& folder : {NewRomsDir(), NewSamplesDir(), TempDir(), WorkDir()}) {
        if (folder == NewSamplesDir() && !samples_) {
            continue;
        }
        Result<void> safe = CheckHoldsNoSource(appDir_, folder, sources);
        if (safe) {
            safe = CheckOwnFolder(appDir_, folder);
        }
        if (!safe) {
            return safe;
        }
    }
    return {};
}

namespace {

// The longest file name the file system of `folder` takes; NAME_MAX where it does not say.
std::size_t FileNameLimitOf(const std::string& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both when it fails and when the file system sets no limit, so either case
    // falls back to NAME_MAX.
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

std::size_t RunFolders::FileNameLimit() const {
    std::size_t limit = NAME_MAX;
    for (const std::string& folder : {NewRomsDir(), TempDir()}) {
        // A folder not made yet cannot be asked, so the program's folder answers for it. The
        // smallest answer wins: with 255 for one folder and 143 for the other, the limit is 143.
        limit = std::min(limit, FileNameLimitOf(IsFolder(folder) ? folder : appDir_));
    }
    return limit;
}

bool RunFolders::NewRomsToEmpty() const {
    return rebuild_ && IsFolder(NewRomsDir());
}

bool RunFolders::NewSamplesToEmpty() const {
    return samples_ && IsFolder(NewSamplesDir());
}

namespace {

// The files in the folder at any depth (a link to a file counts, a link to a folder is not
// followed); those of sub-folders that cannot be read are not counted.
std::uint64_t FilesBelow(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::uint64_t files = 0;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // is_directory follows links, so a link to a folder adds 0, while an entry whose type
        // cannot be read adds 1. The error it may leave is overwritten by the increment before the
        // loop tests it, so only a failed step ends the count early, with the files counted so
        // far.
        files += it->is_directory(error) ? 0 : 1;
    }
    return files;
}

}  // namespace

std::string RunFolders::EmptyingWarning() const {
    std::vector<FolderToEmpty> folders;
    for (const auto& [folder, there] : {std::pair{NewRomsDir(), NewRomsToEmpty()},
                                        std::pair{NewSamplesDir(), NewSamplesToEmpty()}}) {
        if (there) {
            folders.push_back({folder, FilesBelow(folder)});
        }
    }
    return NewRomsWarningText(folders);
}

// Returns without the outcome, which FinishEmptying collects. Neither rebuild_ nor the folder's
// presence is tested here; NewRomsToEmpty answers both.
void RunFolders::StartEmptyingNewRoms(const ThreadStarter& startThread) {
    emptying_ = std::make_unique<BackgroundEmptying>(appDir_, NewRomsDir(), startThread);
}

Result<void> RunFolders::FinishEmptying() {
    if (!emptying_) {
        return {};
    }
    const Result<void> emptied = emptying_->Wait();
    // Once waited for, the job is dropped, so a later call returns success at once and a failure
    // is told only once.
    emptying_.reset();
    return emptied;
}

Result<void> RunFolders::MakeScratch() const {
    if (samples_) {
        if (Result<void> emptied = EmptyOutputFolder(appDir_, NewSamplesDir()); !emptied) {
            return emptied;
        }
    }
    return rebuild_ ? MakeFreshOwnFolder(appDir_, WorkDir()) : Result<void>{};
}

// Sets and verdicts are matched by index, so both lists must run in step. Verdicts of complete,
// incomplete, complete write two zips and return 2. The first zip that fails ends the loop, and
// those written before it are not removed here.
Result<std::size_t> RunFolders::WriteSampleSets(const SampleOutcome& outcome, int level) const {
    if (!samples_) {
        return std::size_t{0};
    }
    const SampleZipPlaces places{appDir_, WorkDir() + "samples/", NewSamplesDir(), level};
    std::size_t written = 0;
    for (std::size_t i = 0; i < outcome.sets.size(); ++i) {
        if (!outcome.verdicts[i].Complete()) {
            continue;
        }
        if (Result<void> zip = WriteSampleZip(outcome.sets[i], outcome.verdicts[i], places); !zip) {
            return zip.failure();
        }
        ++written;
    }
    // One sync after the last zip serves them all.
    if (written > 0) {
        if (Result<void> synced = SyncFolder(NewSamplesDir()); !synced) {
            return synced.failure();
        }
    }
    return written;
}

ScratchPlaces RunFolders::Places() const {
    return ScratchPlaces{appDir_, WorkDir(), NewRomsDir(), rebuild_};
}

void RunFolders::RemoveBlockFolder(const std::string& folder) const {
    if (rebuild_) {
        static_cast<void>(RemoveOwnFolder(appDir_, folder));
    }
}

Result<void> RunFolders::SyncNewRoms(std::size_t zipsCommitted) {
    // Waited for even when no zip was committed, so that a failed emptying still reaches the
    // caller.
    if (Result<void> emptied = FinishEmptying(); !emptied) {
        return emptied;
    }
    if (zipsCommitted == 0 || !IsFolder(NewRomsDir())) {
        return {};
    }
    return SyncFolder(NewRomsDir());
}

Result<void> RunFolders::RemoveScratch() const {
    if (!rebuild_) {
        return {};
    }
    Result<void> removed = RemoveOwnFolder(appDir_, WorkDir());
    // The outer folder goes only when empty, so anything else in it stays, and it is not tried
    // when removing the work folder failed.
    return removed ? RemoveOwnFolderIfEmpty(appDir_, TempDir()) : removed;
}

}  // namespace sw
