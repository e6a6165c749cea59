/*
 * Groups the items of the lists into families and lets worker threads take them one by one from a
 * shared counter. For each family a Writer first finds which items are whole, then plans the zips
 * the output mode asks for, passes over those that stand right in the target folder, gathers and
 * writes the others, and last places the CHDs. Warnings and kept names collect in the family
 * itself, which one worker alone touches, and are joined in family order once the workers are
 * done. Emptying the output folders is a step of its own that the rebuild does not call.
 */
#include "sets/software_rebuild.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "database/bios_sets.h"
#include "folders/own_folder.h"
#include "sets/already_right.h"
#include "sets/chd_placement.h"
#include "sets/check_env.h"
#include "sets/gathered_roms.h"
#include "sets/index_gather.h"
#include "sets/output_writer.h"
#include "sets/scratch_files.h"
#include "sets/software_check.h"
#include "sources/source_index.h"
#include "zip/zip_component.h"

namespace sw {

namespace {

// A parent (an item whose cloneof the list does not name, or none) and its clones, in list
// order.
struct Family {
    // Index into SoftwareLists::lists; `items` holds indexes into that list's items, so the lists
    // must stay unchanged while families are in use.
    std::size_t list = 0;
    std::vector<std::uint32_t> items;  // the parent first
    // Held per family so that the worker writing it needs no lock, and so that the final order
    // does not hang on which worker finished first.
    ReadWarnings warnings;
    SoftwareKept::List kept;  // what stands already right in the target folder
    std::size_t alreadyRight = 0;
};

// Two passes, because a clone may stand before its parent in the list: the first opens a family
// for each parent, the second adds the clones to the families then known.
std::vector<Family> FamiliesOf(const SoftwareLists& lists) {
    std::vector<Family> families;
    for (std::size_t l = 0; l < lists.lists.size(); ++l) {
        const SoftwareList& list = lists.lists[l];
        std::unordered_map<std::string, std::size_t> byParent;
        for (std::uint32_t i = 0; i < list.items.size(); ++i) {
            const SoftwareItem& item = list.items[i];
            // An item that names itself, or a cloneof the list lacks, counts as a parent and opens
            // its own family.
            const bool clone = !item.cloneof.empty() && list.Find(item.cloneof) != nullptr &&
                               item.cloneof != item.name;
            if (!clone) {
                // The size before the push_back is the index of the family about to be added. With
                // two parents of one name emplace keeps the first, so clones join that one.
                byParent.emplace(item.name, families.size());
                families.push_back(Family{l, {i}, {}, {}, 0});
            }
        }
        for (std::uint32_t i = 0; i < list.items.size(); ++i) {
            const SoftwareItem& item = list.items[i];
            const auto parent = byParent.find(item.cloneof);
            // An item whose cloneof is its own name would find its own family here and stand in it
            // twice without this test.
            if (item.cloneof.empty() || item.cloneof == item.name || parent == byParent.end()) {
                continue;
            }
            families[parent->second].items.push_back(i);
        }
    }
    return families;
}

// One entry of a zip to write: its name in the zip and the ROM whose bytes it holds.
struct PlannedEntry {
    // Differs from rom.name when a clone's ROM had to be put under a prefix.
    std::string name;
    RomLine rom;
};

struct PlannedItemZip {
    std::string name;  // the item the zip is named after
    std::vector<PlannedEntry> entries;
};

// The ROMs of the item that a zip of it must hold: every one MAME needs, and one never dumped
// only when it must exist.
std::vector<RomLine> NeededRoms(const SoftwareItem& item, const RunSettings& settings) {
    std::vector<RomLine> roms;
    for (const SoftwareRom& rom : item.roms) {
        if (!rom.rom.IsBadDump() || settings.badDumpsMustExist) {
            roms.push_back(rom.rom);
        }
    }
    return roms;
}

// A ROM that IsBadDump is sought by name and size, any other by CRC and size whatever the file is
// called. HoldsBytes follows the same split.
bool InIndex(const SourceIndex& index, const RomLine& rom) {
    return rom.IsBadDump() ? !index.FindByName(rom.name, rom.size).empty()
                           : !index.FindByCrc(rom.crc, rom.size).empty();
}

// CRC and size together stand for the bytes. For a ROM that IsBadDump the name must agree too, so
// two such ROMs with equal CRC fields but different names both get an entry.
bool HoldsBytes(const std::vector<PlannedEntry>& entries, const RomLine& rom) {
    return std::any_of(entries.begin(), entries.end(), [&](const PlannedEntry& entry) {
        return entry.rom.crc == rom.crc && entry.rom.size == rom.size &&
               (!rom.IsBadDump() || entry.rom.name == rom.name);
    });
}

// Letter case is ignored, so "A.bin" counts as taken when "a.bin" is there.
bool HoldsName(const std::vector<PlannedEntry>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PlannedEntry& entry) { return EqualsNoCase(entry.name, name); });
}

// The item's ROMs that `entries` lacks, added under their names (`prefix` before a name taken).
void AddRoms(const std::vector<RomLine>& roms, const std::string& prefix,
             std::vector<PlannedEntry>& entries) {
    // Bytes are tested before the name: bytes already held get no second entry, even under another
    // name. With prefix "x/", and "a.bin" held with CRC 1, an "a.bin" of CRC 1 and the same size
    // adds nothing, while one of CRC 2 is added as "x/a.bin".
    for (const RomLine& rom : roms) {
        if (HoldsBytes(entries, rom)) {
            continue;
        }
        entries.push_back({HoldsName(entries, rom.name) ? prefix + rom.name : rom.name, rom});
    }
}

// The work of one worker: its zip component, file finder, memory and scratch folders.
class Writer {
  public:
    // Each worker passes a different `number`, which gives it scratch folders of its own: number 0
    // works below scratchDir + "0/". Only the folder listings are shared between the workers.
    Writer(const SoftwareRebuildSettings& settings, std::size_t number,
           std::shared_ptr<FileFinder::SharedListings> listings)
        : settings_(settings),
          finder_(std::move(listings)),
          scratch_(settings.scratchDir + std::to_string(number) + "/") {}

    // Every item is judged before the first zip is planned, since what a clone's zip holds can
    // depend on whether the parent is whole.
    void Write(const SoftwareLists& lists, Family& family, SoftwareRebuilt& rebuilt) {
        const SoftwareList& list = lists.lists[family.list];
        ListSources sources(list.name, settings_.sourceFolders, zip_, finder_, family.warnings,
                            false, settings_.cancel);
        // `whole`, `disks` and `media` run parallel to family.items: index 0 is the parent in
        // each.
        std::vector<bool> whole(family.items.size());
        std::vector<std::vector<DiskFinding>> disks(family.items.size());
        std::vector<SetMedia> media;
        // PlaceChds still follows each finding's disk after this loop, so the media live to the
        // end of the call, and the reserve keeps them from moving as more are added.
        media.reserve(family.items.size());
        for (std::size_t i = 0; i < family.items.size(); ++i) {
            const SoftwareItem& item = list.items[family.items[i]];
            media.push_back(SoftwareMediaOf(list, item));
            whole[i] = Whole(item, media.back(), sources.View(), disks[i]);
        }
        CheckEnv env = EnvFor(list, family.warnings);
        for (const PlannedItemZip& zip : Plan(list, family, whole)) {
            // A zip that stands right is recorded as kept and counted apart, so rebuilt.zips holds
            // just what was written.
            if (AlreadyRight(list, zip)) {
                family.kept.zips.insert(zip.name);
                ++family.alreadyRight;
                continue;
            }
            rebuilt.zips += WriteZip(env, zip) ? 1 : 0;
        }
        // Placed item by item in every output mode: under Merged a clone has no zip named after
        // it, yet its CHDs still go to its own folder.
        for (std::size_t i = 0; i < family.items.size(); ++i) {
            if (whole[i]) {
                rebuilt.chds += PlaceChds(list, list.items[family.items[i]], disks[i], family.kept);
            }
        }
    }

  private:
    // A rebuild of only what changed: TARGET/LIST/ITEM.zip holds exactly the planned entries.
    bool AlreadyRight(const SoftwareList& list, const PlannedItemZip& zip) {
        if (settings_.targetFolder.empty()) {
            return false;
        }
        std::vector<WantedEntry> wanted;
        wanted.reserve(zip.entries.size());
        for (const PlannedEntry& entry : zip.entries) {
            wanted.push_back({entry.name, entry.rom});
        }
        const std::string path = settings_.targetFolder + list.name + "/" + zip.name + ".zip";
        return CompareZip(zip_, path, wanted, settings_.settings.torrentZip) == ZipMatch::Right;
    }

    // Every ROM the item needs is in the index, and every disk it needs where MAME finds it.
    bool Whole(const SoftwareItem& item, const SetMedia& media, FileView& view,
               std::vector<DiskFinding>& disks) const {
        // Leaving at the first missing ROM keeps `disks` empty, which does no harm, as the disks
        // of an item that is not whole are not read.
        for (const RomLine& rom : NeededRoms(item, settings_.settings)) {
            if (!InIndex(*settings_.index, rom)) {
                return false;
            }
        }
        // With CHDs unchecked `disks` stays empty, so PlaceChds has nothing to place for the item.
        if (!settings_.settings.checkChds || item.disks.empty()) {
            return true;
        }
        static const SetDirectory kNoSets;
        static const ListInfo kNoListing;
        disks = AuditSetDisks(media, view, kNoSets, kNoListing);
        return std::none_of(disks.begin(), disks.end(),
                            [](const DiskFinding& finding) { return Lacks(finding); });
    }

    // Decides names and contents only and touches no file. Merged gives at most one zip for the
    // family, the other modes at most one for each whole item.
    std::vector<PlannedItemZip> Plan(const SoftwareList& list, const Family& family,
                                     const std::vector<bool>& whole) const {
        const RunSettings& s = settings_.settings;
        std::vector<PlannedItemZip> zips;
        const SoftwareItem& parent = list.items[family.items[0]];
        if (s.outputMode == OutputMode::Merged) {
            // Named after the parent even when the parent is not whole. Then a whole clone's ROMs
            // still go in, under their plain names as long as no earlier clone took them.
            PlannedItemZip merged{parent.name, {}};
            for (std::size_t i = 0; i < family.items.size(); ++i) {
                if (whole[i]) {
                    const SoftwareItem& item = list.items[family.items[i]];
                    AddRoms(NeededRoms(item, s), i == 0 ? "" : item.name + "/", merged.entries);
                }
            }
            // A family whose whole items have disks but no needed ROMs gets no zip.
            if (!merged.entries.empty()) {
                zips.push_back(std::move(merged));
            }
            return zips;
        }
        const std::vector<RomLine> parentRoms = NeededRoms(parent, s);
        for (std::size_t i = 0; i < family.items.size(); ++i) {
            if (!whole[i]) {
                continue;
            }
            const SoftwareItem& item = list.items[family.items[i]];
            PlannedItemZip zip{item.name, {}};
            std::vector<RomLine> roms = NeededRoms(item, s);
            // Merged Split: what the parent's zip holds is found there.
            if (s.outputMode == OutputMode::MergedSplit && i > 0 && whole[0]) {
                // A parent that is not whole gets no zip, so its clones must then hold all their
                // ROMs themselves. Otherwise `held` is built by AddRoms as the parent's own
                // entries are. With a parent of CRCs 1 and 2 and a clone of CRCs 2 and 3, sizes
                // being equal for CRC 2, the clone's zip holds only CRC 3.
                std::vector<PlannedEntry> held;
                AddRoms(parentRoms, "", held);
                std::erase_if(roms, [&](const RomLine& rom) { return HoldsBytes(held, rom); });
            }
            AddRoms(roms, "", zip.entries);
            // A clone whose ROMs are all in the parent's zip is left without a zip of its own.
            if (!zip.entries.empty()) {
                zips.push_back(std::move(zip));
            }
        }
        return zips;
    }

    // The empty tables are static, so they outlive the returned environment. It points at this
    // Writer's memory budget and so must not outlive the Writer.
    CheckEnv EnvFor(const SoftwareList& list, ReadWarnings& warnings) {
        static const ListInfo kNoListing;
        static const BiosSets kNoBios;
        CheckEnv env{kNoListing,
                     kNoBios,
                     settings_.sourceFolders,
                     scratch_ + "unzip/",
                     settings_.newRomsDir + list.name + "/",
                     settings_.settings,
                     Reporter(log_),
                     zip_,
                     finder_,
                     warnings};
        env.appDir = settings_.appDir;
        env.cancel = settings_.cancel;
        env.sourceIndex = settings_.index;
        env.memory = &memory_;
        return env;
    }

    // Gathers the zip's ROMs from the index and writes it; false when some ROM was not there
    // after all (a file changed since the index was built: named in the warnings).
    bool WriteZip(CheckEnv& env, const PlannedItemZip& zip) {
        // Cancellation is looked at before each zip, so a call to stop takes effect between zips
        // even inside a large family.
        ThrowIfCancelled(settings_.cancel);
        RomList expected;
        for (const PlannedEntry& entry : zip.entries) {
            // Each ROM is asked for once, even if several entries were to hold it; the entries
            // look up their bytes again below.
            if (std::find(expected.begin(), expected.end(), entry.rom) == expected.end()) {
                expected.push_back(entry.rom);
            }
        }
        RomList found;
        GatheredRoms gathered(kGatheredMemory, &memory_);
        SetFolder setFolder(settings_.appDir, scratch_ + "set");
        GatherFromIndex(env, expected, found, gathered, setFolder);
        // Tested before ZipRomFiles is called, so that no zip is begun with a ROM lacking.
        for (const RomLine& rom : expected) {
            if (gathered.Find(rom) == nullptr) {
                return false;
            }
        }
        std::vector<OutputEntry> entries;
        for (const PlannedEntry& entry : zip.entries) {
            entries.push_back({gathered.EntryFor(entry.rom, entry.name), entry.rom, zip.name});
        }
        // TorrentZip demands deflate at level 9, so the user's compression level gives way to it.
        const int level = settings_.settings.torrentZip ? 9 : settings_.settings.compressionLevel;
        ZipRomFiles(env, zip.name + ".zip", entries, level);
        return true;
    }

    // The item's CHDs at LIST/ITEM/NAME.chd, where its search path begins; one found at that
    // place of the target folder (a rebuild of only what changed) stays there, kept.
    std::size_t PlaceChds(const SoftwareList& list, const SoftwareItem& item,
                          const std::vector<DiskFinding>& disks, SoftwareKept::List& kept) const {
        std::size_t placed = 0;
        for (const DiskFinding& finding : disks) {
            // The disk's name becomes part of a path below, so one that IsSafeName refuses is
            // passed over, as is a disk for which no file was found.
            if (!finding.file || !IsSafeName(finding.disk->disk.name)) {
                continue;
            }
            // The same ITEM/NAME form that KeptItemsView::OpenChd builds for its lookup; the two
            // must change together.
            const std::string inItem = item.name + "/" + finding.disk->disk.name;
            if (!settings_.targetFolder.empty() &&
                finding.file->path == settings_.targetFolder + list.name + "/" + inItem + ".chd") {
                kept.chds.insert(inItem);
                continue;
            }
            const std::string folder = settings_.newRomsDir + list.name + "/" + item.name;
            // Opened only when there is a CHD to place, so an item whose CHDs are all kept gets no
            // new folder here.
            Result<OwnFolder> open =
                OwnFolder::Open(settings_.appDir, folder, OwnFolder::IfMissing::Create);
            if (!open) {
                throw IoError(open.error());
            }
            const std::string name = finding.disk->disk.name + ".chd";
            PlaceChd(finding.file->path, (*open).Fd(), name, folder + "/" + name,
                     settings_.settings.linkChds ? SystemLink() : LinkFunction{});
            ++placed;
        }
        return placed;
    }

    // Shared by all workers and only read; it must outlive the Writer.
    const SoftwareRebuildSettings& settings_;
    ZipComponent zip_;
    FileFinder finder_;
    EventLog log_;
    MemoryBudget memory_{kWorkerMemory};
    std::string scratch_;
};

}  // namespace

// The lists are emptied in order and the first failure ends the call, so the folders before it are
// already emptied by then.
Result<void> EmptySoftwareFolders(const std::string& appDir, const std::string& newRomsDir,
                                  const StringList& lists) {
    for (const std::string& list : lists) {
        Result<OwnFolder> folder = OwnFolder::Open(appDir, newRomsDir + list);
        if (!folder) {
            return Failure{folder.error()};
        }
        if (Result<void> zips = (*folder).EmptyOfZips(); !zips) {
            return zips;
        }
        if (Result<void> chds = (*folder).EmptyOfSetChds(); !chds) {
            return chds;
        }
    }
    return {};
}

// Groups the lists as the rebuild does, so this is the total that familiesDone reaches when a run
// succeeds.
std::size_t SoftwareFamilyCount(const SoftwareLists& lists) {
    return FamiliesOf(lists).size();
}

SoftwareRebuilt RebuildSoftwareLists(const SoftwareLists& lists,
                                     const SoftwareRebuildSettings& settings,
                                     ReadWarnings& warnings) {
    std::vector<Family> families = FamiliesOf(lists);
    // `next` is the index of the family to hand out, `number` gives each Writer its scratch
    // folder.
    std::atomic<std::size_t> next{0}, number{0};
    std::atomic<std::size_t> zips{0}, chds{0};
    const auto listings = FileFinder::NewSharedListings();
    RunOnThreads(
        std::max(1u, settings.workers),
        [&] {
            Writer writer(settings, number++, listings);
            // fetch_add gives each index to one worker only. With 3 families and 2 workers, 0, 1
            // and 2 are handed out, and the 3 and 4 that follow end the two loops.
            for (std::size_t at; (at = next.fetch_add(1)) < families.size();) {
                SoftwareRebuilt rebuilt;
                try {
                    writer.Write(lists, families[at], rebuilt);
                } catch (...) {
                    next = families.size();  // the others stop at their next family
                    throw;
                }
                // Added after the whole family succeeded, so a family that throws adds nothing to
                // the totals.
                zips += rebuilt.zips;
                chds += rebuilt.chds;
                if (settings.familiesDone != nullptr) {
                    ++*settings.familiesDone;
                }
            }
        },
        settings.startThread);
    SoftwareRebuilt rebuilt{zips.load(), chds.load(), 0, {}};
    rebuilt.kept.targetFolder = settings.targetFolder;
    for (const Family& family : families) {
        for (const std::string& line : family.warnings.Lines()) {
            warnings.AddLine(line);
        }
        rebuilt.alreadyRight += family.alreadyRight;
        // Several families can belong to one list; Add unites their names under it.
        rebuilt.kept.Add(lists.lists[family.list].name, family.kept);
    }
    return rebuilt;
}

}  // namespace sw
