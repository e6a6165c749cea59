/*
 * Compares a folder of zips with a listing and returns the differences as lines of text. Auditor
 * first indexes the sets by name and groups the games into families; Run then reads the zips,
 * keeping the entries that pass the checks in zips_, and afterwards looks there for the ROMs of
 * the sets that must be whole. The order matters, since the second step sees only what the first
 * accepted. ReportedMissingSets gets set names out of a report's text, in the form AuditOutput
 * takes for the sets to leave out of that second step.
 */
#include "output_audit.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace sw::support {

namespace {

// Stands for "no set" where an index into the games is expected. Test for it before calling
// Game(), which does no range check.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Changes only A to Z, so the result does not depend on the locale and other bytes are compared as
// they are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string Hex(std::uint32_t crc) {
    // Eight hexadecimal digits and the closing NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

std::string Describe(std::uint32_t crc, std::uint64_t size) {
    return "crc " + Hex(crc) + " size " + std::to_string(size);
}

std::string Describe(const DatRom& rom) {
    return rom.crc == 0 ? "no known crc, size " + std::to_string(rom.size)
                        : Describe(rom.crc, rom.size);
}

// A set name that can be a zip's name in the output folder.
bool UsableName(const std::string& name) {
    // The length 3 is given so that the NUL counts as one of the forbidden characters; without it
    // the string would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Data of this CRC and size is the ROM; without a known CRC the size alone tells.
bool Matches(const DatRom& rom, std::uint32_t crc, std::uint64_t size) {
    return rom.size == size && (rom.crc == 0 || rom.crc == crc);
}

// Two ROMs without a known CRC count as the same when their sizes are equal.
bool SameRom(const DatRom& a, const DatRom& b) {
    return a.crc == b.crc && a.size == b.size;
}

// One entry as read back: the name split into the clone folder (Merged only) and the file name.
struct Entry {
    std::string stored;
    std::size_t folderOwner = kNone;  // the clone whose folder holds it, kNone at the top
    std::string name;                 // lower case
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// A ROM that the layout puts into a given zip, with the set that needs it.
struct Slot {
    // Points into the DatFile being audited, which must stay alive and unchanged meanwhile.
    const DatRom* rom;
    std::size_t owner;
};

struct ZipRead {
    // Stays false when the zip has no place in the layout or cannot be opened. Both are reported
    // at that point, so CheckRequiredSets then skips the zip.
    bool readable = false;
    std::vector<Entry> accepted;  // the entries that passed the entry checks
};

class Auditor {
  public:
    Auditor(const DatFile& dat, const std::string& newRomsDir, OutputLayout layout,
            const std::vector<std::string>& missing, const AuditOptions& options)
        : dat_(dat),
          dir_(newRomsDir),
          layout_(layout),
          missing_(missing.begin(), missing.end()),
          options_(options) {
        if (!dir_.empty() && dir_.back() != '/')
            dir_ += '/';
        // Games and BIOS sets go into separate maps, which is why Find never returns a BIOS set
        // and a romof chain of games ends there. When a name occurs twice in one map, emplace
        // keeps the first.
        for (std::size_t i = 0; i < dat_.games.size(); ++i)
            (dat_.games[i].resource ? biosByName_ : byName_).emplace(dat_.games[i].name, i);
        // Root needs the finished name map, so this is a second loop. BIOS sets keep kNone here
        // and have no group in members_.
        root_.assign(dat_.games.size(), kNone);
        for (std::size_t i = 0; i < dat_.games.size(); ++i) {
            if (dat_.games[i].resource)
                continue;
            root_[i] = Root(i);
            members_[root_[i]].push_back(i);
        }
    }

    // Meant to be called once: it moves the list of problems out of the object.
    std::vector<std::string> Run() {
        ReadZips();
        CheckRequiredSets();
        return std::move(problems_);
    }

  private:
    const DatGame& Game(std::size_t index) const { return dat_.games[index]; }

    std::size_t Find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? kNone : it->second;
    }

    // The family's parent: romof followed through game blocks (a BIOS block ends the chain).
    std::size_t Root(std::size_t index) const {
        // The limit ends a romof loop such as a to b to a, which the test for a set naming itself
        // does not catch. With c romof b, b romof a and a romof a BIOS set, the result for c is a.
        for (int guard = 0; guard < 16; ++guard) {
            std::size_t parent = Find(Game(index).romof);
            if (parent == kNone || parent == index)
                break;
            index = parent;
        }
        return index;
    }

    // The BIOS set (a resource block) that the set's romof chain leads to, or kNone.
    std::size_t BiosOf(std::size_t index) const {
        for (int guard = 0; guard < 16; ++guard) {
            // The BIOS map is asked before the games at each step, so a name present in both is
            // taken as the BIOS set here.
            auto bios = biosByName_.find(Game(index).romof);
            if (bios != biosByName_.end())
                return bios->second;
            std::size_t parent = Find(Game(index).romof);
            if (parent == kNone || parent == index)
                break;
            index = parent;
        }
        return kNone;
    }

    // A ROM the set takes from its BIOS set: by CRC, or by name for a ROM without one. In the
    // NeoGeo group also the four BIOS ROM names of the old listings.
    bool FromBios(std::size_t set, const DatRom& rom) const {
        // A BIOS set owns its ROMs; without this they could be taken for borrowed ones and drop
        // out of its own zip.
        if (Game(set).resource)
            return false;
        if (InNeoGeoGroup(set)) {
            const std::string name = Lower(rom.name);
            if (name == "neo-geo.rom" || name == "ng-sfix.rom" || name == "ng-sm1.rom" ||
                name == "ng-lo.rom")
                return true;
        }
        const std::size_t bios = BiosOf(set);
        if (bios == kNone)
            return false;
        return std::any_of(Game(bios).roms.begin(), Game(bios).roms.end(), [&](const DatRom& own) {
            // With a known CRC the name plays no part, so a BIOS ROM listed under another name in
            // the game is still recognised.
            return rom.crc != 0 ? own.crc == rom.crc : Lower(own.name) == Lower(rom.name);
        });
    }

    bool InNeoGeoGroup(std::size_t index) const {
        // Only the romof text is compared, so the group is recognised even if the listing has no
        // block of that name. The loop condition catches kNone once the chain runs out.
        for (int guard = 0; guard < 16 && index != kNone; ++guard) {
            if (Game(index).romof == "neogeo")
                return true;
            std::size_t parent = Find(Game(index).romof);
            if (parent == index)
                break;
            index = parent;
        }
        return false;
    }

    // The ROMs of the set that go into a zip of this layout (Merged: the set's part of its
    // parent's zip).
    std::vector<const DatRom*> LayoutRoms(std::size_t set) const {
        // Take a clone with ROM x, which has a merge name, and ROM y, which has none: Split gives
        // x and y, the other layouts only y. ROMs that come from the BIOS set are left out in all
        // layouts, while a BIOS set keeps its own.
        std::vector<const DatRom*> roms;
        const bool bios = Game(set).resource;
        for (const DatRom& rom : Game(set).roms)
            if ((bios || layout_ == OutputLayout::Split || rom.merge.empty()) &&
                !FromBios(set, rom))
                roms.push_back(&rom);
        return roms;
    }

    // The zip of this name: the sets whose ROMs it may hold. Empty (after a problem) when the
    // layout gives no zip of that name.
    std::vector<std::size_t> SetsOfZip(const std::string& zipFile, const std::string& name) {
        // A game is looked up first, so a BIOS set of the same name is not considered.
        std::size_t set = Find(name);
        if (set == kNone) {
            auto bios = biosByName_.find(name);
            if (bios != biosByName_.end() && options_.biosSets)
                return {bios->second};
            problems_.push_back(zipFile + (bios != biosByName_.end()
                                               ? ": a BIOS set, though BIOS sets were not checked"
                                               : ": names no set of the database"));
            return {};
        }
        if (layout_ != OutputLayout::Merged)
            return {set};
        if (root_[set] != set) {
            problems_.push_back(zipFile + ": " + name + " is a clone of " + Game(root_[set]).name +
                                "; in Merged its ROMs belong in " + Game(root_[set]).name + ".zip");
            return {};
        }
        // The group exists, because a set that is its own root was put into it by the constructor.
        return members_.at(set);
    }

    void ReadZips() {
        // With the error code, a folder that cannot be opened gives no files instead of an
        // exception; the required sets are then reported as having no zip.
        std::error_code error;
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(dir_, error))
            files.push_back(item.path().filename().string());
        // Directory order is up to the file system; sorting gives the problems a stable order.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            std::error_code ignored;
            if (!file.ends_with(".zip") ||
                !std::filesystem::is_regular_file(dir_ + file, ignored)) {
                problems_.push_back(file + ": not a zip");
                continue;
            }
            const std::string name = file.substr(0, file.size() - 4);
            // The record is made before the checks, so that a zip with a problem of its own is not
            // also reported as absent. References into a std::map stay valid as it grows.
            ZipRead& read = zips_[name];
            std::vector<std::size_t> sets = SetsOfZip(file, name);
            if (sets.empty())
                continue;
            // The ROMs that may be in this zip. For a Merged parent these come from the whole
            // family, each with the set that lists it, so one ROM can appear several times.
            std::vector<Slot> slots;
            for (std::size_t set : sets)
                for (const DatRom* rom : LayoutRoms(set))
                    slots.push_back({rom, set});
            std::optional<std::vector<Entry>> entries = ReadEntries(file);
            if (!entries)
                continue;
            read.readable = true;
            CheckEntries(file, sets, slots, *entries, read);
        }
    }

    std::optional<std::vector<Entry>> ReadEntries(const std::string& file) {
        int code = 0;
        // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening, so a damaged
        // structure can show up here before an entry is read.
        zip_t* zip = zip_open((dir_ + file).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (zip == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            problems_.push_back(file + ": cannot be opened: " + zip_error_strerror(&error));
            zip_error_fini(&error);
            return std::nullopt;
        }
        std::vector<Entry> entries;
        const zip_int64_t count = zip_get_num_entries(zip, 0);
        std::vector<char> buffer(1 << 16);
        for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
            zip_stat_t st;
            // The bits in `valid` tell which fields libzip has filled in; the name must be there
            // before it is used.
            if (zip_stat_index(zip, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
                problems_.push_back(file + ": entry " + std::to_string(i) + " cannot be read");
                continue;
            }
            Entry entry;
            entry.stored = st.name;
            zip_file_t* data = zip_fopen_index(zip, i, 0);
            bool ok = data != nullptr;
            uLong crc = crc32(0, nullptr, 0);
            // Reads to the end of the data, so that CRC and size are those of the extracted bytes
            // and not what the directory claims. A negative count is an error, zero is the end.
            while (ok) {
                zip_int64_t n = zip_fread(data, buffer.data(), buffer.size());
                if (n < 0)
                    ok = false;
                if (n <= 0)
                    break;
                crc =
                    crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
                entry.size += static_cast<std::uint64_t>(n);
            }
            if (!ok) {
                // The error belongs to the entry's handle if it was opened, otherwise to the zip.
                // Its text is used before zip_fclose because the handle owns it.
                zip_error_t* error =
                    data != nullptr ? zip_file_get_error(data) : zip_get_error(zip);
                problems_.push_back(file + ": " + entry.stored +
                                    ": cannot be extracted: " + zip_error_strerror(error));
            }
            if (data != nullptr)
                zip_fclose(data);
            if (!ok)
                continue;
            entry.crc = static_cast<std::uint32_t>(crc);
            // An entry that disagrees with its own directory is left out, so its ROM can also be
            // reported as lacking later.
            if ((st.valid & ZIP_STAT_CRC) != 0 && st.crc != entry.crc) {
                problems_.push_back(file + ": " + entry.stored + ": the zip's directory says " +
                                    Hex(st.crc) + " but the data has crc " + Hex(entry.crc));
                continue;
            }
            entries.push_back(std::move(entry));
        }
        // Closes the zip without writing anything to it.
        zip_discard(zip);
        return entries;
    }

    // Another ROM of the zip, not the same one, takes this name.
    static bool NameTaken(const std::vector<Slot>& slots, const Slot& slot) {
        // The slots include the one asked about, which SameRom rules out. If parent and clone both
        // list a.bin with the same CRC and size, the name is not taken; with different CRCs it is.
        const std::string name = Lower(slot.rom->name);
        return std::any_of(slots.begin(), slots.end(), [&](const Slot& other) {
            return Lower(other.rom->name) == name && !SameRom(*other.rom, *slot.rom);
        });
    }

    // Where the same bytes belong in the whole family: helps to tell one ROM taken for another.
    std::string WhoseBytes(std::size_t set, std::uint32_t crc, std::uint64_t size) const {
        // BIOS sets belong to no family, and their root_ is kNone, so the lookup below would fail
        // for them.
        if (Game(set).resource)
            return "";
        for (std::size_t member : members_.at(root_[set]))
            for (const DatRom& rom : Game(member).roms)
                if (rom.crc != 0 && rom.crc == crc && rom.size == size)
                    return " (the bytes of " + Game(member).name + "'s " + rom.name + ")";
        return "";
    }

    // An entry leaves at the first check it fails, giving one problem, and only those that pass
    // them all are copied to read.accepted.
    void CheckEntries(const std::string& file, const std::vector<std::size_t>& sets,
                      const std::vector<Slot>& slots, std::vector<Entry>& entries, ZipRead& read) {
        std::set<std::string> seen;
        for (Entry& entry : entries) {
            const std::string where = file + ": " + entry.stored;
            // The whole stored name is compared in lower case: "A.bin" and "a.bin" clash, but
            // "clone/a.bin" and "a.bin" do not.
            if (!seen.insert(Lower(entry.stored)).second) {
                problems_.push_back(where + ": stored twice");
                continue;
            }
            if (entry.stored.ends_with("/")) {
                problems_.push_back(where + ": a folder entry");
                continue;
            }
            std::string name = entry.stored;
            const std::size_t slash = name.find('/');
            if (slash != std::string::npos) {
                // Merged only: "clone/name" for a clone's own ROM whose name another ROM takes.
                const std::size_t owner = Find(name.substr(0, slash));
                // The folder must name a clone from this zip's family, not the parent itself, and
                // there may be only one level of it.
                if (layout_ != OutputLayout::Merged || owner == kNone || root_[owner] == owner ||
                    std::find(sets.begin(), sets.end(), owner) == sets.end() ||
                    name.find('/', slash + 1) != std::string::npos) {
                    problems_.push_back(where + ": a name with a folder");
                    continue;
                }
                entry.folderOwner = owner;
                name = name.substr(slash + 1);
            }
            entry.name = Lower(name);
            std::vector<const Slot*> named;
            // An entry at the top may belong to any set of the zip, one in a folder only to that
            // clone. Several slots can share a name with different contents, so they are all
            // collected before the data is compared.
            for (const Slot& slot : slots)
                if (Lower(slot.rom->name) == entry.name &&
                    (entry.folderOwner == kNone || slot.owner == entry.folderOwner))
                    named.push_back(&slot);
            if (named.empty()) {
                problems_.push_back(where + ": no ROM of that name belongs in this zip");
                continue;
            }
            const Slot* match = nullptr;
            // If several fit, the last one is kept; it serves only for the folder check below.
            for (const Slot* slot : named)
                if (Matches(*slot->rom, entry.crc, entry.size))
                    match = slot;
            if (match == nullptr) {
                std::string expected;
                for (const Slot* slot : named)
                    expected += (expected.empty() ? "" : " or ") + Describe(*slot->rom);
                problems_.push_back(where + ": " + Describe(entry.crc, entry.size) +
                                    WhoseBytes(sets.front(), entry.crc, entry.size) +
                                    ", but the ROM of that name has " + expected);
                continue;
            }
            // A folder is accepted only where it is needed. If the parent's a.bin has CRC 1 and
            // the clone's has CRC 2, "clone/a.bin" passes; if no other ROM has that name, it is a
            // problem.
            if (entry.folderOwner != kNone && !NameTaken(slots, *match)) {
                problems_.push_back(where + ": in its clone's folder, though no other ROM of " +
                                    "the family is named " + match->rom->name);
                continue;
            }
            read.accepted.push_back(entry);
        }
    }

    // True when an accepted entry is this ROM of this set.
    bool Holds(const ZipRead& read, const DatRom& rom, std::size_t set) const {
        // An entry at the top counts for whichever set of the zip lists it, so a ROM shared within
        // a family needs storing only once. An entry in a clone's folder counts for that clone
        // alone.
        const std::string name = Lower(rom.name);
        return std::any_of(read.accepted.begin(), read.accepted.end(), [&](const Entry& entry) {
            return entry.name == name && Matches(rom, entry.crc, entry.size) &&
                   (entry.folderOwner == kNone || entry.folderOwner == set);
        });
    }

    // The sets whose zips must be whole: the games of the groups checked and, with BIOS sets
    // checked, the BIOS sets they run on.
    std::vector<bool> RequiredSets() const {
        std::vector<bool> required(dat_.games.size(), false);
        for (std::size_t set = 0; set < dat_.games.size(); ++set) {
            // BIOS sets are passed over here and marked only through a game that runs on them. A
            // BIOS set used just by games left out is therefore not required.
            if (Game(set).resource || (InNeoGeoGroup(set) && !options_.neoGeo))
                continue;
            required[set] = true;
            const std::size_t bios = BiosOf(set);
            if (bios != kNone && options_.biosSets)
                required[bios] = true;
        }
        return required;
    }

    void CheckRequiredSets() {
        const std::vector<bool> required = RequiredSets();
        for (std::size_t set = 0; set < dat_.games.size(); ++set) {
            const DatGame& game = Game(set);
            if (!required[set] || missing_.count(game.name) != 0)
                continue;
            std::vector<const DatRom*> needed;
            // A ROM without a known CRC is demanded only with badDumpsMustExist; if it is present
            // anyway, CheckEntries has already compared its size.
            for (const DatRom* rom : LayoutRoms(set))
                if (rom->crc != 0 || options_.badDumpsMustExist)
                    needed.push_back(rom);
            // In Merged a clone's ROMs are looked for in its parent's zip: for clone b of a, a.zip
            // is opened up, but the problem is reported under b.
            const std::string zipName = layout_ == OutputLayout::Merged && !game.resource
                                            ? Game(root_[set]).name
                                            : game.name;
            // A set whose ROMs all come from elsewhere has nothing to store, so the lack of a zip
            // is no problem.
            if (needed.empty() || !UsableName(zipName))
                continue;
            auto zip = zips_.find(zipName);
            if (zip == zips_.end()) {
                problems_.push_back(game.name + ": not reported missing, but there is no " +
                                    zipName + ".zip");
                continue;
            }
            if (!zip->second.readable)
                continue;  // its problem is told already
            for (const DatRom* rom : needed)
                if (!Holds(zip->second, *rom, set))
                    problems_.push_back(game.name + ": not reported missing, but " + zipName +
                                        ".zip lacks " + rom->name + " (" + Describe(*rom) + ")");
        }
    }

    // Held by reference: the DatFile must outlive the Auditor, as the ROM pointers used during the
    // checks lead into it.
    const DatFile& dat_;
    std::string dir_;
    OutputLayout layout_;
    std::set<std::string> missing_;
    AuditOptions options_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::string, std::size_t> biosByName_;
    std::vector<std::size_t> root_;
    std::map<std::size_t, std::vector<std::size_t>> members_;  // by parent, in file order
    std::map<std::string, ZipRead> zips_;                      // by zip name without ".zip"
    std::vector<std::string> problems_;
};

// Takes off the CR that is left when a report with CR LF ends is cut at LF; the headings are
// compared exactly and would not match with it.
std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// A run of blanks separates like a single one and gives no empty word. The results are views into
// `line`, valid only as long as its text is.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos)
            words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

// Compares with OutputLayoutName, so the two stay in step, but a new layout must also be added to
// this list to be recognised. `layout` is left alone when nothing matches.
bool ParseOutputLayout(std::string_view text, OutputLayout& layout) {
    for (OutputLayout each : {OutputLayout::Merged, OutputLayout::Split, OutputLayout::MergedSplit})
        if (text == OutputLayoutName(each)) {
            layout = each;
            return true;
        }
    return false;
}

const char* OutputLayoutName(OutputLayout layout) {
    switch (layout) {
        case OutputLayout::Merged:
            return "merged";
        case OutputLayout::Split:
            return "split";
        case OutputLayout::MergedSplit:
            return "merged-split";
    }
    return "";
}

std::vector<std::string> AuditOutput(const DatFile& dat, const std::string& newRomsDir,
                                     OutputLayout layout,
                                     const std::vector<std::string>& setsReportedMissing,
                                     const AuditOptions& options) {
    return Auditor(dat, newRomsDir, layout, setsReportedMissing, options).Run();
}

std::vector<std::string> ReportedMissingSets(std::string_view reportText) {
    // Each group's list starts after its column heading and its rule, and ends at an empty
    // line. The Classic lines are "parent  name  description", the NeoGeo ones "name
    // description"; names hold no blanks.
    std::vector<std::string> sets;
    // The state tells what the next line is: outside a list, the rule under a heading, or a line
    // of one of the two kinds of list.
    enum { Outside, Rule, Classic, NeoGeo } state = Outside;
    bool classicList = false;
    std::size_t pos = 0;
    while (pos < reportText.size()) {
        std::size_t end = reportText.find('\n', pos);
        if (end == std::string_view::npos)
            end = reportText.size();
        const std::string_view line = WithoutLineEnd(reportText.substr(pos, end - pos));
        pos = end + 1;
        const std::vector<std::string_view> words = Words(line);
        switch (state) {
            case Outside:
                if (line == "Parent:   Missing:  Description:" ||
                    line == "Missing:  Description:") {
                    // Remembered across the rule line, since only the heading shows whether a
                    // parent column comes first.
                    classicList = line.starts_with("Parent");
                    state = Rule;
                }
                break;
            case Rule:
                // The line after a heading is skipped whatever it holds.
                state = classicList ? Classic : NeoGeo;
                break;
            case Classic:
            case NeoGeo:
                // A line of blanks only has no words either and also ends the list.
                if (words.empty()) {
                    state = Outside;
                } else if (state == NeoGeo) {
                    sets.emplace_back(words[0]);
                } else if (words.size() >= 2) {
                    // In "par  clo  Some Game" the set is the second word, "clo". A line with a
                    // single word is ignored.
                    sets.emplace_back(words[1]);
                }
                break;
        }
    }
    return sets;
}

}  // namespace sw::support
