// One block checked on a worker: into a scratch folder of its own, with the worker's own zip
// component and file finder.

#include "sets/block_job.h"

#include <utility>

#include "folders/own_folder.h"
#include "zip/zip_component.h"

namespace sw {

namespace {

// A worker's means: used by one thread at a time.
class Worker {
  public:
    Worker(const ScratchPlaces& places, std::shared_ptr<FileFinder::SharedListings> listings)
        : places_(places), finder_(std::move(listings)) {
        zip_.SetMemoryBudget(&memory_);
    }

    CheckedBlock Check(const BlockInput& in, const BlockRun& run) {
        CheckedBlock checked;
        checked.folder = places_.workDir + std::to_string(run.number) + "/";
        CheckEnv env = EnvFor(in, run, checked);
        try {
            checked.outcome = CheckAndRebuildBlock(env, in.block, checked.folder + "set");
        } catch (const std::exception& failure) {
            checked.outcome = BlockOutcome{};
            checked.outcome.error = failure.what();
        }
        zip_.Close();
        if (checked.outcome.cancelled) {
            // Nothing of it counts: its staged zips go with its folder.
            static_cast<void>(RemoveBlockFolder(places_, checked.folder));
            checked.warnings.clear();
        } else if (Result<void> removed = RemoveBlockFolder(places_, checked.folder + "unzip");
                   !removed && checked.outcome.error.empty()) {
            checked.outcome.error = removed.error();
        }
        return checked;
    }

  private:
    // What the block's check reads: its input, and the worker's own means.
    CheckEnv EnvFor(const BlockInput& in, const BlockRun& run, CheckedBlock& checked) {
        CheckEnv env{*in.listInfo,
                     *in.bios,
                     in.sourceFolders,
                     checked.folder + "unzip/",
                     checked.folder + "out/",
                     in.settings,
                     Reporter(run.log),
                     zip_,
                     finder_,
                     checked.warnings};
        env.cancel = &run.cancel;
        env.appDir = places_.appDir;
        env.devices = in.devices;
        env.directory = in.directory;
        env.committed = in.committed.get();
        env.rebuilt = in.rebuilt.get();
        env.takenFrom = &in.takenFrom;
        env.sourceIndex = in.sourceIndex;
        env.targetFolder = in.targetFolder;
        env.scanCache = in.scanCache;
        env.spareThreads = run.spareThreads;
        env.memory = &memory_;
        return env;
    }

    ScratchPlaces places_;
    // The room of the buffers that grow with the ROMs: the zip component's and those of the
    // ROMs a block gathers.
    MemoryBudget memory_{kWorkerMemory};
    ZipComponent zip_;
    FileFinder finder_;
};

}  // namespace

BlockJob MakeBlockJob(const ScratchPlaces& places,
                      std::shared_ptr<FileFinder::SharedListings> listings) {
    auto worker = std::make_shared<Worker>(places, std::move(listings));
    return [worker](const BlockInput& input, const BlockRun& run) {
        return worker->Check(input, run);
    };
}

Result<void> RemoveBlockFolder(const ScratchPlaces& places, const std::string& folder) {
    if (!places.used) {
        return {};  // none was made
    }
    return RemoveOwnFolderIfMade(
        places.appDir, folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder);
}

void TakeBackBlock(const ScratchPlaces& places, const CheckedBlock& block) {
    if (!block.folder.empty()) {
        static_cast<void>(RemoveBlockFolder(places, block.folder));
    }
}

}  // namespace sw
