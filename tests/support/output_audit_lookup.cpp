/*
 * Imitates MAME's search through zips already read and CHD files on disk, and returns the first
 * candidate MAME would settle on, right or wrong. Both searches follow a path of set names given
 * by the caller, nearest set first. FindRom works on the zip records in memory through SearchZip,
 * while FindChd opens files through FindChdNamed. A hit proves only that something was found, so
 * the caller must still compare its size and checksums.
 */
#include "output_audit_lookup.h"

#include <filesystem>

namespace sw::support {

namespace {

enum class Names { Exact, Partial, Any };

// A lower-case entry name is the ROM's (`name`, lower case): the whole of it, its last part
// after a "/", or any name.
bool NameFits(const std::string& stored, const std::string& name, Names how) {
    switch (how) {
        case Names::Exact:
            return stored == name;
        case Names::Partial:
            // The size test comes first so that the index cannot wrap below zero. With
            // "clone/a.rom" and "a.rom" the index is 11 - 5 - 1 = 5, the slash; "xa.rom" has an x
            // there and does not fit.
            return stored.size() > name.size() && stored.ends_with(name) &&
                   stored[stored.size() - name.size() - 1] == '/';
        case Names::Any:
            return true;
    }
    return false;
}

// The first entry in directory order (folder entries aside) whose name fits and, when `crc` is
// given, whose directory CRC-32 is that.
const ZipEntryRead* FirstEntry(const ZipRead& zip, const std::string& name, Names how,
                               std::optional<std::uint32_t> crc) {
    // Only the stored name is lowered here, so `name` must arrive in lower case. The CRC compared
    // is the directory's, not that of the extracted bytes.
    for (const ZipEntryRead& entry : zip.entries)
        if (!entry.stored.ends_with("/") && (!crc || entry.dirCrc == *crc) &&
            NameFits(LowerCase(entry.stored), name, how))
            return &entry;
    return nullptr;
}

const ZipEntryRead* SearchZip(const ZipRead& zip, const DatRom& rom) {
    const std::string name = LowerCase(rom.name);
    // A CRC match under any name beats a name match with other bytes: for a.bin with CRC 11, a zip
    // holding a.bin with CRC 22 and b.bin with CRC 11 yields b.bin. A CRC of 0 stands for unknown
    // and skips this pass.
    if (rom.crc != 0)
        for (Names how : {Names::Exact, Names::Partial, Names::Any})
            if (const ZipEntryRead* found = FirstEntry(zip, name, how, rom.crc))
                return found;
    // Any is left out here, since without a CRC it would accept whatever file comes first.
    for (Names how : {Names::Exact, Names::Partial})
        if (const ZipEntryRead* found = FirstEntry(zip, name, how, std::nullopt))
            return found;
    return nullptr;
}

}  // namespace

bool UsableName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set of refused characters; without it the string
    // would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

MameLookup::MameLookup(std::vector<std::string> folders, const std::map<std::string, ZipRead>& zips)
    : folders_(std::move(folders)), zips_(zips) {
    for (std::string& folder : folders_)
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
}

std::optional<MameLookup::RomHit> MameLookup::FindRom(const std::vector<std::string>& path,
                                                      const DatRom& rom) const {
    // The first zip with a hit ends the search, even if only the name matched, so a wrong ROM in a
    // clone's zip hides a right one in its parent's.
    for (const std::string& set : path) {
        const auto zip = zips_.find(set);
        if (zip == zips_.end())
            continue;
        if (const ZipEntryRead* entry = SearchZip(zip->second, rom))
            return RomHit{set + ".zip", entry};
    }
    return std::nullopt;
}

std::optional<MameLookup::ChdHit> MameLookup::FindChdNamed(const std::vector<std::string>& path,
                                                           const std::string& name) const {
    for (const std::string& set : path) {
        if (!UsableName(set))
            continue;
        // All folders are tried for one set before the next set on the path, so a clone's disk in
        // a later folder wins over its parent's in the first.
        for (const std::string& folder : folders_) {
            const std::string file = set + "/" + name + ".chd";
            // With the error code overload, a path that cannot be examined counts as not found
            // instead of throwing.
            std::error_code error;
            if (!std::filesystem::is_regular_file(folder + file, error))
                continue;
            const ChdRead chd = ReadChd(folder + file);
            if (!chd.isChd)
                return std::nullopt;  // the name's first file is no CHD
            // Hits in the first folder are given relative to it, others with their folder, so a
            // report shows where the file lies.
            return ChdHit{folder == folders_.front() ? file : folder + file, chd.sha1};
        }
    }
    return std::nullopt;
}

std::optional<MameLookup::ChdHit> MameLookup::FindChd(const std::vector<std::string>& path,
                                                      const std::vector<std::string>& names) const {
    // Names form the outer loop: the first name is sought along the whole path before the second
    // is tried at all.
    for (const std::string& name : names) {
        if (!UsableName(name + ".chd"))
            continue;
        // When the name's first file is no CHD, MAME goes on with the next name.
        if (std::optional<ChdHit> hit = FindChdNamed(path, name))
            return hit;
    }
    return std::nullopt;
}

}  // namespace sw::support
