// The CHDs of a block found in the source folders and judged by their headers' SHA-1.

#include "sets/chd_check.h"

#include <algorithm>
#include <cctype>

#include "base/regular_file.h"
#include "zip/chd_header.h"

namespace sw {

namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The name that the set's romof line gives (its parent, or its BIOS), "" when none.
std::string RomofOf(const ListInfo& listInfo, std::size_t nameIndex) {
    for (std::size_t i = nameIndex; i < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind == LineKind::BlockEnd) {
            break;
        }
        if (kind == LineKind::Romof && listInfo[i].size() > 7) {
            return std::string(TrimBlanks(listInfo[i].substr(7)));
        }
    }
    return "";
}

// The sets whose folders hold a disk the set shares (merge), nearest first, as MAME looks for
// it: the parent the set's romof names, then the BIOS that the parent's romof names.
std::vector<std::string> SharingSets(const CheckEnv& env, const SetLine& line,
                                     const SetLine& head) {
    std::vector<std::string> sets;
    const std::string romof = RomofOf(env.listInfo, line.index);
    if (!romof.empty()) {
        sets.push_back(romof);
    }
    if (line.index != head.index) {
        const std::string above = RomofOf(env.listInfo, head.index);
        if (!above.empty() && std::find(sets.begin(), sets.end(), above) == sets.end()) {
            sets.push_back(above);
        }
    }
    return sets;
}

// Where the CHD of `disk` may lie, in the order looked at: the set's own folder in each source
// folder, then, for a disk it shares, the folders of the sets it shares with. Names unfit for
// a path give no place.
std::vector<std::string> PlacesOf(const CheckEnv& env, const std::string& set,
                                  const std::vector<std::string>& sharing, const DiskLine& disk) {
    std::vector<std::string> places;
    if (IsSafeName(set) && IsSafeName(disk.name)) {
        for (const std::string& folder : env.romPaths) {
            places.push_back(folder + set + "/" + disk.name + ".chd");
        }
    }
    if (disk.merge.empty() || !IsSafeName(disk.merge)) {
        return places;
    }
    for (const std::string& other : sharing) {
        if (IsSafeName(other)) {
            for (const std::string& folder : env.romPaths) {
                places.push_back(folder + other + "/" + disk.merge + ".chd");
            }
        }
    }
    return places;
}

// True when the file at `path` is the CHD of the disk; a file that is there but is no CHD, or
// another one, is named in the read warnings.
bool IsChdOf(CheckEnv& env, const std::string& path, const std::string& set, const DiskLine& disk) {
    Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file) {
        if (!IsNothingThere(file.failure())) {
            env.warnings.Add(path,
                             "the CHD of set \"" + set + "\" cannot be opened: " + file.error());
        }
        return false;
    }
    const Result<ChdHeader> header = ReadChdHeader((*file).fd.get());
    if (!header) {
        env.warnings.Add(path, "not a CHD of set \"" + set + "\": " + header.error());
        return false;
    }
    if ((*header).Sha1Hex() != Lowered(disk.sha1)) {
        env.warnings.Add(path, "the CHD of set \"" + set + "\" holds another disk: its header's " +
                                   "SHA-1 is " + (*header).Sha1Hex() + ", the listing's " +
                                   Lowered(disk.sha1));
        return false;
    }
    return true;
}

}  // namespace

DiskList DisksToCheck(const CheckEnv& env, const SetLine& line) {
    if (!env.settings.checkChds) {
        return {};
    }
    return NeededDisks(env.listInfo, line.index);
}

bool HoldsChd(const FoundChds& found, std::size_t setIndex, const DiskLine& disk) {
    return std::any_of(found.begin(), found.end(), [&](const FoundChd& chd) {
        return chd.setIndex == setIndex && chd.disk.name == disk.name;
    });
}

MissingRecord SetsLackingChds(const CheckEnv& env, const Block& block, const FoundChds& found) {
    MissingRecord lacking;
    for (const SetLine& line : block) {
        const DiskList disks = DisksToCheck(env, line);
        if (std::any_of(disks.begin(), disks.end(),
                        [&](const DiskLine& disk) { return !HoldsChd(found, line.index, disk); })) {
            lacking.sets.push_back(MissingSet{line, {}, false, {}, {}});
        }
    }
    return lacking;
}

FoundChds FindBlockChds(CheckEnv& env, const Block& block) {
    FoundChds found;
    for (const SetLine& line : block) {
        const std::string set(TrimBlanks(line.name));
        const std::vector<std::string> sharing = SharingSets(env, line, block.front());
        for (const DiskLine& disk : DisksToCheck(env, line)) {
            ThrowIfCancelled(env);
            if (!Sha1FromHex(disk.sha1)) {
                env.warnings.AddLine("set \"" + set + "\": the listing gives the disk \"" +
                                     disk.name + ".chd\" no SHA-1, so its CHD cannot be " +
                                     "verified and the set is not complete");
                continue;
            }
            for (const std::string& path : PlacesOf(env, set, sharing, disk)) {
                if (IsChdOf(env, path, set, disk)) {
                    found.push_back(FoundChd{line.index, disk, path});
                    break;
                }
            }
        }
    }
    return found;
}

}  // namespace sw
