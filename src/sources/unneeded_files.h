#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/set_lists.h"

namespace sw {

// What no set of the game database uses in the source folders.
struct UnneededFile {
    enum class Kind {
        Zip,        // a zip named like no set
        Folder,     // a folder named like no set that holds no sets of other lists
        OtherSets,  // a folder named like no set that holds zips, CHDs or folders: named only
        Entry,      // an entry of a set's zip that no ROM of the set (or its family) matches
        LooseFile,  // a file that is no zip, at the top of a source folder or in a set folder
    };
    Kind kind = Kind::LooseFile;
    std::string path;   // the file or folder (a folder ends in "/"); for an entry, its zip
    std::string entry;  // the entry's name (Entry only)
    std::uint64_t size = 0;
    std::size_t folder = 0;  // the source folder it is in, by its place in the list

    // Whether a clean-up may move it: a whole file or folder, never a folder of other sets and
    // never an entry (a rebuild writes a set's zip without it).
    bool Movable() const { return kind != Kind::OtherSets && kind != Kind::Entry; }
};

// Looks at the top of each source folder (and into each set folder there): a zip or folder is
// taken for a set when it has a set's name in any letter case. Hidden names, links, .7z archives
// (MAME reads them) and the `skip` folders (the program's own) are passed over, and with them
// the files directly in `programFolder` when it is a source folder (the program's own files).
// In order: each folder's names sorted byte by byte.
std::vector<UnneededFile> FindUnneededFiles(const Database& db, const StringList& sourceFolders,
                                            const StringList& skip,
                                            const std::string& programFolder);

// "Unneeded Files.txt": each file with its size and why, then the total.
StringList UnneededFilesReport(const std::vector<UnneededFile>& files);

}  // namespace sw
