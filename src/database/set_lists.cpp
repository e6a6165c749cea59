#include "database/set_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "database/bios_links.h"
#include "database/device_links.h"
#include "database/listing_scan.h"
#include "database/set_grouping.h"
#include "database/work_lists.h"

namespace sw {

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
    SetGroup& classic = db.groups[Group::Classic];
    SetGroup& neoGeo = db.groups[Group::NeoGeo];
    neoGeo.games = AttachNeoGeoClones(std::move(scan.neoGeoSets), scan.setIndex);
    classic.games = GroupClassicSets(scan.setIndex);
    // A listing that says of no set which BIOS it uses (no romof) has all its BIOS sets
    // checked with the Classic sets; one without games (MAME's DATs of BIOS and device sets)
    // all its device sets too.
    classic.biosSets = BiosBlocksOf(classic.games, db.bios, !scan.anyRomof);
    neoGeo.biosSets = BiosBlocksOf(neoGeo.games, db.bios, false);
    classic.deviceSets =
        DeviceBlocksOf(classic.games, classic.biosSets, db.devices, scan.games.empty());
    neoGeo.deviceSets = DeviceBlocksOf(neoGeo.games, neoGeo.biosSets, db.devices, false);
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

namespace {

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

// The "No games" text, one line that names the file: it is empty, packed, or holds something
// but nothing of a game database.
std::string NoGamesText(const std::string& resPath, std::int64_t size) {
    const std::string file = "\"" + resPath + "\"";
    if (size <= 0) {
        return file + " is empty.";
    }
    if (const std::string packed = PackedKind(resPath); !packed.empty()) {
        return file + " is " + packed + ", not a game database: unpack it first.";
    }
    return file + " is not a game database that Setwright can read.";
}

}  // namespace

ListsOutcome InitializeLists(Database& db, const std::string& resPath) {
    if (!db.listInfo.empty()) {
        return {};  // the lists of the last build stand
    }
    db.Clear();
    ListInfoLoad load = NewLoadListInfo(resPath, db.listInfo);
    db.resFileSize = load.resFileSize;
    db.flawedNames = std::move(load.flawedNames);
    if (!load.error.empty()) {
        return {ListsState::Unreadable, std::move(load.error)};  // the one thing to tell
    }
    if (db.listInfo.empty()) {
        if (!db.flawedNames.empty()) {
            // Every set was left out for its name: that is what to tell.
            return {ListsState::NoGames, FlawedNamesWarning(resPath, db.flawedNames) +
                                             "\rNo other set was found in the resource file."};
        }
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

}  // namespace sw
