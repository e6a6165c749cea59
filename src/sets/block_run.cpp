// One block from its zips to its report lines and output zips.

#include "sets/block_run.h"

#include "folders/io_error.h"
#include "sets/full_check.h"
#include "sets/incomplete_check.h"
#include "sets/quick_check.h"
#include "sets/scratch_files.h"

namespace sw {

BlockOutcome CheckAndRebuildBlock(CheckEnv& env, const Block& block,
                                  const std::string& setTempDir) {
    BlockOutcome outcome;
    const RunSettings& settings = env.settings;
    // Long extractions and compressions let the window handle input, as status texts do.
    env.zip.SetProgress([&env] { env.reporter.Events(); });
    try {
        const RomList found = settings.outputMode == OutputMode::ScanOnly && settings.quickScan
                                  ? QuickCheckSet(env, block)
                                  : UnzipAndCheckSet(env, block, setTempDir);
        if (found.empty()) {
            RecordMissingBlock(env, block, outcome.missing);
        } else {
            CheckForIncompleteSets(env, block, found, outcome.missing);
            if (settings.outputMode != OutputMode::ScanOnly) {
                const std::string head(TrimBlanks(block.front().name));
                outcome.zips =
                    WriteOutputSet(env, block, setTempDir, found, head, settings.compressionLevel);
            }
        }
    } catch (const IoError& failure) {
        outcome.error = failure.what();
    }
    env.zip.SetProgress(nullptr);
    env.zip.Close();
    RemoveTreeQuietly(setTempDir);
    return outcome;
}

}  // namespace sw
