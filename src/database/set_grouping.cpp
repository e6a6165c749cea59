#include "database/set_grouping.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "database/name_table.h"
#include "database/set_names.h"

namespace sw {

namespace {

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
    for (std::size_t i = 0; i < kSetNameWidth; ++i) {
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
    return (a.size() <= kSetNameWidth && b.size() <= kSetNameWidth) ? 0 : CompareSetNames(a, b);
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

}  // namespace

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

}  // namespace sw
