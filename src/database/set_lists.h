#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/bios_sets.h"
#include "database/device_sets.h"
#include "database/list_info.h"
#include "database/set_line.h"
#include "database/set_media.h"
#include "database/set_names.h"

namespace sw {

// A game that the database lists a second time: its name, and the ListInfo index of the name
// line of this listing and of the first one, which alone is used.
struct RepeatedSet {
    std::string name;
    std::size_t index = 0;
    std::size_t firstIndex = 0;
    friend bool operator==(const RepeatedSet&, const RepeatedSet&) = default;
};

// The two game groups: each is checked in a pass of its own, and counted apart.
enum class Group : std::size_t { Classic = 0, NeoGeo = 1 };
inline constexpr std::array<Group, 2> kGroups{Group::Classic, Group::NeoGeo};

// The group of a pass: the NeoGeo group for the NeoGeo pass.
constexpr Group GroupOfPass(bool neoGeoPass) {
    return neoGeoPass ? Group::NeoGeo : Group::Classic;
}

// The work lists of one game group.
struct SetGroup {
    // The group's games, block by block: a parent and its clones (see BuildSetLists).
    SetList games;
    // The BIOS sets that sets of the group run on, one block each, in name order: the blocks a
    // pass checks besides its games when BIOS sets are checked too. In a listing without any
    // romof, every BIOS set of the listing is a Classic block.
    SetList biosSets;
    // The device sets that sets of the group use (the group's BIOS sets included), one block
    // each, in name order, checked with the BIOS sets. In a listing without games, every device
    // set is a Classic block.
    SetList deviceSets;

    void clear() {
        games.clear();
        biosSets.clear();
        deviceSets.clear();
    }
};

// One SetGroup for each Group, indexed by it.
struct SetGroups {
    std::array<SetGroup, 2> byGroup;

    SetGroup& operator[](Group group) { return byGroup[static_cast<std::size_t>(group)]; }
    const SetGroup& operator[](Group group) const {
        return byGroup[static_cast<std::size_t>(group)];
    }
    void clear() {
        for (SetGroup& group : byGroup) {
            group.clear();
        }
    }
};

// The game database: ListInfo, the BIOS and device sets and the work lists built from it, with
// the size of the resource file as it was when they were built. listInfo.FromEarlierVersion()
// tells that the resource file was filtered by an earlier version, which kept no device sets,
// disks or cloneof lines.
struct Database {
    ListInfo listInfo;
    // The work lists of the Classic and the NeoGeo group.
    SetGroups groups;
    BiosSets bios;
    DeviceSets devices;
    // Every set by name, with its romof: where MAME's audit looks for its files.
    SetDirectory directory;
    // The device_refs to sets that the listing lacks, by set name: a warning for each.
    std::vector<MissingDevice> missingDevices;
    std::int64_t resFileSize = 0;
    // The games listed again, left out of the work lists.
    std::vector<RepeatedSet> repeatedSets;
    // The sets whose names the listing wrote with blanks at their ends (read without them), or
    // with a TAB or a line break (left out), as the load found them: a warning for each.
    std::vector<FlawedSetName> flawedNames;

    void Clear() {
        listInfo.clear();
        groups.clear();
        bios.clear();
        devices.clear();
        directory.clear();
        missingDevices.clear();
        repeatedSets.clear();
        flawedNames.clear();
    }
};

// Builds the games of the Classic and the NeoGeo group from ListInfo (both are emptied first). A
// game listed again under a name it had (padded to 8) is left out: its first listing alone is used.
// A block is a parent and its clones: a set whose romof names a game is that game's clone; one
// whose romof names neogeo is a NeoGeo set, heading a NeoGeo block that all its clones (and theirs)
// join; one whose romof names another BIOS set (a `resource (` block) is a parent. The sets whose
// romof names a set that the file does not hold form one block, headed by the first of them. BIOS
// and device sets are in neither list.
// In a listing that gives cloneof (any set has a cloneof line), the parent is the cloneof in
// place of the romof, and a romof without cloneof names a BIOS or device, never a parent: the
// set heads a block of its own, also where that romof names a game or a set the file lacks.
void BuildSetLists(const ListInfo& listInfo, SetList& classicSets, SetList& neoGeoSets);

// The same for the database's ListInfo, into its groups, and the BIOS and device sets with their
// users, the groups' BIOS and device set blocks, and the device_refs to sets the listing lacks
// besides.
void BuildSetLists(Database& db);

// The warning that names the first repeated set with the line of each of its listings (1-based
// lines of the filtered resource file, as it stands after loading) and counts the others; ""
// when there are none.
// `markLine`: the file begins with the filter's mark line, which ListInfo does not hold.
std::string RepeatedSetsWarning(const std::string& resPath, const std::vector<RepeatedSet>& sets,
                                bool markLine);

// The work list of a pass: the group's blocks and, with `withBiosSets`, the blocks of the BIOS
// and device sets that the group's sets use, each among the group's blocks in name order.
SetList PassWorkList(const Database& db, bool neoGeoPass, bool withBiosSets);

enum class ListsState { Ready, NoGames, Unreadable };

// How InitializeLists went, and what to tell the user of it.
struct ListsOutcome {
    ListsState state = ListsState::Ready;
    // NoGames: that the file is empty, or that it is not a game database the program can read
    // (the file is then left as it was), one line.
    // Unreadable: the file could not be read (or an XML listing converted); this names the file
    // and the cause, the one message to show. Ready: the warnings of the load, separated by
    // "\r" (the file could not be rewritten, the lines are loaded; a fault in the XML passed
    // over; RepeatedSetsWarning's text when a game is listed twice, its first listing used),
    // or "".
    std::string message;
};

// Loads the resource file and builds both work lists when ListInfo is empty; otherwise keeps
// them (Ready, no message). NoGames when no line of the file was kept. Shows nothing: the
// message is the caller's to show. The work list is the caller's to fill.
ListsOutcome InitializeLists(Database& db, const std::string& resPath);

// The block that starts at `head`: its first line (with its head mark cleared) and the member
// lines that follow it, up to the next head line, copied: the work list stays whole (blocks
// checked ahead may have to be taken again), and `head` moves past the block. A `head` at the
// end of the work list gives an empty block.
Block BlockAt(const SetList& workList, std::size_t& head);

}  // namespace sw
