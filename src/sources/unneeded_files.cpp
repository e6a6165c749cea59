// What no set uses in the source folders: the report of --unneeded, and what --clean moves.

#include "sources/unneeded_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "database/disks.h"
#include "database/rom_lists.h"
#include "zip/central_directory.h"

namespace sw {

namespace {

// `tail` must be in lower case, since only the name is lowered. A name that is nothing but the
// tail, such as ".zip", does not match.
bool EndsWithCi(const std::string& name, const std::string& tail) {
    return name.size() > tail.size() && LowerAscii(name.substr(name.size() - tail.size())) == tail;
}

// Given a null buffer, realpath allocates the result, so it is copied and freed here. A path that
// cannot be resolved comes back as it was given, and comparisons then rest on its text. A resolved
// path loses its trailing slash, so "roms/" and "roms" compare equal.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string text = real;
    std::free(real);
    return text;
}

// Sorted, so that the report does not depend on the order readdir gives. Names that begin with a
// dot are left out: "." and "..", but hidden files too. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a set's zip may hold (CRC-32 and size), and the names (in lower case) of its ROMs
// of which no good dump is known: any bytes under such a name are that ROM.
struct Bytes {
    std::set<std::pair<std::uint32_t, std::uint64_t>> dumped;
    std::set<std::string> undumped;

    bool Hold(const ZipDirEntry& entry) const {
        // An entry may be stored under a folder in the zip, so only the part after the last slash
        // is looked up: "sub/A.BIN" is sought as "a.bin". The match on CRC-32 and size ignores the
        // name, so a renamed ROM still counts as used.
        const std::size_t slash = entry.FileName.find_last_of('/');
        return dumped.count({entry.CRC32, entry.UncompressedSize}) ||
               undumped.count(LowerAscii(
                   slash == std::string::npos ? entry.FileName : entry.FileName.substr(slash + 1)));
    }
};

// What each set's zip and folder may hold: the ROMs and disks of its family (a Merged zip holds
// its clones'), of the sets it takes ROMs from and of the devices they use.
class Needs {
  public:
    // Only the games lists are cut into families; a set found in none of them counts as a family
    // of its own in FamilyOf.
    explicit Needs(const Database& db) : db_(db) {
        for (const Group group : kGroups) {
            AddBlocks(db.groups[group].games);
        }
    }

    // The set that `name` names in any letter case; "" when none does.
    std::string SetNamed(const std::string& name) {
        // The lower-case index is built at the first question and kept. emplace keeps the name
        // that came first when two differ only in letter case, so the order of the groups and
        // lists decides.
        if (byLower_.empty()) {
            for (const Group group : kGroups) {
                for (const SetList* list : {&db_.groups[group].games, &db_.groups[group].biosSets,
                                            &db_.groups[group].deviceSets}) {
                    for (const SetLine& line : *list) {
                        byLower_.emplace(LowerAscii(line.name), line.name);
                    }
                }
            }
        }
        const auto found = byLower_.find(LowerAscii(name));
        if (found != byLower_.end()) {
            return found->second;
        }
        // The directory is the last resort, for a name that the lists lack; the name is then
        // returned as it was given.
        return db_.directory.Find(name) != nullptr ? name : "";
    }

    // The union over the whole family: bytes that only a clone needs also count as needed in its
    // parent's zip, and the other way round.
    Bytes BytesOf(const std::string& set) const {
        Bytes bytes;
        for (const std::size_t index : FamilyOf(set)) {
            AddRoms(index, bytes);
            // UsedBy gives device numbers, which NameIndex turns into the set index that AddRoms
            // takes.
            for (const std::size_t device : db_.devices.UsedBy(index)) {
                AddRoms(db_.devices.NameIndex(device), bytes);
            }
        }
        return bytes;
    }

    // The names (in lower case) a set folder may hold: the CHDs of the family's disks, and its
    // ROMs as loose files.
    std::set<std::string> FilesOf(const std::string& set) const {
        // Names decide here, not bytes: a file in a set's folder is judged without being opened. A
        // disk "Abc" gives "abc.chd".
        std::set<std::string> names;
        for (const std::size_t index : FamilyOf(set)) {
            for (const DiskLine& disk : GetDiskList(db_.listInfo, index)) {
                names.insert(LowerAscii(disk.name) + ".chd");
            }
            for (const ListedRom& rom : ListedRomsOf(db_.listInfo, index)) {
                names.insert(LowerAscii(rom.rom.name));
            }
        }
        return names;
    }

  private:
    // Cuts the list into runs that each start at a line with `head` set, and maps every member to
    // its whole run. For the lines A (head), B, C (head), both A and B get {A, B} and C gets {C}.
    void AddBlocks(const SetList& list) {
        std::vector<std::string> block;
        const auto close = [&] {
            for (const std::string& member : block) {
                families_[member] = block;
            }
            block.clear();
        };
        for (const SetLine& line : list) {
            if (line.head) {
                close();
            }
            block.push_back(line.name);
        }
        // The last run has no head after it to close it. Closing an empty block, as for an empty
        // list, adds nothing.
        close();
    }

    // Names that the directory does not know are dropped, so the result can be shorter than the
    // family, or empty.
    std::vector<std::size_t> FamilyOf(const std::string& set) const {
        const auto found = families_.find(set);
        const std::vector<std::string> names =
            found != families_.end() ? found->second : std::vector<std::string>{set};
        std::vector<std::size_t> indexes;
        for (const std::string& name : names) {
            if (const SetDirectory::Entry* entry = db_.directory.Find(name)) {
                indexes.push_back(entry->index);
            }
        }
        return indexes;
    }

    void AddRoms(std::size_t index, Bytes& bytes) const {
        for (const ListedRom& rom : ListedRomsOf(db_.listInfo, index)) {
            // Each listed ROM goes into just one of the two sets, so the CRC listed for an
            // undumped ROM is never used for matching.
            if (rom.NoDump()) {
                bytes.undumped.insert(LowerAscii(rom.rom.name));
            } else {
                bytes.dumped.insert({rom.rom.crc, rom.rom.size});
            }
        }
    }

    const Database& db_;
    std::unordered_map<std::string, std::vector<std::string>> families_;
    std::unordered_map<std::string, std::string> byLower_;
};

// The entries of the zip that hold none of `bytes`; none when it cannot be read (the run names
// such zips in its warnings).
std::vector<ZipDirEntry> UnusedEntries(const std::string& path, const Bytes& bytes) {
    std::vector<ZipDirEntry> unused;
    // O_NONBLOCK keeps the open from waiting should the path be a FIFO by now; fstat on the
    // descriptor then checks the file that was really opened, not the one that was listed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The open may have worked while a later test failed, so the descriptor has to be closed
        // on this way out too.
        if (fd >= 0)
            ::close(fd);
        return unused;
    }
    std::vector<ZipDirEntry> entries;
    std::vector<unsigned char> buffer;
    if (ReadCentralDirectory(fd, static_cast<std::uint64_t>(info.st_size), entries, buffer)) {
        for (const ZipDirEntry& entry : entries) {
            // A name that ends in "/" stands for a folder inside the zip, not for a ROM, so it is
            // never reported.
            if (!entry.FileName.ends_with("/") && !bytes.Hold(entry)) {
                unused.push_back(entry);
            }
        }
    }
    ::close(fd);
    return unused;
}

// The size of everything below a folder, and whether it holds what looks like sets of another
// list: zips, .7z archives, CHDs or folders.
std::pair<std::uint64_t, bool> FolderContent(const std::string& folder) {
    // `folder` must end in "/", as the names are appended to it directly; the recursive call below
    // keeps to this.
    std::uint64_t size = 0;
    bool sets = false;
    for (const std::string& name : SortedNames(folder)) {
        struct stat info {};
        // A link is neither counted nor entered, which keeps the search inside the folder and
        // stops a loop of links from making the recursion endless.
        if (::lstat((folder + name).c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A sub-folder is enough by itself to make the answer true, so only the size is taken
            // from the recursive call.
            sets = true;
            size += FolderContent(folder + name + "/").first;
        } else if (S_ISREG(info.st_mode)) {
            sets = sets || EndsWithCi(name, ".zip") || EndsWithCi(name, ".7z") ||
                   EndsWithCi(name, ".chd");
            size += static_cast<std::uint64_t>(info.st_size);
        }
    }
    return {size, sets};
}

// Looks through the top level of each source folder and sorts what it meets into kinds. The finds
// gather in one list over all calls of Search, so they stand in the order of the source folders
// and, within each, of the sorted names. Take moves that list out and so comes last.
class Finder {
  public:
    Finder(const Database& db, const StringList& skip, std::string programFolder)
        : needs_(db), programFolder_(RealPath(programFolder)) {
        for (const std::string& folder : skip) {
            // Kept resolved, because Search compares resolved paths: a folder given through a link
            // or by a relative path still matches.
            skip_.insert(RealPath(folder));
        }
    }

    // `source` must end in "/", since the names are appended to it as they are. `folder` is the
    // position of that source folder in the caller's list and goes into each find.
    void Search(const std::string& source, std::size_t folder) {
        // In the program's own folder loose files are not reported, while zips and folders there
        // are treated as anywhere else.
        const bool programs = RealPath(source) == programFolder_;
        for (const std::string& name : SortedNames(source)) {
            const std::string path = source + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) ||
                skip_.count(RealPath(path))) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                Folder(path + "/", name, folder);
            } else if (S_ISREG(info.st_mode) && EndsWithCi(name, ".zip")) {
                Zip(path, name, static_cast<std::uint64_t>(info.st_size), folder);
            } else if (S_ISREG(info.st_mode) && !EndsWithCi(name, ".7z") && !programs) {
                // Reached by a regular file that is neither a zip nor a .7z archive, a CHD
                // included. At this level its name is not looked up: a loose file can be needed
                // only inside the folder of its set.
                Add(UnneededFile::Kind::LooseFile, path, static_cast<std::uint64_t>(info.st_size),
                    folder);
            }
        }
    }

    std::vector<UnneededFile> Take() { return std::move(found_); }

  private:
    void Zip(const std::string& path, const std::string& name, std::uint64_t size,
             std::size_t folder) {
        // Search has checked that the name is longer than ".zip" and ends in it, so cutting four
        // characters leaves at least one: "Abc.ZIP" asks for "Abc".
        const std::string set = needs_.SetNamed(name.substr(0, name.size() - 4));
        if (set.empty()) {
            Add(UnneededFile::Kind::Zip, path, size, folder);
            return;
        }
        // The zip of a known set is reported entry by entry, each with its unpacked size. A zip
        // whose entries are all needed, or one that cannot be read, adds nothing.
        for (const ZipDirEntry& entry : UnusedEntries(path, needs_.BytesOf(set))) {
            found_.push_back(
                {UnneededFile::Kind::Entry, path, entry.FileName, entry.UncompressedSize, folder});
        }
    }

    void Folder(const std::string& path, const std::string& name, std::size_t folder) {
        const std::string set = needs_.SetNamed(name);
        if (set.empty()) {
            // A folder that names no set becomes a single find with the size of all that was
            // counted below it. One holding just text files is a Folder; a single ".chd" in it
            // makes it OtherSets.
            const auto [size, sets] = FolderContent(path);
            Add(sets ? UnneededFile::Kind::OtherSets : UnneededFile::Kind::Folder, path, size,
                folder);
            return;
        }
        const std::set<std::string> needed = needs_.FilesOf(set);
        // Only regular files directly in the set's folder are tested; sub-folders and links there
        // are neither entered nor reported.
        for (const std::string& file : SortedNames(path)) {
            struct stat info {};
            if (::lstat((path + file).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                !needed.count(LowerAscii(file))) {
                Add(UnneededFile::Kind::LooseFile, path + file,
                    static_cast<std::uint64_t>(info.st_size), folder);
            }
        }
    }

    void Add(UnneededFile::Kind kind, const std::string& path, std::uint64_t size,
             std::size_t folder) {
        // The entry name stays empty here; finds of the kind Entry are the ones that fill it, and
        // Zip adds those itself.
        found_.push_back({kind, path, "", size, folder});
    }

    Needs needs_;
    std::string programFolder_;
    std::set<std::string> skip_;
    std::vector<UnneededFile> found_;
};

const char* Why(UnneededFile::Kind kind) {
    // With no default label, a compiler can warn when a new kind has no text here. The empty
    // string after the switch serves a value that matches no case.
    switch (kind) {
        case UnneededFile::Kind::Zip:
            return "a zip named like no set";
        case UnneededFile::Kind::Folder:
            return "a folder named like no set";
        case UnneededFile::Kind::OtherSets:
            return "a folder of sets of another list: left alone";
        case UnneededFile::Kind::Entry:
            return "no ROM of the set has its bytes";
        case UnneededFile::Kind::LooseFile:
            return "a loose file";
    }
    return "";
}

}  // namespace

std::vector<UnneededFile> FindUnneededFiles(const Database& db, const StringList& sourceFolders,
                                            const StringList& skip,
                                            const std::string& programFolder) {
    Finder finder(db, skip, programFolder);
    for (std::size_t i = 0; i < sourceFolders.size(); ++i) {
        finder.Search(sourceFolders[i], i);
    }
    return finder.Take();
}

StringList UnneededFilesReport(const std::vector<UnneededFile>& files) {
    StringList lines = {"Files of the source folders that no set of the game database uses",
                        "-----------------------------------------------------------------", ""};
    // Adds up unlike sizes: the unpacked size for an entry of a zip, the size of the files
    // themselves for the rest.
    std::uint64_t total = 0;
    for (const UnneededFile& file : files) {
        const std::string what =
            file.kind == UnneededFile::Kind::Entry ? file.path + " : " + file.entry : file.path;
        lines.push_back(what + "  " + WithThousands(file.size) + " bytes  (" + Why(file.kind) +
                        ")");
        total += file.size;
    }
    lines.push_back("");
    // The count is of finds, so a whole folder or one entry of a zip also counts as one file.
    lines.push_back("Total : " + WithThousands(files.size()) +
                    (files.size() == 1 ? " file, " : " files, ") + WithThousands(total) + " bytes");
    return lines;
}

}  // namespace sw
