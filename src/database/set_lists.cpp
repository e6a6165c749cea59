#include "database/set_lists.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/text.h"
#include "database/rom_lists.h"

namespace sw {

namespace {

constexpr std::size_t kNameWidth = 8;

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

// The first 8 characters of a name as the sorts see them (padded, A-Z as a-z), packed so that
// comparing two numbers compares those characters; only names that agree in them need the
// full comparison.
std::uint64_t SortHead(std::string_view name) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < kNameWidth; ++i) {
        const char c = i < name.size() ? name[i] : ' ';
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        head = (head << 8) | static_cast<unsigned char>(lower);
    }
    return head;
}

int CompareNames(std::uint64_t headA, std::string_view a, std::uint64_t headB, std::string_view b) {
    if (headA != headB) {
        return headA < headB ? -1 : 1;
    }
    return (a.size() <= kNameWidth && b.size() <= kNameWidth) ? 0 : CompareSetNames(a, b);
}

// A map from names to numbers for the few thousand names of a build: open addressing in one
// array, so that filling it costs no allocation per name.
class NameTable {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit NameTable(std::size_t names) {
        std::size_t capacity = 16;
        while (capacity < 2 * names) {
            capacity *= 2;
        }
        slots_.resize(capacity);
    }
    // The value stored for `name`, storing `value` first when there is none yet.
    std::size_t& FindOrAdd(std::string_view name, std::size_t value) {
        Slot& slot = SlotOf(name);
        if (slot.value == kNone) {
            slot.name = name;
            slot.value = value;
        }
        return slot.value;
    }
    // The value stored for `name`, or kNone.
    std::size_t* Find(std::string_view name) {
        Slot& slot = SlotOf(name);
        return slot.value == kNone ? nullptr : &slot.value;
    }

  private:
    struct Slot {
        std::string_view name;
        std::size_t value = kNone;
    };
    Slot& SlotOf(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : name) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
            if (slots_[i].value == kNone || slots_[i].name == name) {
                return slots_[i];
            }
        }
    }
    std::vector<Slot> slots_;
};

// A line of the set index: the parent (the grouping key), the set and its name line's index.
// The names are copied out of ListInfo while the scan passes them: the later steps then read
// a small compact list instead of lines scattered over the whole file.
struct IndexEntry {
    std::string parent;
    std::string name;
    std::size_t index;
    bool attached = false;  // taken into a NeoGeo block
};

// A game block as the scan found it: its name, the romof of its first romof line (if any)
// and the ListInfo index of its name line. The views refer into ListInfo.
struct ScannedGame {
    std::string_view name;
    std::string_view romof;
    bool hasRomof = false;
    std::size_t index = 0;
};

// A `resource (` block: a BIOS set.
struct ScannedBios {
    std::string_view name;
    std::size_t index = 0;
};

// What the scan of ListInfo yields: the set index in ListInfo order, the NeoGeo sets, and every
// game and BIOS set as found.
struct ScanResult {
    std::vector<IndexEntry> setIndex;
    SetList neoGeoSets;
    std::vector<ScannedGame> games;
    std::vector<ScannedBios> bios;
};

// The parent named by the block's first romof line, if any. `line` is the first line after
// the name line; on return it is the block's closing ")" (or the end of ListInfo).
bool FindRomof(const ListInfo& listInfo, std::size_t& line, std::string_view& parent) {
    bool found = false;
    for (; line < listInfo.size(); ++line) {
        const LineKind kind = listInfo.Kind(line);
        if (kind == LineKind::BlockEnd) {
            break;
        }
        if (!found && kind == LineKind::Romof) {
            parent = From(listInfo[line], 7);
            found = true;
        }
    }
    return found;
}

ScanResult ScanGames(const ListInfo& listInfo) {
    ScanResult result;
    for (std::size_t i = 0; i + 1 < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind != LineKind::GameStart && kind != LineKind::ResourceStart) {
            continue;
        }
        const std::size_t nameIndex = i + 1;
        const std::string_view name = From(listInfo[nameIndex], 6);
        // A block whose name line is already its ")" holds nothing more; it must not swallow
        // the block that follows it.
        std::size_t line =
            listInfo.Kind(nameIndex) == LineKind::BlockEnd ? nameIndex : nameIndex + 1;
        std::string_view parent;
        const bool hasRomof = FindRomof(listInfo, line, parent);
        if (kind == LineKind::GameStart) {
            result.games.push_back({name, parent, hasRomof, nameIndex});
        } else if (listInfo[nameIndex].starts_with("\tname ") && !name.empty()) {
            result.bios.push_back({name, nameIndex});
        }
        i = line;  // the walk goes on after the block's ")"
    }
    // A romof that names a BIOS set other than neogeo makes no parent: the set is its own.
    NameTable biosNames(result.bios.size());
    for (const ScannedBios& bios : result.bios) {
        biosNames.FindOrAdd(PaddedKey(bios.name), 0);
    }
    result.setIndex.reserve(result.games.size());
    for (const ScannedGame& game : result.games) {
        if (game.hasRomof && game.romof == "neogeo") {
            result.neoGeoSets.push_back({true, std::string(game.name), game.index});
            continue;
        }
        const bool ownParent = !game.hasRomof || biosNames.Find(PaddedKey(game.romof)) != nullptr;
        result.setIndex.push_back(
            {std::string(ownParent ? game.name : game.romof), std::string(game.name), game.index});
    }
    return result;
}

// A line to sort: the packed heads of its two name fields and its position in the list.
struct SortItem {
    std::uint64_t first;
    std::uint64_t second;
    std::size_t position;
};

// The order of the NeoGeo head lines: by name, then index (all begin with "*").
void SortNeoGeoSets(SetList& heads) {
    std::vector<SortItem> items;
    items.reserve(heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        items.push_back({SortHead(heads[i].name), 0, i});
    }
    // Equal lines keep their order (the position decides last), as a stable sort keeps them;
    // std::sort needs neither the buffer nor the moves of a merge sort.
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        const SetLine& lineA = heads[a.position];
        const SetLine& lineB = heads[b.position];
        if (const int c = CompareNames(a.first, lineA.name, b.first, lineB.name); c != 0) {
            return c < 0;
        }
        if (const int c = CompareDecimal(lineA.index, lineB.index); c != 0) {
            return c < 0;
        }
        return a.position < b.position;
    });
    SetList sorted;
    sorted.reserve(heads.size());
    for (const SortItem& item : items) {
        sorted.push_back(std::move(heads[item.position]));
    }
    heads = std::move(sorted);
}

// Orders the items by `first`, keeping the order of items with equal `first`: a radix sort,
// a byte at a time from the lowest; a byte that all items share takes no pass.
void SortByFirstHead(std::vector<SortItem>& items) {
    std::vector<SortItem> sorted(items.size());
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::size_t start[256] = {};
        for (const SortItem& item : items) {
            ++start[(item.first >> shift) & 0xFF];
        }
        if (std::find(std::begin(start), std::end(start), items.size()) != std::end(start)) {
            continue;
        }
        std::size_t total = 0;
        for (std::size_t& count : start) {
            total += std::exchange(count, total);
        }
        for (const SortItem& item : items) {
            sorted[start[(item.first >> shift) & 0xFF]++] = item;
        }
        items.swap(sorted);
    }
}

// The order of the set index lines: by parent, then set name, then index.
// Lines attached to a NeoGeo block are left out.
std::vector<std::size_t> SortedSetIndex(const std::vector<IndexEntry>& setIndex) {
    std::vector<SortItem> items;
    items.reserve(setIndex.size());
    for (std::size_t i = 0; i < setIndex.size(); ++i) {
        if (!setIndex[i].attached) {
            items.push_back({SortHead(setIndex[i].parent), SortHead(setIndex[i].name), i});
        }
    }
    // Lines with different parent heads are in the order of their heads: a radix sort puts
    // them so without a single comparison (a comparison sort of thousands of lines spends most
    // of its time on mispredicted branches). Only the lines that share a parent head, a parent
    // and its clones mostly, are then sorted by the full order; equal lines keep their order
    // (the position decides last), as a stable sort keeps them.
    SortByFirstHead(items);
    const auto byFullOrder = [&](const SortItem& a, const SortItem& b) {
        const IndexEntry& lineA = setIndex[a.position];
        const IndexEntry& lineB = setIndex[b.position];
        if (const int c = CompareNames(a.first, lineA.parent, b.first, lineB.parent); c != 0) {
            return c < 0;
        }
        if (const int c = CompareNames(a.second, lineA.name, b.second, lineB.name); c != 0) {
            return c < 0;
        }
        if (const int c = CompareDecimal(lineA.index, lineB.index); c != 0) {
            return c < 0;
        }
        return a.position < b.position;
    };
    for (auto begin = items.begin(); begin != items.end();) {
        const std::uint64_t head = begin->first;
        const auto end = std::find_if(begin + 1, items.end(),
                                      [head](const SortItem& item) { return item.first != head; });
        if (end - begin > 1) {
            std::sort(begin, end, byFullOrder);
        }
        begin = end;
    }
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (const SortItem& item : items) {
        order.push_back(item.position);
    }
    return order;
}

// The set index lines of each parent, in the set index's current (ListInfo) order, as a
// chain through `next_`. Lines are taken only from the front of their parent's chain, so the
// front is always the first line of that parent still in the set index.
class ParentChains {
  public:
    explicit ParentChains(const std::vector<IndexEntry>& setIndex)
        : front_(setIndex.size()), next_(setIndex.size(), kEnd) {
        for (std::size_t i = setIndex.size(); i-- > 0;) {
            std::size_t& front = front_.FindOrAdd(PaddedKey(setIndex[i].parent), i);
            if (front != i) {
                next_[i] = front;
                front = i;
            }
        }
    }
    // Takes the first line whose parent is `name`; false when there is none.
    bool Take(std::string_view name, std::size_t& line) {
        std::size_t* front = front_.Find(PaddedKey(name));
        if (front == nullptr || *front == kEnd) {
            return false;
        }
        line = *front;
        *front = next_[line];
        return true;
    }

  private:
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-2);
    NameTable front_;
    std::vector<std::size_t> next_;
};

// Behind each NeoGeo set come all its clones, in ListInfo order, then the clones of each of
// those, and so on. The sets attached leave the set index.
SetList AttachNeoGeoClones(SetList heads, std::vector<IndexEntry>& setIndex) {
    SortNeoGeoSets(heads);
    ParentChains chains(setIndex);
    SetList result;
    result.reserve(heads.size() + setIndex.size());
    for (SetLine& head : heads) {
        result.push_back(std::move(head));
        for (std::size_t member = result.size() - 1; member < result.size(); ++member) {
            const std::string key = result[member].name;
            std::size_t line = 0;
            while (chains.Take(key, line)) {
                setIndex[line].attached = true;
                result.push_back({false, setIndex[line].name, setIndex[line].index});
            }
        }
    }
    return result;
}

// Sorts the set index and makes one block per parent: the sets that name it exactly, in sort
// order, with the parent's own line (if the parent is among them) moved to the head. Blocks
// come in the order of their first line in the sorted set index.
SetList GroupClassicSets(std::vector<IndexEntry>& setIndex) {
    const std::vector<std::size_t> order = SortedSetIndex(setIndex);
    NameTable groupOf(order.size());
    std::vector<std::size_t> groupOfLine(order.size());
    std::vector<std::size_t> groupStart;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t group =
            groupOf.FindOrAdd(PaddedKey(setIndex[order[i]].parent), groupStart.size());
        if (group == groupStart.size()) {
            groupStart.push_back(0);
        }
        groupOfLine[i] = group;
        ++groupStart[group];
    }
    // Counts become start positions; each line is then placed in its group, in sort order.
    std::size_t total = 0;
    for (std::size_t& start : groupStart) {
        total += std::exchange(start, total);
    }
    groupStart.push_back(total);
    std::vector<std::size_t> grouped(order.size());
    std::vector<std::size_t> fill(groupStart.begin(), groupStart.end() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        grouped[fill[groupOfLine[i]]++] = order[i];
    }
    SetList result;
    result.reserve(order.size());
    for (std::size_t group = 0; group + 1 < groupStart.size(); ++group) {
        const auto begin = grouped.begin() + static_cast<std::ptrdiff_t>(groupStart[group]);
        const auto end = grouped.begin() + static_cast<std::ptrdiff_t>(groupStart[group + 1]);
        const auto own = std::find_if(begin, end, [&](std::size_t line) {
            return SameSetName(setIndex[line].name, setIndex[line].parent);
        });
        if (own != end) {
            std::rotate(begin, own, own + 1);
        }
        for (auto line = begin; line != end; ++line) {
            result.push_back(
                {line == begin, std::move(setIndex[*line].name), setIndex[*line].index});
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

namespace {

// Fills `bios` with the BIOS sets of the scan and their ROMs, and notes for every game the BIOS
// set it runs on: the one its romof names, or else the one its parent runs on, and so on up.
void FindBiosSets(const ListInfo& listInfo, const ScanResult& scan, BiosSets& bios) {
    bios.clear();
    if (scan.bios.empty()) {
        return;
    }
    NameTable biosOf(scan.bios.size());
    std::vector<std::pair<std::uint32_t, std::string>> roms;
    for (const ScannedBios& set : scan.bios) {
        roms.clear();
        const SetLine line{true, std::string(set.name), set.index};
        for (RomLine& rom : GetRomList(listInfo, BiosSets(), line, RomChoice::All, false)) {
            roms.emplace_back(rom.crc, std::move(rom.name));
        }
        std::size_t& number = biosOf.FindOrAdd(PaddedKey(set.name), bios.size());
        if (number == bios.size()) {
            bios.Add(std::string(set.name), set.index, roms);
        }
    }
    NameTable gameOf(scan.games.size());
    for (std::size_t i = 0; i < scan.games.size(); ++i) {
        gameOf.FindOrAdd(PaddedKey(scan.games[i].name), i);
    }
    // A romof chain is a parent and its clone, rarely longer; the bound ends a loop of romofs.
    constexpr int kLongestChain = 64;
    for (const ScannedGame& game : scan.games) {
        const ScannedGame* at = &game;
        for (int step = 0; step < kLongestChain && at->hasRomof; ++step) {
            if (const std::size_t* number = biosOf.Find(PaddedKey(at->romof))) {
                bios.SetUser(game.index, *number);
                break;
            }
            const std::size_t* parent = gameOf.Find(PaddedKey(at->romof));
            if (parent == nullptr || &scan.games[*parent] == at) {
                break;
            }
            at = &scan.games[*parent];
        }
    }
}

// The BIOS sets that the sets of `sets` run on, one head line each, in name order.
SetList BiosBlocksOf(const SetList& sets, const BiosSets& bios) {
    std::vector<bool> used(bios.size(), false);
    for (const SetLine& line : sets) {
        const std::size_t number = bios.BiosOf(line.index);
        if (number != BiosSets::kNone) {
            used[number] = true;
        }
    }
    SetList blocks;
    for (std::size_t number = 0; number < bios.size(); ++number) {
        if (used[number]) {
            blocks.push_back({true, bios.Name(number), bios.NameIndex(number)});
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const SetLine& a, const SetLine& b) {
        return CompareSetNames(a.name, b.name) < 0;
    });
    return blocks;
}

}  // namespace

void BuildSetLists(const ListInfo& listInfo, SetList& classicSets, SetList& neoGeoSets) {
    ScanResult scan = ScanGames(listInfo);
    neoGeoSets = AttachNeoGeoClones(std::move(scan.neoGeoSets), scan.setIndex);
    classicSets = GroupClassicSets(scan.setIndex);
}

void BuildSetLists(Database& db) {
    ScanResult scan = ScanGames(db.listInfo);
    FindBiosSets(db.listInfo, scan, db.bios);
    db.neoGeoSets = AttachNeoGeoClones(std::move(scan.neoGeoSets), scan.setIndex);
    db.classicSets = GroupClassicSets(scan.setIndex);
    db.classicBiosSets = BiosBlocksOf(db.classicSets, db.bios);
    db.neoGeoBiosSets = BiosBlocksOf(db.neoGeoSets, db.bios);
}

SetList PassWorkList(const Database& db, bool neoGeoPass, bool withBiosSets) {
    const SetList& games = neoGeoPass ? db.neoGeoSets : db.classicSets;
    const SetList& bios = neoGeoPass ? db.neoGeoBiosSets : db.classicBiosSets;
    if (!withBiosSets || bios.empty()) {
        return games;
    }
    SetList list;
    list.reserve(games.size() + bios.size());
    auto next = bios.begin();
    for (const SetLine& line : games) {
        while (line.head && next != bios.end() && CompareSetNames(next->name, line.name) < 0) {
            list.push_back(*next++);
        }
        list.push_back(line);
    }
    list.insert(list.end(), next, bios.end());
    return list;
}

namespace {

const char kNoGames[] = "No games were found in the resource file.";

// The "No games" text: a file that holds something, but nothing of a game database, is named.
std::string NoGamesText(const std::string& resPath, std::int64_t size) {
    if (size <= 0) {
        return kNoGames;
    }
    return std::string(kNoGames) + "\r\"" + resPath +
           "\" is not a game database that Setwright can read.";
}

}  // namespace

ListsOutcome InitializeLists(Database& db, const std::string& resPath) {
    if (!db.listInfo.empty()) {
        return {};  // the lists of the last build stand
    }
    db.Clear();
    ListInfoLoad load = NewLoadListInfo(resPath, db.listInfo);
    db.resFileSize = load.resFileSize;
    if (!load.error.empty()) {
        return {ListsState::Unreadable, std::move(load.error)};  // the one thing to tell
    }
    if (db.listInfo.empty()) {
        return {ListsState::NoGames, NoGamesText(resPath, db.resFileSize)};
    }
    BuildSetLists(db);
    return {ListsState::Ready, std::move(load.warning)};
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

Block BlockAt(const SetList& workList, std::size_t& head) {
    Block block;
    if (head >= workList.size()) {
        return block;
    }
    block.push_back(workList[head++]);
    block.front().head = false;
    while (head < workList.size() && !workList[head].head) {
        block.push_back(workList[head++]);
    }
    return block;
}

}  // namespace sw
