#pragma once

#include <memory>
#include <string>

#include "base/threads.h"
#include "base/window.h"
#include "sources/read_warnings.h"
#include "sources/source_index.h"

namespace sw {

// What building the index of the source folders came to.
struct IndexBuild {
    std::unique_ptr<SourceIndex> index;  // null when it failed or was stopped
    ReadWarnings warnings;               // the files and folders it could not read
    std::string failure;                 // why it failed; "" when it did not
    bool stopped = false;                // Stop was pressed, or the window closed, meanwhile
};

// Builds the index on a thread of its own (on this one when the system grants none) while the
// window handles input at least every few milliseconds; a Stop (or the window closing, which
// leaves `runState` Idle) meanwhile stops the build at its next file. Every thread of the build
// is started by `startThread`; `options.workers` says how many read the files.
IndexBuild BuildIndexResponsively(SourceIndexOptions options, Window& window,
                                  const RunState& runState, const ThreadStarter& startThread);

}  // namespace sw
