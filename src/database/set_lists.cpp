#include "database/set_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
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

// What the lines of a block say of its relations: its first romof and cloneof, and whether it
// names devices. The views refer into ListInfo.
struct Relations {
    std::string_view romof;
    std::string_view cloneof;
    bool hasRomof = false;
    bool hasCloneof = false;
    bool hasDeviceRefs = false;
};

// A game block as the scan found it: its name, its relations and the ListInfo index of its
// name line.
struct ScannedGame {
    std::string_view name;
    std::string_view romof;
    bool hasRomof = false;
    std::size_t index = 0;
    std::string_view cloneof;
    bool hasCloneof = false;
    bool hasDeviceRefs = false;
};

// A `resource (` block (a BIOS set) or a `device (` block (a device set).
struct ScannedBios {
    std::string_view name;
    std::size_t index = 0;
    bool hasDeviceRefs = false;
};

// What the scan of ListInfo yields: the set index in ListInfo order, the NeoGeo sets, and every
// game, BIOS and device set as found. `cloneofListing` when any game gives a cloneof: then a
// set's parent is its cloneof, and a romof without cloneof names a BIOS or device.
struct ScanResult {
    std::vector<IndexEntry> setIndex;
    SetList neoGeoSets;
    std::vector<ScannedGame> games;
    std::vector<ScannedBios> bios;
    std::vector<ScannedBios> devices;
    bool cloneofListing = false;
    bool anyRomof = false;
    std::vector<RepeatedSet> repeated;  // games listed again, left out of `games`
};

// Keeps the first listing of each game name: a later one is noted in `result.repeated` and
// left out, so that no set is checked or written twice. Games without a name name nothing to
// repeat: they all stay (and are never written).
void DropRepeatedGames(ScanResult& result) {
    NameTable first(result.games.size());
    std::size_t kept = 0;
    for (const ScannedGame& game : result.games) {
        const std::string_view key = PaddedKey(game.name);
        const std::size_t at = key.empty() ? kept : first.FindOrAdd(key, kept);
        if (at != kept) {
            result.repeated.push_back({std::string(game.name), game.index, result.games[at].index});
            continue;
        }
        result.games[kept++] = game;
    }
    result.games.resize(kept);
}

// The relations that the block's lines give. `line` is the first line after the name line; on
// return it is the block's closing ")" (or the end of ListInfo).
Relations ScanRelations(const ListInfo& listInfo, std::size_t& line) {
    Relations found;
    for (; line < listInfo.size(); ++line) {
        const LineKind kind = listInfo.Kind(line);
        if (kind == LineKind::BlockEnd) {
            break;
        }
        if (!found.hasRomof && kind == LineKind::Romof) {
            found.romof = From(listInfo[line], 7);
            found.hasRomof = true;
        } else if (!found.hasCloneof && kind == LineKind::Cloneof) {
            found.cloneof = From(listInfo[line], 9);
            found.hasCloneof = true;
        }
        found.hasDeviceRefs = found.hasDeviceRefs || kind == LineKind::DeviceRef;
    }
    return found;
}

// The name of the set that heads the block of `game`: its cloneof in a listing that gives
// cloneof (a romof without cloneof names a BIOS or device, never a parent), else its romof;
// its own name without either, or when the parent named is a BIOS set.
std::string_view ParentKey(const ScannedGame& game, bool cloneofListing, NameTable& biosNames) {
    const bool named = cloneofListing ? game.hasCloneof : game.hasRomof;
    const std::string_view parent = cloneofListing ? game.cloneof : game.romof;
    const bool ownParent = !named || biosNames.Find(PaddedKey(parent)) != nullptr;
    return ownParent ? game.name : parent;
}

ScanResult ScanGames(const ListInfo& listInfo) {
    ScanResult result;
    for (std::size_t i = 0; i + 1 < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind != LineKind::GameStart && kind != LineKind::ResourceStart &&
            kind != LineKind::DeviceStart) {
            continue;
        }
        const std::size_t nameIndex = i + 1;
        const std::string_view name = From(listInfo[nameIndex], 6);
        // A block whose name line is already its ")" holds nothing more; it must not swallow
        // the block that follows it.
        std::size_t line =
            listInfo.Kind(nameIndex) == LineKind::BlockEnd ? nameIndex : nameIndex + 1;
        const Relations relations = ScanRelations(listInfo, line);
        if (kind == LineKind::GameStart) {
            result.games.push_back({name, relations.romof, relations.hasRomof, nameIndex,
                                    relations.cloneof, relations.hasCloneof,
                                    relations.hasDeviceRefs});
            result.cloneofListing = result.cloneofListing || relations.hasCloneof;
            result.anyRomof = result.anyRomof || relations.hasRomof;
        } else if (listInfo[nameIndex].starts_with("\tname ") && !name.empty()) {
            (kind == LineKind::ResourceStart ? result.bios : result.devices)
                .push_back({name, nameIndex, relations.hasDeviceRefs});
        }
        i = line;  // the walk goes on after the block's ")"
    }
    DropRepeatedGames(result);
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
        result.setIndex.push_back({std::string(ParentKey(game, result.cloneofListing, biosNames)),
                                   std::string(game.name), game.index});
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

// The ROMs of a set as BiosSets takes them: CRC and lower-case name.
std::vector<std::pair<std::uint32_t, std::string>> BiosRoms(const ListInfo& listInfo,
                                                            std::string_view name,
                                                            std::size_t index) {
    std::vector<std::pair<std::uint32_t, std::string>> roms;
    const SetLine line{true, std::string(name), index};
    for (RomLine& rom : GetRomList(listInfo, BiosSets(), line, RomChoice::All, false)) {
        roms.emplace_back(rom.crc, std::move(rom.name));
    }
    return roms;
}

// In a listing that gives cloneof, the games that a romof without cloneof names are BIOS sets
// to the sets that name them (MAME 0.78 writes the Namco C76 BIOS namcoc76 as a game, and
// tekken names it by romof alone): they are added as BIOS sets that are games too.
void AddGamesNamedAsBios(const ListInfo& listInfo, const ScanResult& scan, NameTable& biosOf,
                         NameTable& gameOf, BiosSets& bios) {
    for (const ScannedGame& game : scan.games) {
        if (!game.hasRomof || game.hasCloneof || biosOf.Find(PaddedKey(game.romof)) != nullptr) {
            continue;
        }
        const std::size_t* named = gameOf.Find(PaddedKey(game.romof));
        if (named == nullptr || &scan.games[*named] == &game) {
            continue;
        }
        const ScannedGame& target = scan.games[*named];
        biosOf.FindOrAdd(PaddedKey(target.name), bios.size());
        bios.Add(std::string(target.name), target.index,
                 BiosRoms(listInfo, target.name, target.index), true);
    }
}

// Fills `bios` with the BIOS sets of the scan and their ROMs, and notes for every game the BIOS
// set it runs on: the one its romof names, or else the one its parent runs on, and so on up.
// In a listing that gives cloneof, the way up goes by cloneof, and a romof without cloneof is
// the last step: it names a BIOS or nothing the set takes from.
void FindBiosSets(const ListInfo& listInfo, const ScanResult& scan, BiosSets& bios) {
    bios.clear();
    NameTable biosOf(scan.bios.size() + scan.games.size());
    for (const ScannedBios& set : scan.bios) {
        std::size_t& number = biosOf.FindOrAdd(PaddedKey(set.name), bios.size());
        if (number == bios.size()) {
            bios.Add(std::string(set.name), set.index, BiosRoms(listInfo, set.name, set.index));
        }
    }
    NameTable gameOf(scan.games.size());
    for (std::size_t i = 0; i < scan.games.size(); ++i) {
        gameOf.FindOrAdd(PaddedKey(scan.games[i].name), i);
    }
    if (scan.cloneofListing) {
        AddGamesNamedAsBios(listInfo, scan, biosOf, gameOf, bios);
    }
    if (bios.empty()) {
        return;
    }
    // A romof chain is a parent and its clone, rarely longer; the bound ends a loop of romofs.
    constexpr int kLongestChain = 64;
    for (const ScannedGame& game : scan.games) {
        const ScannedGame* at = &game;
        for (int step = 0; step < kLongestChain && (at->hasRomof || at->hasCloneof); ++step) {
            const bool byCloneof = scan.cloneofListing && at->hasCloneof;
            const std::string_view next = byCloneof ? at->cloneof : at->romof;
            const std::size_t* number = biosOf.Find(PaddedKey(next));
            // A game named as a BIOS by some set stays the parent of its own clones.
            if (number != nullptr && !(byCloneof && bios.IsGame(*number))) {
                bios.SetUser(game.index, *number);
                break;
            }
            const std::size_t* parent = gameOf.Find(PaddedKey(next));
            if ((scan.cloneofListing && !byCloneof) || parent == nullptr ||
                &scan.games[*parent] == at) {
                break;
            }
            at = &scan.games[*parent];
        }
    }
}

// The names that the device_ref lines of the block whose name line is at `index` give, each
// once, in block order.
std::vector<std::string_view> DeviceRefs(const ListInfo& listInfo, std::size_t index) {
    std::vector<std::string_view> names;
    for (std::size_t i = index + 1; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        const std::string_view name = From(listInfo[i], 12);
        if (listInfo.Kind(i) == LineKind::DeviceRef && !name.empty() &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// Walks the device sets that a set uses, following devices of devices; each device once,
// whatever loops the device_refs make.
class DeviceClosure {
  public:
    explicit DeviceClosure(const DeviceSets& devices)
        : devices_(devices), direct_(devices.size()), seen_(devices.size(), 0) {}

    void SetDirect(std::size_t device, std::vector<std::size_t> uses) {
        direct_[device] = std::move(uses);
    }

    // The device sets reached from `start` (and from those they use), in name order; `self`,
    // a device's own number, is never among them.
    std::vector<std::size_t> From(const std::vector<std::size_t>& start, std::size_t self) {
        ++stamp_;
        if (self != DeviceSets::kNone) {
            seen_[self] = stamp_;
        }
        std::vector<std::size_t> reached;
        std::vector<std::size_t> pending(start.rbegin(), start.rend());
        while (!pending.empty()) {
            const std::size_t device = pending.back();
            pending.pop_back();
            if (seen_[device] == stamp_) {
                continue;
            }
            seen_[device] = stamp_;
            reached.push_back(device);
            pending.insert(pending.end(), direct_[device].rbegin(), direct_[device].rend());
        }
        std::sort(reached.begin(), reached.end(), [&](std::size_t a, std::size_t b) {
            return CompareSetNames(devices_.Name(a), devices_.Name(b)) < 0;
        });
        return reached;
    }

  private:
    const DeviceSets& devices_;
    std::vector<std::vector<std::size_t>> direct_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

// A set of the scan that may name devices: its name and name line.
struct DeviceUser {
    std::string_view name;
    std::size_t index;
};

std::vector<DeviceUser> DeviceUsers(const ScanResult& scan) {
    std::vector<DeviceUser> users;
    for (const ScannedGame& game : scan.games) {
        if (game.hasDeviceRefs) {
            users.push_back({game.name, game.index});
        }
    }
    for (const std::vector<ScannedBios>* sets : {&scan.bios, &scan.devices}) {
        for (const ScannedBios& set : *sets) {
            if (set.hasDeviceRefs) {
                users.push_back({set.name, set.index});
            }
        }
    }
    return users;
}

// The device sets that a set's device_refs name. A name that is a set of the listing but no
// device set (a device without ROMs, which has no block) is not needed; a name that the listing
// lacks altogether goes to `missing`.
std::vector<std::size_t> ResolveDeviceRefs(const ListInfo& listInfo, const DeviceUser& user,
                                           const DeviceSets& devices, NameTable& listed,
                                           std::vector<MissingDevice>& missing) {
    std::vector<std::size_t> uses;
    for (const std::string_view name : DeviceRefs(listInfo, user.index)) {
        const std::size_t device = devices.Find(name);
        if (device != DeviceSets::kNone) {
            uses.push_back(device);
        } else if (listed.Find(name) == nullptr) {
            missing.push_back({std::string(user.name), std::string(name)});
        }
    }
    return uses;
}

// Fills `devices` with the device sets of the scan and, for every set that names devices, the
// device sets it uses, devices of devices included; device_refs to names the listing lacks go
// to `missing`, in ListInfo order of the sets that name them.
void FindDeviceSets(const ListInfo& listInfo, const ScanResult& scan, DeviceSets& devices,
                    std::vector<MissingDevice>& missing) {
    devices.clear();
    missing.clear();
    for (const ScannedBios& set : scan.devices) {
        devices.Add(std::string(set.name), set.index);
    }
    const std::vector<DeviceUser> users = DeviceUsers(scan);
    if (users.empty()) {
        return;
    }
    NameTable listed(scan.games.size() + scan.bios.size() + scan.devices.size());
    for (const ScannedGame& game : scan.games) {
        listed.FindOrAdd(game.name, 0);
    }
    for (const std::vector<ScannedBios>* sets : {&scan.bios, &scan.devices}) {
        for (const ScannedBios& set : *sets) {
            listed.FindOrAdd(set.name, 0);
        }
    }
    std::vector<std::vector<std::size_t>> direct;
    direct.reserve(users.size());
    for (const DeviceUser& user : users) {
        direct.push_back(ResolveDeviceRefs(listInfo, user, devices, listed, missing));
    }
    std::sort(missing.begin(), missing.end(), [](const MissingDevice& a, const MissingDevice& b) {
        return a.set < b.set || (a.set == b.set && a.device < b.device);
    });
    DeviceClosure closure(devices);
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (devices.IsDeviceSet(users[i].index)) {
            closure.SetDirect(devices.Find(users[i].name), direct[i]);
        }
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::size_t self =
            devices.IsDeviceSet(users[i].index) ? devices.Find(users[i].name) : DeviceSets::kNone;
        devices.SetUses(users[i].index, closure.From(direct[i], self));
    }
}

// Head lines in name order.
void SortBlocks(SetList& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const SetLine& a, const SetLine& b) {
        return CompareSetNames(a.name, b.name) < 0;
    });
}

// The BIOS sets that the sets of `sets` run on (with `all`, every BIOS set of the listing), one
// head line each, in name order. A game that others take as their BIOS is a block of the
// games already.
SetList BiosBlocksOf(const SetList& sets, const BiosSets& bios, bool all) {
    std::vector<bool> used(bios.size(), all);
    for (const SetLine& line : sets) {
        const std::size_t number = bios.BiosOf(line.index);
        if (number != BiosSets::kNone) {
            used[number] = true;
        }
    }
    SetList blocks;
    for (std::size_t number = 0; number < bios.size(); ++number) {
        if (used[number] && !bios.IsGame(number)) {
            blocks.push_back({true, bios.Name(number), bios.NameIndex(number)});
        }
    }
    SortBlocks(blocks);
    return blocks;
}

// The device sets that the sets of `sets` and the BIOS sets of `biosBlocks` use (with `all`,
// every device set of the listing), one head line each, in name order.
SetList DeviceBlocksOf(const SetList& sets, const SetList& biosBlocks, const DeviceSets& devices,
                       bool all) {
    std::vector<bool> used(devices.size(), all);
    for (const SetList* list : {&sets, &biosBlocks}) {
        for (const SetLine& line : *list) {
            for (const std::size_t device : devices.UsedBy(line.index)) {
                used[device] = true;
            }
        }
    }
    SetList blocks;
    for (std::size_t number = 0; number < devices.size(); ++number) {
        if (used[number]) {
            blocks.push_back({true, devices.Name(number), devices.NameIndex(number)});
        }
    }
    SortBlocks(blocks);
    return blocks;
}

// The BIOS and device blocks of a group, in name order.
SetList SharedBlocks(const SetList& bios, const SetList& devices) {
    SetList blocks;
    blocks.reserve(bios.size() + devices.size());
    std::merge(
        bios.begin(), bios.end(), devices.begin(), devices.end(), std::back_inserter(blocks),
        [](const SetLine& a, const SetLine& b) { return CompareSetNames(a.name, b.name) < 0; });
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
    FindDeviceSets(db.listInfo, scan, db.devices, db.missingDevices);
    db.directory.Build(db.listInfo);
    db.neoGeoSets = AttachNeoGeoClones(std::move(scan.neoGeoSets), scan.setIndex);
    db.classicSets = GroupClassicSets(scan.setIndex);
    // A listing that says of no set which BIOS it uses (no romof) has all its BIOS sets
    // checked with the Classic sets; one without games (MAME's DATs of BIOS and device sets)
    // all its device sets too.
    db.classicBiosSets = BiosBlocksOf(db.classicSets, db.bios, !scan.anyRomof);
    db.neoGeoBiosSets = BiosBlocksOf(db.neoGeoSets, db.bios, false);
    db.classicDeviceSets =
        DeviceBlocksOf(db.classicSets, db.classicBiosSets, db.devices, scan.games.empty());
    db.neoGeoDeviceSets = DeviceBlocksOf(db.neoGeoSets, db.neoGeoBiosSets, db.devices, false);
    db.repeatedSets = std::move(scan.repeated);
}

std::string RepeatedSetsWarning(const std::string& resPath, const std::vector<RepeatedSet>& sets,
                                bool markLine) {
    if (sets.empty()) {
        return "";
    }
    const RepeatedSet& set = sets.front();
    const std::size_t more = sets.size() - 1;
    // Line numbers of the file: ListInfo holds no mark line, which stands before its first line.
    const std::size_t first = markLine ? 2 : 1;
    return "\"" + resPath + "\", line " + std::to_string(set.index + first) + ": the set \"" +
           set.name + "\" is listed a second time (first at line " +
           std::to_string(set.firstIndex + first) + "); only its first listing is used" +
           (more > 0 ? " (and " + std::to_string(more) + " more like it)" : "") + ".";
}

SetList PassWorkList(const Database& db, bool neoGeoPass, bool withBiosSets) {
    const SetList& games = neoGeoPass ? db.neoGeoSets : db.classicSets;
    const SetList bios = neoGeoPass ? SharedBlocks(db.neoGeoBiosSets, db.neoGeoDeviceSets)
                                    : SharedBlocks(db.classicBiosSets, db.classicDeviceSets);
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

// "a zip archive" or "a gzip file" when the file begins as one does, else "".
std::string PackedKind(const std::string& path) {
    char head[4] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    const std::string_view start(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06")) {
        return "a zip archive";
    }
    if (start.starts_with("\x1f\x8b")) {
        return "a gzip file";
    }
    return "";
}

// The "No games" text: a file that holds something, but nothing of a game database, is named;
// a packed one is named as such.
std::string NoGamesText(const std::string& resPath, std::int64_t size) {
    if (size <= 0) {
        return kNoGames;
    }
    if (const std::string packed = PackedKind(resPath); !packed.empty()) {
        return std::string(kNoGames) + "\r\"" + resPath + "\" is " + packed +
               ", not a game database: unpack it first.";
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
    std::string warning = std::move(load.warning);
    if (const std::string repeated =
            RepeatedSetsWarning(resPath, db.repeatedSets, !db.listInfo.FromEarlierVersion());
        !repeated.empty()) {
        warning = warning.empty() ? repeated : warning + "\r" + repeated;
    }
    return {ListsState::Ready, std::move(warning)};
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
