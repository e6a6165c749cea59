// The passes of a run: their work lists in device, BIOS, game order, and what the blocks
// committed tell the blocks handed out after them.

#include "run/pass_plan.h"

#include <algorithm>
#include <utility>

#include "database/set_needs.h"

namespace sw {

namespace {

// True when the set is a BIOS or device set checked as a block of its own (a game that others
// take as their BIOS is checked among the games).
bool IsBiosOrDeviceSet(const Database& db, std::size_t index) {
    return db.bios.IsBiosSet(index) || db.devices.IsDeviceSet(index);
}

// True when a set of the block is a game that others take as their BIOS (MAME 0.78's
// namcoc76): its zips must be written before theirs are planned, as a BIOS set's are.
bool IsGameTakenAsBios(const Database& db, const Block& block) {
    return std::any_of(block.begin(), block.end(), [&db](const SetLine& line) {
        return db.bios.IsGameTakenAsBios(line.index);
    });
}

// True when the block's zips are fed forward to the blocks after it: a BIOS or device set
// checked as a block of its own, or a game that others take as their BIOS.
bool IsSharedBlock(const Database& db, const Block& block) {
    return IsBiosOrDeviceSet(db, block.front().index) || IsGameTakenAsBios(db, block);
}

void Append(SetList& list, const SetList& more) {
    list.insert(list.end(), more.begin(), more.end());
}

// The group's game blocks with those that other games take as their BIOS first; `end`
// receives where those end.
void AddGamesTakenAsBiosFirst(const Database& db, const SetList& games, SetList& list,
                              std::size_t& end) {
    SetList rest;
    for (std::size_t position = 0; position < games.size();) {
        const std::size_t head = position;
        const Block block = BlockAt(games, position);
        SetList& into = IsGameTakenAsBios(db, block) ? list : rest;
        into.insert(into.end(), games.begin() + static_cast<std::ptrdiff_t>(head),
                    games.begin() + static_cast<std::ptrdiff_t>(position));
    }
    end = list.size();
    Append(list, rest);
}

}  // namespace

void PassPlan::Begin(const Database& db, const PassChoice& choice) {
    db_ = &db;
    choice_ = choice;
    committedZips_.clear();
    committedShown_.reset();
    NoteRebuiltSets();
    NoteMissingDevices();
    NoteUnnamableSets();
    StartPass(!choice.classic);
}

void PassPlan::StartPass(bool neoGeoPass) {
    neoGeoPass_ = neoGeoPass;
    workList_ = WorkListOf(neoGeoPass, ends_);
    takenHead_ = handHead_ = 0;
}

// The work list of a pass whose BIOS and device sets are checked: its device blocks, its BIOS
// blocks, then its own blocks; without them, the group's blocks alone. Either way the games that
// others take as their BIOS come first among the games. `ends` receives where each part ends.
SetList PassPlan::WorkListOf(bool neoGeoPass, Ends& ends) const {
    const SetGroup& group = db_->groups[GroupOfPass(neoGeoPass)];
    SetList list;
    ends.devices = 0;
    if (choice_.biosSets) {
        Append(list, group.deviceSets);
        ends.devices = list.size();
        Append(list, group.biosSets);
    }
    ends.sources = list.size();
    AddGamesTakenAsBiosFirst(*db_, group.games, list, ends.biosGames);
    return list;
}

// The names of every set this run's passes check: their zips are the run's to write, and no
// other zip of New ROMs stands under their names.
void PassPlan::NoteRebuiltSets() {
    auto names = std::make_shared<std::unordered_set<std::string>>();
    Ends ends;
    for (const bool neoGeo : {false, true}) {
        if (!Checks(neoGeo)) {
            continue;
        }
        for (const SetLine& line : WorkListOf(neoGeo, ends)) {
            names->insert(std::string(TrimBlanks(line.name)));
        }
    }
    rebuiltSets_ = std::move(names);
}

// The device_refs to sets the listing lacks: the sets that name them cannot be complete, and
// their report says why.
void PassPlan::NoteMissingDevices() {
    lackingLines_.clear();
    for (const MissingDevice& missing : db_->missingDevices) {
        lackingLines_[missing.set].push_back("(needs device " + missing.device +
                                             ": not in the game database)");
    }
}

// The sets whose zips would have names longer than the file system takes: each is left out of
// the rebuild, and its report says why.
void PassPlan::NoteUnnamableSets() {
    unnamable_.clear();
    Ends ends;
    for (const bool neoGeo : {false, true}) {
        if (!Checks(neoGeo)) {
            continue;
        }
        const SetList list = WorkListOf(neoGeo, ends);
        for (std::size_t position = 0; position < list.size();) {
            for (UnnamableSet& set :
                 UnnamableSetsOf(BlockAt(list, position), choice_.layout, choice_.fileNameLimit)) {
                lackingLines_[set.set].push_back(UnnamableSetLine(set));
                unnamable_.push_back(std::move(set));
            }
        }
    }
}

bool PassPlan::MayHandOut() const {
    if (handHead_ >= workList_.size()) {
        return false;
    }
    for (const std::size_t end : {ends_.devices, ends_.sources, ends_.biosGames}) {
        if (handHead_ == end && takenHead_ < end) {
            return false;
        }
    }
    return true;
}

void PassPlan::HandOutNext(BlockInput& input) {
    input.block = BlockAt(workList_, handHead_);
    input.end = handHead_;
    input.listInfo = &db_->listInfo;
    input.bios = &db_->bios;
    input.devices = &db_->devices;
    input.directory = &db_->directory;
    if (committedShown_ == nullptr) {
        committedShown_ = std::make_shared<const CommittedZips>(committedZips_);
    }
    input.committed = committedShown_;
    input.rebuilt = rebuiltSets_;
    input.takenFrom = TakenFromOf(input.block);
}

// What the sets of the block take from elsewhere: which of them take from a BIOS or device set
// that the listing lacks.
TakenFrom PassPlan::TakenFromOf(const Block& block) const {
    TakenFrom taken;
    for (const SetLine& line : block) {
        if (const auto it = lackingLines_.find(std::string(TrimBlanks(line.name)));
            it != lackingLines_.end() && !it->second.empty()) {
            taken.lacking.emplace(line.index, it->second);
        }
    }
    return taken;
}

void PassPlan::NoteCommitted(const Block& block, CommittedZips& written) {
    if (written.empty() || !IsSharedBlock(*db_, block)) {
        return;
    }
    for (auto& [set, roms] : written) {
        committedZips_[set] = std::move(roms);
    }
    committedShown_.reset();
}

std::size_t PassPlan::PassSize(bool neoGeoPass) const {
    const SetGroup& group = db_->groups[GroupOfPass(neoGeoPass)];
    return group.games.size() +
           (choice_.biosSets ? group.biosSets.size() + group.deviceSets.size() : 0);
}

std::size_t PassPlan::TotalSets() const {
    return (Checks(false) ? PassSize(false) : 0) + (Checks(true) ? PassSize(true) : 0);
}

void PassPlan::SortMissingAsListed(std::vector<MissingSet>& sets) const {
    if (ends_.sources == 0 && ends_.biosGames == 0) {
        return;  // checked in that order already
    }
    std::unordered_map<std::size_t, std::size_t> rank;
    const SetList listed = PassWorkList(*db_, neoGeoPass_, true);
    rank.reserve(listed.size());
    for (std::size_t position = 0; position < listed.size(); ++position) {
        rank.emplace(listed[position].index, position);
    }
    std::stable_sort(sets.begin(), sets.end(), [&rank](const MissingSet& a, const MissingSet& b) {
        return rank[a.line.index] < rank[b.line.index];
    });
}

std::size_t PassPlan::SetsNeedingUncheckedSources() const {
    if (choice_.biosSets) {
        return 0;
    }
    std::size_t count = 0;
    for (const bool neoGeoPass : {false, true}) {
        if (!Checks(neoGeoPass)) {
            continue;
        }
        for (const SetLine& line : db_->groups[GroupOfPass(neoGeoPass)].games) {
            const SetList sources = SetsTakenFrom(*db_, line);
            count += std::any_of(sources.begin(), sources.end(), [this](const SetLine& source) {
                return IsBiosOrDeviceSet(*db_, source.index);
            });
        }
    }
    return count;
}

}  // namespace sw
