// The output auditor: walks "New ROMs", checks each zip's entries and each set folder's CHDs
// against what the layout writes, then each set the run did not report missing as MAME looks
// for its files.

#include "output_audit.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "output_audit_files.h"
#include "output_audit_lookup.h"
#include "output_audit_whole.h"

namespace sw::support {

namespace {

// Data of this CRC and size is the ROM; without a known CRC the size alone tells.
bool Matches(const DatRom& rom, std::uint32_t crc, std::uint64_t size) {
    return rom.size == size && (rom.crc == 0 || rom.crc == crc);
}

// Two ROMs without a known CRC count as the same when their sizes are equal.
bool SameRom(const DatRom& a, const DatRom& b) {
    return a.crc == b.crc && a.size == b.size;
}

// A name that a rebuild empties New ROMs' set folders of: NAME.chd in any letter case.
bool IsChdName(const std::string& name) {
    return name.size() > 4 && name.front() != '.' && LowerCase(name).ends_with(".chd");
}

// The names in the folder, sorted; `error` says when it cannot be read.
std::vector<std::string> SortedNames(const std::string& folder, std::error_code& error) {
    std::vector<std::string> names;
    for (auto item = std::filesystem::directory_iterator(folder, error);
         !error && item != std::filesystem::directory_iterator(); item.increment(error))
        names.push_back(item->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Auditor {
  public:
    Auditor(const DatFile& dat, const std::string& newRomsDir, OutputLayout layout,
            const std::vector<std::string>& missing, const AuditOptions& options)
        : sets_(dat),
          plan_(sets_, layout, options, std::set<std::string>(missing.begin(), missing.end())),
          dir_(WithSlash(newRomsDir)),
          alreadyRightIn_(options.alreadyRightIn.empty() ? "" : WithSlash(options.alreadyRightIn)),
          chds_(plan_.ChdTargets()) {}

    std::vector<std::string> Run() {
        WalkFolder();
        if (!alreadyRightIn_.empty())
            WalkAlreadyRight();
        std::vector<std::string> folders{dir_};
        if (!alreadyRightIn_.empty())
            folders.push_back(alreadyRightIn_);
        const MameLookup lookup(folders, zips_);
        const WholeSetCheck whole(sets_, plan_, lookup);
        for (std::size_t set = 0; set < sets_.size(); ++set)
            if (plan_.Required(set))
                for (std::string& problem : whole.ProblemsOf(set))
                    problems_.push_back(std::move(problem));
        return std::move(problems_);
    }

  private:
    static std::string WithSlash(std::string folder) {
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        return folder;
    }

    // The zips of the folder of zips already right that stand for New ROMs' own: each zip that
    // New ROMs lacks of a set the layout writes a zip with ROMs for, and that the report does
    // not list (in Merged: a family with a set not listed). Each is checked as New ROMs' own
    // would be. The folder's other files are the collection's, none of the rebuild's.
    void WalkAlreadyRight() {
        std::error_code unread;
        for (const std::string& name : SortedNames(alreadyRightIn_, unread)) {
            const std::size_t set =
                name.ends_with(".zip") ? sets_.Find(name.substr(0, name.size() - 4)) : kNoSet;
            if (set != kNoSet && !zips_.contains(sets_[set].Name()) && StandsForNewRoms(set))
                CheckZip(alreadyRightIn_ + name, alreadyRightIn_ + name);
        }
        if (unread)
            problems_.push_back(alreadyRightIn_ + ": cannot be read: " + unread.message());
    }

    bool StandsForNewRoms(std::size_t set) const {
        if (!plan_.ZipFault(set).empty() || plan_.SlotsOfZip(set).empty())
            return false;
        if (plan_.Layout() != OutputLayout::Merged)
            return plan_.Written(set);
        const std::vector<std::size_t>& family = sets_[set].members;
        return std::any_of(family.begin(), family.end(),
                           [this](std::size_t member) { return plan_.Written(member); });
    }

    // Each zip, each set folder; a plain file that is no zip is a fault. What a rebuild leaves
    // (names beginning with a dot, links to folders, anything not a file) is left alone.
    void WalkFolder() {
        std::error_code unread;
        for (const std::string& name : SortedNames(dir_, unread)) {
            std::error_code error;
            const std::filesystem::path path = dir_ + name;
            if (name.front() == '.')
                continue;
            if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
                CheckSetFolder(name);
            else if (!std::filesystem::is_regular_file(path, error))
                continue;
            else if (name.ends_with(".zip"))
                CheckZip(dir_ + name, name);
            else
                problems_.push_back(name + ": not a zip");
        }
        if (unread)
            problems_.push_back(dir_ + ": cannot be read: " + unread.message());
    }

    // The zip at `path`, named `file` in the problems.
    void CheckZip(const std::string& path, const std::string& file) {
        const std::string name = std::filesystem::path(path).stem().string();
        ZipRead read = ReadZip(path, file, problems_);
        if (!read.opened)
            return;  // MAME passes over a zip it cannot open
        const ZipRead& kept = zips_[name] = std::move(read);
        const std::size_t set = sets_.Find(name);
        if (set == kNoSet) {
            problems_.push_back(file + ": names no set of the database");
            return;
        }
        if (const std::string fault = plan_.ZipFault(set); !fault.empty()) {
            problems_.push_back(file + ": " + fault);
            return;
        }
        if (kept.entries.empty())
            problems_.push_back(file + ": holds no entry");
        std::vector<Slot> slots = plan_.SlotsOfZip(set);
        if (plan_.Layout() != OutputLayout::Merged) {
            // A zip of one set: its entries are checked as that set's, written or not.
            if (!plan_.Written(set))
                problems_.push_back(file + ": " + name + " is reported missing, yet it has a zip");
            for (Slot& slot : slots)
                slot.written = true;
        }
        CheckEntries(file, set, slots, kept.entries);
    }

    // Another written ROM of the zip, not the same one, takes this name.
    static bool NameTaken(const std::vector<Slot>& slots, const Slot& slot) {
        const std::string name = LowerCase(slot.rom->name);
        return std::any_of(slots.begin(), slots.end(), [&](const Slot& other) {
            return other.written && LowerCase(other.rom->name) == name &&
                   !SameRom(*other.rom, *slot.rom);
        });
    }

    // Where the same bytes belong in the block: helps to tell one ROM taken for another.
    std::string WhoseBytes(std::size_t set, std::uint32_t crc, std::uint64_t size) const {
        for (std::size_t member : sets_[sets_[set].head].members)
            for (const DatRom& rom : sets_[member].block->roms)
                if (rom.crc != 0 && rom.crc == crc && rom.size == size)
                    return " (the bytes of " + sets_[member].Name() + "'s " + rom.name + ")";
        return "";
    }

    // The set whose folder names the entry: a clone's in a Merged zip, a BIOS or device set's in
    // a FullSplit one; kNoSet with a problem when the name may not hold a folder.
    std::size_t FolderOwner(std::size_t set, const std::vector<Slot>& slots,
                            const std::string& stored, std::string& name) {
        const std::size_t slash = stored.find('/');
        const std::size_t owner = sets_.Find(stored.substr(0, slash));
        if (owner == kNoSet || owner == set || stored.find('/', slash + 1) != std::string::npos)
            return kNoSet;
        const std::vector<std::size_t>& members = sets_[set].members;
        const bool named = plan_.Layout() == OutputLayout::Merged
                               ? std::find(members.begin(), members.end(), owner) != members.end()
                               : plan_.Layout() == OutputLayout::FullSplit &&
                                     std::any_of(slots.begin(), slots.end(), [&](const Slot& slot) {
                                         return slot.from == owner;
                                     });
        if (!named)
            return kNoSet;
        name = stored.substr(slash + 1);
        return owner;
    }

    // The set whose folder may hold the slot's ROM.
    std::size_t FolderOf(const Slot& slot) const {
        return plan_.Layout() == OutputLayout::FullSplit ? slot.from : slot.owner;
    }

    // What is wrong with one entry of the zip named after `set`, "" when nothing.
    std::string EntryFault(std::size_t set, const std::vector<Slot>& slots,
                           const ZipEntryRead& entry) {
        std::string name = entry.stored;
        std::size_t owner = kNoSet;
        if (name.ends_with("/"))
            return "a folder entry";
        if (name.find('/') != std::string::npos &&
            (owner = FolderOwner(set, slots, entry.stored, name)) == kNoSet)
            return "a name with a folder";
        name = LowerCase(name);
        std::vector<const Slot*> named;
        for (const Slot& slot : slots)
            if (LowerCase(slot.rom->name) == name && (owner == kNoSet || FolderOf(slot) == owner))
                named.push_back(&slot);
        if (named.empty())
            return "no ROM of that name belongs in this zip";
        const Slot* match = nullptr;
        for (const Slot* slot : named)
            if (Matches(*slot->rom, entry.crc, entry.size) && (match == nullptr || slot->written))
                match = slot;
        if (match == nullptr) {
            std::string expected;
            for (const Slot* slot : named)
                expected += (expected.empty() ? "" : " or ") + Describe(*slot->rom);
            return Describe(entry.crc, entry.size) + WhoseBytes(set, entry.crc, entry.size) +
                   ", but the ROM of that name has " + expected;
        }
        if (!match->written)
            return "a ROM of " + sets_[match->owner].Name() + ", which is reported missing";
        if (owner != kNoSet && !NameTaken(slots, *match))
            return std::string(plan_.Layout() == OutputLayout::Merged
                                   ? "in its clone's folder, though no other ROM of the family"
                                   : "in the folder of " + sets_[owner].Name() +
                                         ", though no other ROM of the zip") +
                   " is named " + match->rom->name;
        return "";
    }

    void CheckEntries(const std::string& file, std::size_t set, const std::vector<Slot>& slots,
                      const std::vector<ZipEntryRead>& entries) {
        std::set<std::string> seen;
        for (const ZipEntryRead& entry : entries) {
            if (entry.faulty)
                continue;  // its problem is told already
            std::string fault = seen.insert(LowerCase(entry.stored)).second
                                    ? EntryFault(set, slots, entry)
                                    : "stored twice";
            if (!fault.empty())
                problems_.push_back(file + ": " + entry.stored + ": " + fault);
        }
    }

    // A set folder: each CHD in it must be one the layout puts there. Anything else a rebuild
    // leaves in it, so it is left alone; an empty folder a rebuild removes.
    void CheckSetFolder(const std::string& folder) {
        std::error_code unread;
        const std::vector<std::string> names = SortedNames(dir_ + folder, unread);
        if (unread)
            problems_.push_back(folder + "/: cannot be read: " + unread.message());
        else if (names.empty())
            problems_.push_back(folder + "/: an empty folder");
        for (const std::string& name : names) {
            const std::string file = folder + "/" + name;
            std::error_code error;
            if (!IsChdName(name) ||
                std::filesystem::is_directory(std::filesystem::symlink_status(dir_ + file, error)))
                continue;
            if (std::string fault = ChdFault(file); !fault.empty())
                problems_.push_back(file + ": " + fault);
        }
    }

    std::string ChdFault(const std::string& file) const {
        const auto targets = chds_.find(file);
        if (targets == chds_.end())
            return "no disk of that name belongs in this folder";
        const ChdRead chd = ReadChd(dir_ + file);
        if (!chd.isChd)
            return "not a CHD (" + chd.fault + ")";
        const ChdSlot* match = nullptr;
        for (const ChdSlot& slot : targets->second)
            if (slot.sha1 == chd.sha1 && (match == nullptr || slot.written))
                match = &slot;
        if (match == nullptr)
            return "sha1 " + chd.sha1 + ", but the disk of that name has sha1 " +
                   targets->second.front().sha1;
        if (!match->written)
            return "a disk of " + sets_[match->owner].Name() + ", which is reported missing";
        return "";
    }

    AuditSets sets_;
    LayoutPlan plan_;
    std::string dir_;
    std::string alreadyRightIn_;  // "" when the run wrote every zip
    std::map<std::string, std::vector<ChdSlot>> chds_;
    std::map<std::string, ZipRead> zips_;  // the zips that open, by name without ".zip"
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> AuditOutput(const DatFile& dat, const std::string& newRomsDir,
                                     OutputLayout layout,
                                     const std::vector<std::string>& setsReportedMissing,
                                     const AuditOptions& options) {
    return Auditor(dat, newRomsDir, layout, setsReportedMissing, options).Run();
}

}  // namespace sw::support
