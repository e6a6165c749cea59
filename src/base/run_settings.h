#pragma once

namespace sw {

// The "Output" choice. The values are the program's own; the radio items come in another order
// (item 0 ScanOnly, 1 MergedSplit, 2 Merged, 3 Split, 4 FullSplit). FullSplit is Split with each
// zip holding everything its machine needs besides: its BIOS set's ROMs and its devices'.
enum class OutputMode { Merged = 0, Split = 1, MergedSplit = 2, ScanOnly = 3, FullSplit = 4 };

// The run settings that the checks and the writer read, as the run sets them.
struct RunSettings {
    OutputMode outputMode = OutputMode::ScanOnly;
    bool quickScan = true;
    bool scanMerged = true;
    bool badDumpsMustExist = false;
    // The checks record the ROMs that each missing set lacks: for the report's list of missing
    // ROMs, or for the fixdat.
    bool saveMissingList = false;
    bool neoGeoPass = false;  // the pass in hand is the NeoGeo pass
    bool bothGroups = false;  // the run has a Classic and a NeoGeo pass
    int compressionLevel = 5;
    bool torrentZip = false;  // zips written by the TorrentZip rules (level 9 by zlib)
    // A ROM gathered whole from a deflated entry keeps that entry's compressed data in its new
    // zip (a stored one too at level 0); TorrentZip recompresses whatever this says.
    bool keepDeflated = true;
    bool checkChds = true;  // a set's disks count: it is complete only with its CHDs
    // A rebuild places each CHD by a hard link to its source where it can (the two names are
    // then one file); otherwise by a copy, a reflink where the file system offers one.
    bool linkChds = true;
    // A rebuild writes only the zips (and places only the CHDs) that do not already stand in the
    // first source folder as it would write them.
    bool changedOnly = false;
    // The run checks the machines' samples in the sample folders too (and a rebuild writes
    // each complete sample set into New Samples/).
    bool checkSamples = false;
};

}  // namespace sw
