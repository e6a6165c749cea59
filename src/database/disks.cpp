/*
 * Turns the disk lines of one set's block into DiskLine records. GetDiskList walks the block from
 * its name line to its end and hands each disk line to ParseDiskLine, which has DiskWords split it
 * into words and then takes them two by two as key and value. NeededDisks filters that same
 * result, and nothing is kept between calls.
 */
#include "database/disks.h"

#include <algorithm>

#include "database/xml_listing.h"

namespace sw {

namespace {

constexpr std::string_view kDiskStart = "\tdisk (";

// The words of a disk line after "disk (", quoted values read whole, up to its ")".
std::vector<std::string> DiskWords(std::string_view line) {
    std::vector<std::string> words;
    std::string_view rest = line.substr(kDiskStart.size());
    for (;;) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        std::string word;
        std::size_t length = 0;
        // The quote test tells the closing parenthesis from a quoted value that is itself ")".
        // Open quotes end the reading early, but the words before them are kept.
        if (!ReadListingValue(rest, word, length) || (word == ")" && rest.front() != '"')) {
            break;  // quotes left open, or the end of the line's block
        }
        words.push_back(std::move(word));
        rest.remove_prefix(length);
    }
    return words;
}

void LowerHex(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    });
}

DiskLine ParseDiskLine(std::string_view line) {
    DiskLine disk;
    disk.status = "good";
    const std::vector<std::string> words = DiskWords(line);
    // An unknown key is skipped together with its value, so the pairs stay in step, and an odd
    // last word is dropped. The words name, a b, flags, nodump give the name "a b" and the status
    // "nodump".
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        if (key == "name" && disk.name.empty()) {
            disk.name = value;
        } else if (key == "sha1" && disk.sha1.empty()) {
            disk.sha1 = value;
            LowerHex(disk.sha1);
        } else if (key == "merge" && disk.merge.empty()) {
            disk.merge = value;
        } else if (key == "status" ||
                   (key == "flags" && (value == "nodump" || value == "baddump"))) {
            // The last status on the line wins, whereas name, sha1 and merge keep their first
            // value that isn't empty.
            disk.status = value;
        } else if (key == "optional") {
            disk.optional = value == "yes";
        }
    }
    return disk;
}

}  // namespace

DiskList GetDiskList(const ListInfo& listInfo, std::size_t nameIndex) {
    DiskList disks;
    for (std::size_t i = nameIndex; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        if (listInfo.Kind(i) == LineKind::Disk) {
            DiskLine disk = ParseDiskLine(listInfo[i]);
            if (!disk.name.empty()) {
                disks.push_back(std::move(disk));
            }
        }
    }
    return disks;
}

DiskList NeededDisks(const ListInfo& listInfo, std::size_t nameIndex) {
    DiskList disks = GetDiskList(listInfo, nameIndex);
    std::erase_if(disks, [](const DiskLine& disk) { return !disk.IsNeeded(); });
    return disks;
}

}  // namespace sw
