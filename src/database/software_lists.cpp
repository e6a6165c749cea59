// Reading MAME's software lists with libxml2's streaming SAX parser, as MAME's own list parser
// (softlist.cpp) takes them: which rom entries are files, how long each file is, which disks
// are audited.

#include "database/software_lists.h"

#include <dirent.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "database/list_info.h"
#include "database/xml_sax.h"

namespace sw {

namespace {

// A number as MAME reads it (strtol with base 0: "0x20000", "147456"); none when it is not one.
bool ParseSize(std::string_view text, std::uint64_t& value) {
    if (text.empty()) {
        return false;
    }
    // strtoull needs terminated text, which a string_view does not promise, hence the copy. Base 0
    // also reads a leading 0 as octal, so "010" is 8. Text after the digits is ignored, and only
    // text without any leading number is refused.
    const std::string digits(text);
    char* end = nullptr;
    value = std::strtoull(digits.c_str(), &end, 0);
    return end != digits.c_str();
}

// Reads hexadecimal with or without "0x"; text with no hex digits gives 0.
std::uint32_t ParseCrc(std::string_view text) {
    const std::string digits(text);
    return static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// A missing or unknown status counts as Good.
DumpStatus StatusOf(std::string_view status) {
    return status == "nodump"    ? DumpStatus::NoDump
           : status == "baddump" ? DumpStatus::BadDump
                                 : DumpStatus::Good;
}

// Builds one list from the parser's events. Depths: 0 the list, 1 an item, 2 its description,
// year, publisher and parts, 3 a part's areas, 4 an area's rom and disk entries.
class ListBuilder {
  public:
    // The list is held by reference and filled as items end, so it must outlive the builder.
    explicit ListBuilder(SoftwareList& list) : list_(list) {}

    // Has to be called before parsing starts, because Stop hands this context to libxml2.
    void SetContext(xmlParserCtxtPtr context) { context_ = context; }
    const std::string& Failure() const { return failure_; }

    void Start(const xmlChar* name, int count, const xmlChar** atts) {
        // The depth is that of the element being opened, and it is counted for ignored elements
        // too, so that End stays in step. A rom entry in a dataarea of a part arrives as 4: list
        // 0, software 1, part 2, dataarea 3.
        const int depth = depth_++;
        if (depth == 0) {
            StartList(name, count, atts);
        } else if (!inItem_ && depth > 1) {
            // Everything inside a skipped item is passed over here, so the handlers below can rely
            // on item_ being the item in progress.
            return;
        } else if (depth == 1) {
            StartItem(name, count, atts);
        } else if (depth == 2) {
            StartItemChild(name, count, atts);
        } else if (depth == 3 && inPart_) {
            StartArea(name, count, atts);
        } else if (depth == 4 && inArea_) {
            if (IsXmlName(name, "rom")) {
                AddRom(count, atts);
            } else if (IsXmlName(name, "disk")) {
                AddDisk(count, atts);
            }
        }
    }

    void End() {
        // Lowering first gives the same depth that Start saw for this element, so the two can be
        // matched by number without looking at the name.
        const int depth = --depth_;
        if (depth == 1 && inItem_) {
            inItem_ = false;
            // The item joins the list only when its element closes. item_ is left moved-from, and
            // StartItem gives it a fresh value before it is used again.
            list_.items.push_back(std::move(item_));
        } else if (depth == 2) {
            text_ = nullptr;
            inPart_ = false;
        } else if (depth == 3 && inArea_) {
            // The last ROM of an area has no following entry to close it, so its size is settled
            // here. It also keeps a "continue" in the next area from adding to this area's file.
            EndFile();
            inArea_ = false;
        }
    }

    void Text(const xmlChar* text, int length) {
        if (text_ != nullptr) {
            // libxml2 may deliver one element's text in several calls, and not null-terminated, so
            // each piece is appended by its length.
            text_->append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        }
    }

    void Error(const xmlError& problem) {
        // Warnings are let through, while recoverable and fatal errors both count. Only the first
        // is kept, since later ones often just follow from it.
        if (problem.level >= XML_ERR_ERROR && failure_.empty()) {
            std::string message = problem.message != nullptr ? problem.message : "malformed XML";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
                message.pop_back();
            }
            failure_ = message + " (line " + std::to_string(problem.line) + ")";
        }
    }

  private:
    // The cause is stored before the parser is stopped, so an error that the stop itself raises
    // cannot replace it.
    void Stop(const std::string& cause) {
        if (failure_.empty()) {
            failure_ = cause;
        }
        xmlStopParser(context_);
    }

    void StartList(const xmlChar* name, int count, const xmlChar** atts) {
        if (!IsXmlName(name, "softwarelist")) {
            Stop("not a software list: its root element is <" +
                 std::string(reinterpret_cast<const char*>(name)) + ">");
            return;
        }
        list_.description = DecodedXmlAttribute(count, atts, "description");
    }

    void StartItem(const xmlChar* name, int count, const xmlChar** atts) {
        if (!IsXmlName(name, "software")) {
            // inItem_ is still false here, so Start ignores whatever this element contains.
            return;
        }
        item_ = SoftwareItem{};
        item_.name = DecodedXmlAttribute(count, atts, "name");
        item_.cloneof = DecodedXmlAttribute(count, atts, "cloneof");
        inItem_ = !item_.name.empty();  // MAME passes over an item without a name
    }

    void StartItemChild(const xmlChar* name, int count, const xmlChar** atts) {
        if (IsXmlName(name, "description")) {
            // Text appends straight into the field text_ points at until End clears it. The target
            // is inside item_, which is a member, so the pointer stays valid while the item is
            // being read.
            text_ = &item_.description;
        } else if (IsXmlName(name, "year")) {
            text_ = &item_.year;
        } else if (IsXmlName(name, "publisher")) {
            text_ = &item_.publisher;
        } else if (IsXmlName(name, "part")) {
            part_ = DecodedXmlAttribute(count, atts, "name");
            interface_ = DecodedXmlAttribute(count, atts, "interface");
            // A part lacking a name or an interface is not entered, and its areas are skipped with
            // it.
            inPart_ = !part_.empty() && !interface_.empty();
        }
    }

    void StartArea(const xmlChar* name, int count, const xmlChar** atts) {
        const bool disk = IsXmlName(name, "diskarea");
        if (!disk && !IsXmlName(name, "dataarea")) {
            return;
        }
        SoftwareArea area{part_, interface_, DecodedXmlAttribute(count, atts, "name"),
                          disk ? "" : std::string(XmlAttribute(count, atts, "size")), disk};
        // A data area needs both a name and a size, a disk area only a name. An area that fails is
        // not stored, and as inArea_ stays false its entries are skipped too; otherwise AreaIndex
        // would tie them to an earlier area.
        inArea_ = !area.name.empty() && (disk || !area.size.empty());
        if (inArea_) {
            item_.areas.push_back(std::move(area));
        }
    }

    // Gives the area pushed last, so it is meaningful only while inArea_ is set; Start calls
    // AddRom and AddDisk under that condition alone.
    std::uint16_t AreaIndex() const { return static_cast<std::uint16_t>(item_.areas.size() - 1); }

    // The file whose length the entries that follow add to, ended: its size is the longest run.
    void EndFile() {
        // Does nothing when no file is open, so it can be called at each possible end of a file.
        if (file_ >= 0) {
            item_.roms[static_cast<std::size_t>(file_)].rom.size = longest_;
        }
        file_ = -1;
    }

    // One file may be spread over several entries, and its length is the longest run they make. A
    // file of 0x100 followed by "continue" 0x80 has a run of 0x180; "reload" 0x100 starts again at
    // 0x100, leaving the longest at 0x180; a further "continue" 0x100 makes the run 0x200, and
    // that becomes the size. With no file open these entries still change the counters, but
    // EndFile ignores them and the next file resets both.
    void AddRom(int count, const xmlChar** atts) {
        std::uint64_t length = 0;
        if (!ParseSize(XmlAttribute(count, atts, "size"), length)) {
            return;  // MAME: "Incomplete rom definition"
        }
        const std::string_view flag = XmlAttribute(count, atts, "loadflag");
        if (flag == "continue" || flag == "ignore") {
            run_ += length;
            longest_ = std::max(longest_, run_);
            return;
        }
        if (flag == "reload" || flag == "reload_plain") {
            run_ = length;
            longest_ = std::max(longest_, run_);
            return;
        }
        // Closes the file before the checks below, so a "fill" or nameless entry also ends it, and
        // a "continue" after such an entry adds to no file.
        EndFile();
        std::string name = DecodedXmlAttribute(count, atts, "name");
        if (flag == "fill" || name.empty()) {
            return;
        }
        SoftwareRom rom;
        rom.status = StatusOf(XmlAttribute(count, atts, "status"));
        // A ROM never dumped (or, against the list's rules, given without a CRC) has none.
        const std::string_view crc = XmlAttribute(count, atts, "crc");
        // The size set here is only the first piece's length; EndFile overwrites it once the whole
        // file has been seen.
        rom.rom = RomLine{rom.status == DumpStatus::NoDump || crc.empty() ? 0 : ParseCrc(crc),
                          length, std::move(name)};
        rom.sha1 = LowerAscii(XmlAttribute(count, atts, "sha1"));
        rom.area = AreaIndex();
        // Taken before the push, so it is the new ROM's position. An index is kept, not a pointer,
        // because the vector may move its elements as it grows.
        file_ = static_cast<long>(item_.roms.size());
        run_ = longest_ = length;
        item_.roms.push_back(std::move(rom));
    }

    // MAME audits a disk that has a name and a SHA-1 (a disk never dumped may have none, and is
    // then no entry at all).
    void AddDisk(int count, const xmlChar** atts) {
        SoftwareDisk disk;
        disk.disk.name = DecodedXmlAttribute(count, atts, "name");
        disk.disk.sha1 = LowerAscii(XmlAttribute(count, atts, "sha1"));
        if (disk.disk.name.empty() || disk.disk.sha1.empty()) {
            return;
        }
        const DumpStatus status = StatusOf(XmlAttribute(count, atts, "status"));
        // Writes the status as one of three fixed words, so a missing or unknown one becomes
        // "good" and code that tests for "nodump" can compare plain text.
        disk.disk.status = status == DumpStatus::NoDump    ? "nodump"
                           : status == DumpStatus::BadDump ? "baddump"
                                                           : "good";
        disk.writeable = XmlAttribute(count, atts, "writeable") == "yes";
        disk.area = AreaIndex();
        item_.disks.push_back(std::move(disk));
    }

    SoftwareList& list_;
    xmlParserCtxtPtr context_ = nullptr;
    std::string failure_;
    int depth_ = 0;
    bool inItem_ = false, inPart_ = false, inArea_ = false;
    SoftwareItem item_;
    std::string part_, interface_;
    std::string* text_ = nullptr;
    long file_ = -1;  // the ROM the pieces that follow continue, in item_.roms; -1 none
    // run_ is the length since the file began or was last reloaded, longest_ the greatest value
    // run_ has had for the file.
    std::uint64_t run_ = 0, longest_ = 0;
};

// Reads up to the size the file had when opened. If it turns out shorter, the text is cut to what
// was read; bytes added later are not picked up. The error texts made here leave out the path,
// which ReadSoftwareList puts in front.
Result<std::string> ReadWhole(const std::string& path) {
    Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        return Failure{file.error()};
    }
    std::string text(file.value().size, '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(file.value().fd.get(), text.data() + have, text.size() - have);
        // A signal interrupted the read before it got any data, so it is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Failure{std::strerror(errno)};
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    return text;
}

bool IsListFileName(const std::string& name) {
    // The length test refuses a file called just ".xml", which would give a list without a name.
    return name.size() > 4 && name.ends_with(".xml") && IsSafeName(name.substr(0, name.size() - 4));
}

// The file's first bytes, up to the end of the root element's start tag (comments before it
// run to 72 KB in MAME 0.251's lists), read a piece at a time; at most 1 MB.
std::string HeadThroughRootTag(int fd) {
    constexpr std::size_t kPiece = 16 << 10, kMost = 1 << 20;
    std::string head;
    while (head.size() < kMost) {
        const std::size_t have = head.size();
        head.resize(have + kPiece);
        const ssize_t got = ::read(fd, head.data() + have, kPiece);
        // The buffer was grown by a whole piece before reading, so it is cut back to the bytes
        // that arrived; a failed read counts as none.
        head.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        // Searches from the start each time, because the tag may begin in one piece and end in
        // another.
        const std::size_t root = head.find("<softwarelist");
        if (got <= 0 || (root != std::string::npos && head.find('>', root) != std::string::npos)) {
            break;
        }
    }
    return head;
}

}  // namespace

const SoftwareItem* SoftwareList::Find(std::string_view item) const {
    // A binary search over byName_, so IndexItems must have run since items last changed. The
    // result points into items and is good only until that vector changes.
    const auto at = std::lower_bound(
        byName_.begin(), byName_.end(), item,
        [&](std::uint32_t index, std::string_view name) { return items[index].name < name; });
    return at != byName_.end() && items[*at].name == item ? &items[*at] : nullptr;
}

void SoftwareList::IndexItems() {
    byName_.resize(items.size());
    for (std::uint32_t i = 0; i < byName_.size(); ++i) {
        byName_[i] = i;
    }
    // A stable sort keeps items of the same name in listing order, so in each run of equals the
    // first is the one listed first and the rest can be dropped.
    std::stable_sort(byName_.begin(), byName_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return items[a].name < items[b].name;
    });
    // A name listed again keeps its first item, as MAME's lookup finds the first.
    std::vector<bool> keep(items.size(), true);
    // For items b, a, b the sorted indexes are 1, 0, 2. Item 2 has the same name as its neighbour
    // 0 and is marked for removal, leaving b, a.
    for (std::size_t i = 1; i < byName_.size(); ++i) {
        if (items[byName_[i]].name == items[byName_[i - 1]].name) {
            keep[byName_[i]] = false;
        }
    }
    if (std::find(keep.begin(), keep.end(), false) == keep.end()) {
        return;
    }
    std::vector<SoftwareItem> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (keep[i]) {
            kept.push_back(std::move(items[i]));
        }
    }
    items = std::move(kept);
    // Removing items shifts their positions, so the index is built anew. The second pass finds no
    // duplicates and returns early, so this recurses only once.
    IndexItems();
}

Result<SoftwareList> ParseSoftwareList(std::string_view xml, const std::string& path,
                                       std::string name) {
    SetUpLibxml();
    SoftwareList list;
    list.name = std::move(name);
    list.path = path;
    ListBuilder builder(list);
    xmlSAXHandler events = SaxEventsOf<ListBuilder>();
    // Declared after the builder and so destroyed before it, which means the context never holds a
    // pointer to a builder that is gone.
    std::unique_ptr<xmlParserCtxt, XmlContextFree> context(
        xmlCreatePushParserCtxt(&events, nullptr, nullptr, 0, path.c_str()));
    if (!context) {
        return Failure{"out of memory for the XML parser"};
    }
    context->_private = &builder;
    builder.SetContext(context.get());
    // No entity substitution, DTD loading or network: nothing but the file is read.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);
    // In pieces: libxml2 refuses to look through one huge piece for the end of a token.
    constexpr std::size_t kPiece = 1 << 16;
    int result = 0;
    // The last piece carries the terminate flag, which lets libxml2 report a document that ends
    // too soon. 100000 bytes go as 65536 and then 34464 with the flag. The body runs at least
    // once, so empty input is also ended and refused.
    do {
        const std::size_t piece = std::min(kPiece, xml.size());
        result = xmlParseChunk(context.get(), xml.data(), static_cast<int>(piece),
                               piece == xml.size() ? 1 : 0);
        xml.remove_prefix(piece);
    } while (result == 0 && builder.Failure().empty() && !xml.empty());
    // Each test covers something different: the builder's own refusals and reported errors, a
    // failing parser call, and XML that is not well formed. On any of them the partly filled list
    // is discarded.
    if (!builder.Failure().empty() || result != 0 || !context->wellFormed) {
        return Failure{
            path + ": " +
            (builder.Failure().empty() ? "the XML is not well formed" : builder.Failure())};
    }
    // Needed before the list is handed out, as Find searches the index. It holds positions, not
    // pointers, so moving the list afterwards does not upset it.
    list.IndexItems();
    return list;
}

Result<SoftwareList> ReadSoftwareList(const std::string& path, std::string name) {
    Result<std::string> text = ReadWhole(path);
    if (!text.ok()) {
        return Failure{path + ": " + text.error()};
    }
    return ParseSoftwareList(text.value(), path, std::move(name));
}

std::vector<SoftwareListFile> FindSoftwareLists(const StringList& hashFolders) {
    std::vector<SoftwareListFile> found;
    std::vector<std::string> names;
    for (const std::string& folder : hashFolders) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) {
            continue;
        }
        std::vector<SoftwareListFile> here;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string file = entry->d_name;
            // The paths are joined without a separator, so each folder must end in one.
            if (!IsListFileName(file) || !IsRegularFile(folder + file)) {
                continue;
            }
            std::string name = file.substr(0, file.size() - 4);
            // A list name found in an earlier folder wins over the same name in a later one. A
            // folder that cannot be opened is passed over without a report.
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                here.push_back({std::move(name), folder + file});
            }
        }
        for (SoftwareListFile& list : here) {
            names.push_back(list.name);
            found.push_back(std::move(list));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const SoftwareListFile& a, const SoftwareListFile& b) { return a.name < b.name; });
    return found;
}

std::size_t SoftwareLists::ItemCount() const {
    std::size_t count = 0;
    for (const SoftwareList& list : lists) {
        count += list.items.size();
    }
    return count;
}

SoftwareLists ReadSoftwareLists(const StringList& hashFolders, const StringList& only,
                                unsigned workers, const ThreadStarter& startThread) {
    std::vector<SoftwareListFile> files = FindSoftwareLists(hashFolders);
    SoftwareLists read;
    if (!only.empty()) {
        // Names asked for but not found are collected before the filter removes the files nobody
        // asked for. An empty `only` means no filter, so all lists are read.
        for (const std::string& name : only) {
            if (std::none_of(files.begin(), files.end(),
                             [&](const SoftwareListFile& file) { return file.name == name; })) {
                read.unknown.push_back(name);
            }
        }
        std::erase_if(files, [&](const SoftwareListFile& file) {
            return std::find(only.begin(), only.end(), file.name) == only.end();
        });
    }
    // The largest files first, so that no thread is left with a large one at the end.
    std::vector<std::size_t> order(files.size());
    std::vector<std::uint64_t> sizes(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        order[i] = i;
        // A negative file size is taken as 0, so it sorts last and does not turn into a huge
        // unsigned value.
        sizes[i] =
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, Getfilesize(files[i].path)));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    // Results are stored by file position, not in order of completion, so the lists come out in
    // name order however the threads run. A slot that no worker fills keeps this failure and ends
    // up as a warning.
    std::vector<Result<SoftwareList>> results(files.size(), Failure{"not read"});
    std::atomic<std::size_t> next{0};
    RunOnThreads(
        workers == 0 ? UsableCores() : workers,
        [&] {
            // fetch_add hands each position to one worker only, so no two write the same result
            // and no lock is needed. The lambda uses locals by reference, so RunOnThreads must not
            // return before all workers are done.
            for (std::size_t at; (at = next.fetch_add(1)) < order.size();) {
                const SoftwareListFile& file = files[order[at]];
                results[order[at]] = ReadSoftwareList(file.path, file.name);
            }
        },
        startThread);
    for (Result<SoftwareList>& result : results) {
        if (result.ok()) {
            read.lists.push_back(std::move(result.value()));
        } else {
            read.warnings.push_back("Cannot read the software list " + result.error());
        }
    }
    return read;
}

std::vector<SoftwareListTitle> SoftwareListTitles(const StringList& hashFolders) {
    std::vector<SoftwareListTitle> titles;
    for (const SoftwareListFile& file : FindSoftwareLists(hashFolders)) {
        // The title is added whatever happens next; a file that cannot be opened or parsed just
        // keeps an empty description.
        SoftwareListTitle title{file.name, ""};
        Result<RegularFile> opened = OpenRegularFileForReading(file.path);
        if (opened.ok()) {
            const std::string head = HeadThroughRootTag(opened.value().fd.get());
            // The root element's start tag, closed so the parser reads it and no more.
            const std::size_t root = head.find("<softwarelist");
            const std::size_t close = root == std::string::npos ? root : head.find('>', root);
            if (close != std::string::npos) {
                std::string tag = head.substr(root, close - root);
                // The cut leaves out the ">". A tag already ending in "/" gets only that back, and
                // any other gets "/>", which makes the root element a complete document with no
                // items.
                tag += tag.ends_with('/') ? ">" : "/>";
                if (Result<SoftwareList> list = ParseSoftwareList(tag, file.path, file.name)) {
                    title.description = list.value().description;
                }
            }
        }
        titles.push_back(std::move(title));
    }
    return titles;
}

}  // namespace sw
