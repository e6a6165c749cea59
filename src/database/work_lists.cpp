/*
 * Picks the BIOS and device blocks that a choice of sets needs, and lays out the list a pass works
 * through, one block at a time. A block is a head line and the lines without the head mark that
 * follow it, so the order of lines carries the grouping. The BIOS blocks are found first, since
 * the search for devices takes them as input. PassWorkList weaves shared blocks between the games'
 * blocks, and BlockAt cuts the result up again.
 */
#include "database/work_lists.h"

#include <algorithm>
#include <iterator>

#include "database/set_lists.h"
#include "database/set_names.h"

namespace sw {

namespace {

// Head lines in name order.
void SortBlocks(SetList& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const SetLine& a, const SetLine& b) {
        return CompareSetNames(a.name, b.name) < 0;
    });
}

// The BIOS and device blocks of a group, in name order.
SetList SharedBlocks(const SetList& bios, const SetList& devices) {
    SetList blocks;
    blocks.reserve(bios.size() + devices.size());
    // The merge needs both lists already sorted by CompareSetNames; on equal names the BIOS line
    // comes first.
    std::merge(
        bios.begin(), bios.end(), devices.begin(), devices.end(), std::back_inserter(blocks),
        [](const SetLine& a, const SetLine& b) { return CompareSetNames(a.name, b.name) < 0; });
    return blocks;
}

}  // namespace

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

SetList DeviceBlocksOf(const SetList& sets, const SetList& biosBlocks, const DeviceSets& devices,
                       bool all) {
    std::vector<bool> used(devices.size(), all);
    // The BIOS blocks are searched too, so a device that only a BIOS uses still gets its block.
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

SetList PassWorkList(const Database& db, bool neoGeoPass, bool withBiosSets) {
    const SetGroup& group = db.groups[GroupOfPass(neoGeoPass)];
    const SetList& games = group.games;
    const SetList bios = SharedBlocks(group.biosSets, group.deviceSets);
    if (!withBiosSets || bios.empty()) {
        return games;
    }
    SetList list;
    list.reserve(games.size() + bios.size());
    auto next = bios.begin();
    for (const SetLine& line : games) {
        // Shared blocks go in only before a head line, so none splits a game from its clones:
        // heads a and c, with a1 under a, and shared b give a, a1, b, c.
        while (line.head && next != bios.end() && CompareSetNames(next->name, line.name) < 0) {
            list.push_back(*next++);
        }
        list.push_back(line);
    }
    list.insert(list.end(), next, bios.end());
    return list;
}

Block BlockAt(const SetList& workList, std::size_t& head) {
    Block block;
    // Past the end the block is empty and `head` stays put.
    if (head >= workList.size()) {
        return block;
    }
    block.push_back(workList[head++]);
    // Only the copy loses its mark; the work list keeps its own, which ends the block before.
    block.front().head = false;
    while (head < workList.size() && !workList[head].head) {
        block.push_back(workList[head++]);
    }
    return block;
}

}  // namespace sw
