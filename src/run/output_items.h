#pragma once

namespace sw {

// The items of the window's "Output" choice in their order there, top to bottom; a run's
// Options::outputItem holds one of them.
enum OutputItem : int {
    kScanOnlyItem = 0,     // "NONE (scan only)": the report, no zips written
    kMergedSplitItem = 1,  // "Merged Split"
    kMergedItem = 2,       // "Merged"
    kSplitItem = 3,        // "Split"
    kFullSplitItem = 4,    // "Split with BIOS and devices"
};
inline constexpr int kOutputItemCount = 5;

}  // namespace sw
