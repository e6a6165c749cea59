#include "database/set_lists.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "database/text.h"

namespace sw {

namespace {

constexpr std::size_t kNameWidth = 8;

// `count` characters of `line` from the 0-based position `from`, cut at the line's end.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t count) {
    return from < line.size() ? line.substr(from, count) : std::string_view();
}

// The text of `line` from the 0-based position `from` to its end.
std::string_view From(std::string_view line, std::size_t from) {
    return from < line.size() ? line.substr(from) : std::string_view();
}

// The one form of a name that two names share exactly when their padded texts are equal:
// a name that fits the field loses the trailing spaces that padding would add anyway.
std::string_view PaddedKey(std::string_view name) {
    if (name.size() > kNameWidth) {
        return name;
    }
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

// Compares the decimal texts of two numbers, as the index field of two lines compares.
int CompareDecimal(std::size_t a, std::size_t b) {
    char textA[24];
    char textB[24];
    const auto endA = std::to_chars(textA, textA + sizeof textA, a).ptr;
    const auto endB = std::to_chars(textB, textB + sizeof textB, b).ptr;
    return CompareNoCase(std::string_view(textA, static_cast<std::size_t>(endA - textA)),
                         std::string_view(textB, static_cast<std::size_t>(endB - textB)));
}

// A line of the set index: the parent (the grouping key), the set and its name line's index.
struct IndexEntry {
    std::string_view parent;
    std::string_view name;
    std::size_t index;
};

// What the scan of ListInfo yields: the set index in ListInfo order and the NeoGeo sets.
struct ScanResult {
    std::vector<IndexEntry> setIndex;
    SetList neoGeoSets;
};

// The parent named by the block's first romof line, if any. `line` is the first line after
// the name line; on return it is the block's closing ")" (or the end of ListInfo).
bool FindRomof(const ListInfo& listInfo, std::size_t& line, std::string_view& parent) {
    bool found = false;
    for (; line < listInfo.size() && listInfo[line] != ")"; ++line) {
        if (!found && Columns(listInfo[line], 1, 5) == "romof") {
            parent = From(listInfo[line], 7);
            found = true;
        }
    }
    return found;
}

ScanResult ScanGames(const ListInfo& listInfo) {
    ScanResult result;
    for (std::size_t i = 0; i + 1 < listInfo.size(); ++i) {
        if (listInfo[i] != "game (") {
            continue;
        }
        const std::size_t nameIndex = i + 1;
        const std::string_view name = From(listInfo[nameIndex], 6);
        // A block whose name line is already its ")" holds nothing more; it must not swallow
        // the block that follows it.
        std::size_t line = listInfo[nameIndex] == ")" ? nameIndex : nameIndex + 1;
        std::string_view parent;
        const bool hasRomof = FindRomof(listInfo, line, parent);
        if (hasRomof && parent == "neogeo") {
            result.neoGeoSets.push_back({true, std::string(name), nameIndex});
        } else {
            result.setIndex.push_back({hasRomof ? parent : name, name, nameIndex});
        }
        i = line;  // the walk goes on after the block's ")"
    }
    return result;
}

bool NeoGeoLineBefore(const SetLine& a, const SetLine& b) {
    const int byName = CompareSetNames(a.name, b.name);
    return byName != 0 ? byName < 0 : CompareDecimal(a.index, b.index) < 0;
}

bool IndexLineBefore(const IndexEntry& a, const IndexEntry& b) {
    if (const int byParent = CompareSetNames(a.parent, b.parent); byParent != 0) {
        return byParent < 0;
    }
    if (const int byName = CompareSetNames(a.name, b.name); byName != 0) {
        return byName < 0;
    }
    return CompareDecimal(a.index, b.index) < 0;
}

// The set index lines of each parent, in the set index's current (ListInfo) order. Lines are
// taken only from the front of their parent's queue, so the front is always the first line
// still in the set index.
class ParentQueues {
  public:
    explicit ParentQueues(const std::vector<IndexEntry>& setIndex) {
        for (std::size_t i = 0; i < setIndex.size(); ++i) {
            queues_[PaddedKey(setIndex[i].parent)].lines.push_back(i);
        }
    }
    // Takes the first line whose parent is `name`; false when there is none.
    bool Take(std::string_view name, std::size_t& line) {
        const auto found = queues_.find(PaddedKey(name));
        if (found == queues_.end() || found->second.next == found->second.lines.size()) {
            return false;
        }
        line = found->second.lines[found->second.next++];
        return true;
    }

  private:
    struct Queue {
        std::vector<std::size_t> lines;
        std::size_t next = 0;
    };
    std::unordered_map<std::string_view, Queue> queues_;
};

// Behind each NeoGeo set comes the first set (in ListInfo order) whose parent it is, behind
// that one the first set whose parent is that set, and so on. The sets attached leave the set
// index; the other clones of a NeoGeo set stay there and end up among the Classic sets.
SetList AttachNeoGeoClones(SetList heads, std::vector<IndexEntry>& setIndex) {
    std::stable_sort(heads.begin(), heads.end(), NeoGeoLineBefore);
    ParentQueues queues(setIndex);
    std::vector<bool> attached(setIndex.size(), false);
    SetList result;
    result.reserve(heads.size());
    for (SetLine& head : heads) {
        result.push_back(std::move(head));
        std::string_view key = result.back().name;
        std::size_t line = 0;
        while (queues.Take(key, line)) {
            attached[line] = true;
            result.push_back({false, std::string(setIndex[line].name), setIndex[line].index});
            key = setIndex[line].name;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < setIndex.size(); ++i) {
        if (!attached[i]) {
            setIndex[kept++] = setIndex[i];
        }
    }
    setIndex.resize(kept);
    return result;
}

// Sorts the set index and makes one block per parent: the sets that name it, in sort order,
// with the parent's own line (if the parent is among them) moved to the head.
SetList GroupClassicSets(std::vector<IndexEntry>& setIndex) {
    std::stable_sort(setIndex.begin(), setIndex.end(), IndexLineBefore);
    std::unordered_map<std::string_view, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < setIndex.size(); ++i) {
        const auto [found, added] =
            groupOf.try_emplace(PaddedKey(setIndex[i].parent), groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[found->second].push_back(i);
    }
    SetList result;
    result.reserve(setIndex.size());
    for (std::vector<std::size_t>& group : groups) {
        const auto own = std::find_if(group.begin(), group.end(), [&](std::size_t line) {
            return SameSetName(setIndex[line].name, setIndex[line].parent);
        });
        if (own != group.end()) {
            std::rotate(group.begin(), own, own + 1);
        }
        for (std::size_t line : group) {
            result.push_back(
                {line == group.front(), std::string(setIndex[line].name), setIndex[line].index});
        }
    }
    return result;
}

}  // namespace

std::string SetLine::Render() const {
    std::string text = head ? "*" : " ";
    text += PadString(name, kNameWidth);
    text += ' ';
    text += std::to_string(index);
    return text;
}

int CompareSetNames(std::string_view a, std::string_view b) {
    // The names as their fields hold them: padded with spaces to the width, never cut.
    const std::size_t paddedA = std::max(a.size(), kNameWidth);
    const std::size_t paddedB = std::max(b.size(), kNameWidth);
    const std::size_t common = std::min(paddedA, paddedB);
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? LowerAscii(a[i]) : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? LowerAscii(b[i]) : ' ');
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return paddedA == paddedB ? 0 : (paddedA < paddedB ? -1 : 1);
}

bool SameSetName(std::string_view a, std::string_view b) {
    return PaddedKey(a) == PaddedKey(b);
}

void BuildSetLists(const ListInfo& listInfo, SetList& classicSets, SetList& neoGeoSets) {
    ScanResult scan = ScanGames(listInfo);
    neoGeoSets = AttachNeoGeoClones(std::move(scan.neoGeoSets), scan.setIndex);
    classicSets = GroupClassicSets(scan.setIndex);
}

InitializeResult InitializeLists(Database& db, const std::string& resPath, Window& window,
                                 std::string* error) {
    if (!db.listInfo.empty()) {
        return InitializeResult::Ready;  // the lists of the last build stand
    }
    db.classicSets.clear();
    db.neoGeoSets.clear();
    db.resFileSize = NewLoadListInfo(resPath, db.listInfo, window, error);
    if (db.listInfo.empty()) {
        window.SetStatus("");
        window.ShowMessage("Error", "No games were found in the resource file.", MessageIcon::Error,
                           MessageButtons::Ok);
        return InitializeResult::NoGames;
    }
    BuildSetLists(db.listInfo, db.classicSets, db.neoGeoSets);
    return InitializeResult::Ready;
}

Block TakeBlock(SetList& workList, std::size_t& head) {
    Block block;
    if (head >= workList.size()) {
        workList.clear();
        head = 0;
        return block;
    }
    workList[head].head = false;
    block.push_back(std::move(workList[head++]));
    while (head < workList.size() && !workList[head].head) {
        block.push_back(std::move(workList[head++]));
    }
    if (head == workList.size()) {
        workList.clear();
        head = 0;
    }
    return block;
}

}  // namespace sw
