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

// Where the CHD of `disk` may lie, in the order looked at: the set's own folder in each source
// folder, then the parent's for a disk shared with it. Names unfit for a path give no place.
std::vector<std::string> PlacesOf(const CheckEnv& env, const std::string& set,
                                  const std::string& parent, const DiskLine& disk) {
    std::vector<std::string> places;
    if (IsSafeName(set) && IsSafeName(disk.name)) {
        for (const std::string& folder : env.romPaths) {
            places.push_back(folder + set + "/" + disk.name + ".chd");
        }
    }
    if (!parent.empty() && !disk.merge.empty() && IsSafeName(parent) && IsSafeName(disk.merge)) {
        for (const std::string& folder : env.romPaths) {
            places.push_back(folder + parent + "/" + disk.merge + ".chd");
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
            lacking.sets.push_back(MissingSet{line, {}});
        }
    }
    return lacking;
}

FoundChds FindBlockChds(CheckEnv& env, const Block& block) {
    FoundChds found;
    const std::string head = block.empty() ? "" : std::string(TrimBlanks(block.front().name));
    for (const SetLine& line : block) {
        const std::string set(TrimBlanks(line.name));
        const std::string parent = &line == &block.front() ? "" : head;
        for (const DiskLine& disk : DisksToCheck(env, line)) {
            ThrowIfCancelled(env);
            if (!Sha1FromHex(disk.sha1)) {
                env.warnings.AddLine("set \"" + set + "\": the listing gives the disk \"" +
                                     disk.name + ".chd\" no SHA-1, so its CHD cannot be " +
                                     "verified and the set is not complete");
                continue;
            }
            for (const std::string& path : PlacesOf(env, set, parent, disk)) {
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
