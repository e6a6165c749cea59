// One block from its zips to its report lines and output zips.

#include "sets/block_run.h"

#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "sets/chd_check.h"
#include "sets/chd_placement.h"
#include "sets/full_check.h"
#include "sets/incomplete_check.h"
#include "sets/quick_check.h"
#include "sets/scratch_files.h"

namespace sw {

namespace {

// How many bytes of ROMs a block's rebuild holds in memory for its writer; the rest goes by way
// of scratch files. One worker checks one block at a time.
constexpr std::uint64_t kRomBytesInMemory = std::uint64_t{64} << 20;

}  // namespace

BlockOutcome CheckAndRebuildBlock(CheckEnv& env, const Block& block,
                                  const std::string& setTempDir) {
    BlockOutcome outcome;
    const RunSettings& settings = env.settings;
    // Long extractions and compressions let the window handle input, as status texts do.
    env.zip.SetProgress([&env] { env.reporter.Events(); });
    if (env.cancel != nullptr) {
        env.zip.SetCancel([&env] { return env.cancel->load(std::memory_order_relaxed); });
    }
    // A scan makes no scratch folder (a quick one reads zip directories alone, a full one reads
    // the entries in memory): only a rebuild has a set folder to remove.
    const bool quick = settings.outputMode == OutputMode::ScanOnly && settings.quickScan;
    // The ROMs a rebuild gathers for the writer, with where those gathered whole lie compressed
    // in their source zips, for the writer to copy.
    GatheredRoms gathered(kRomBytesInMemory);
    try {
        const RomList found =
            quick ? QuickCheckSet(env, block)
                  : UnzipAndCheckSet(env, block, setTempDir, &outcome.romsFromElsewhere, &gathered);
        const FoundChds chds = FindBlockChds(env, block);
        if (found.empty() && chds.empty()) {
            RecordMissingBlock(env, block, outcome.missing);
        } else {
            CheckForIncompleteSets(env, block, found, outcome.missing, chds);
            if (settings.outputMode != OutputMode::ScanOnly) {
                const std::string head(TrimBlanks(block.front().name));
                outcome.zips =
                    WriteOutputSet(env, block, setTempDir, found, head, settings.compressionLevel,
                                   SetsLackingChds(env, block, chds), &gathered);
                outcome.chds = StageChds(env, block, chds, outcome.missing);
            }
        }
    } catch (const IoError& failure) {
        outcome.error = failure.what();
    }
    env.zip.SetProgress(nullptr);
    env.zip.SetCancel(nullptr);
    env.zip.Close();
    if (settings.outputMode != OutputMode::ScanOnly) {
        if (Result<void> removed = RemoveOwnFolderIfMade(env.appDir, setTempDir);
            !removed && outcome.error.empty()) {
            outcome.error = removed.error();
        }
    }
    return outcome;
}

}  // namespace sw
