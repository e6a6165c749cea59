#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/flawed_names.h"

namespace sw {

// What a kept line is, as far as the readers of ListInfo care: they look for these lines in
// every block, so the loader notes them while it passes each line anyway.
enum class LineKind : std::uint8_t {
    Other,
    GameStart,      // exactly "game ("
    ResourceStart,  // exactly "resource (": a BIOS set, whose ROMs games take
    BlockEnd,       // exactly ")"
    Romof,          // columns 2-6 "romof"
    Rom,            // columns 2-6 "rom ("
    DeviceStart,    // exactly "device (": a device set with ROMs, which games use
    Cloneof,        // begins "\tcloneof ": the parent of a clone
    DeviceRef,      // begins "\tdevice_ref ": a device the set uses
    Disk,           // begins "\tdisk ( ": a CHD the set needs
    Sampleof,       // begins "\tsampleof ": the sample set the machine's samples lie in
    Sample,         // begins "\tsample ": a sample (a recorded sound) the machine plays
};

// The first line of every resource file the filter writes, which lists no set. A file that
// passes the filter whole but lacks it (and any cloneof, device_ref, disk or device line) was
// written by an earlier version of the filter, which dropped those lines.
inline constexpr std::string_view kFilteredMark = "setwright database 2";

// The lines kept from the resource file, in file order, each exactly as in the file without
// its line end. The lines refer into one buffer that holds the file's text: the buffer is the
// filtered resource file itself (every kept line followed by CR LF), so writing it back costs
// no second copy.
class ListInfo {
  public:
    ListInfo() = default;
    ListInfo(const ListInfo& other);
    ListInfo& operator=(const ListInfo& other);
    ListInfo(ListInfo&& other) noexcept;
    ListInfo& operator=(ListInfo&& other) noexcept;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Line& line = lines_[index];
        return std::string_view(text_.data() + line.offset, line.length);
    }
    LineKind Kind(std::size_t index) const { return static_cast<LineKind>(lines_[index].kind); }
    void clear();

    // Takes over `buffer` (the resource file's text) and keeps those of its lines that pass the
    // resource-file filter. A line ends at CR LF, at LF or at a lone CR. Returns true when the
    // filtered text differs from `buffer`, that is, when the file must be rewritten. The
    // filtered text begins with kFilteredMark (which is no line of ListInfo); a text that
    // passes whole without it is kept as it is, and FromEarlierVersion() tells so. With
    // `converted` (the text of a converted XML or CMPro listing), the text is always written
    // anew, marked.
    bool AssignFiltered(std::string buffer, bool converted = false);

    // The same for the `size` bytes of text at `buffer`, taken over as well.
    bool AssignFiltered(std::unique_ptr<char[]> buffer, std::size_t size);

    // The kept lines as the filtered resource file holds them: each followed by CR LF, after
    // the mark line (none in a file of an earlier version, kept as it was).
    std::string_view FilteredText() const { return text_; }

    // True when the lines came from a resource file filtered by an earlier version of the
    // program: it holds no device sets, device_refs, disks or cloneof lines, though the listing
    // it was made of may have had them. The file is used as it is; MAME's listing put back into
    // the resource file brings them.
    bool FromEarlierVersion() const { return fromEarlierVersion_; }

    friend bool operator==(const ListInfo& a, const ListInfo& b);

  private:
    struct Line {
        std::uint64_t offset : 56;
        std::uint64_t kind : 8;
        std::size_t length;
    };
    // Keeps the lines of text_ that pass the filter; true when the text must be rewritten.
    bool Filter(bool converted);
    // Makes the kept lines the text: the mark line, then each kept line followed by CR LF.
    void WriteFiltered(std::vector<Line>& kept);
    // Points text_ at the whole of the storage in use (a string's bytes move with it).
    void Rebind();

    // The text the lines refer to, text_, is held in one of two ways: a string handed over
    // whole, or a buffer that the file was read into (a string would be zeroed first, a pass
    // over all of the file's bytes for nothing).
    std::string string_;
    std::unique_ptr<char[]> bytes_;
    std::size_t bytesSize_ = 0;
    std::string_view text_;
    std::vector<Line> lines_;
    bool fromEarlierVersion_ = false;
};

// True when the resource-file filter keeps `line` outside a `resource (` or `device (` block.
// Inside one (a BIOS or device set) it keeps the block's first line, its name, description, rom,
// cloneof, device_ref, disk, sample and sampleof lines and its closing ")": the program must know
// the BIOS and device sets and their ROMs, though they are no games.
bool KeepsResourceLine(std::string_view line);

// The size in bytes of the file, or -1 when it cannot be opened or is not a regular file.
std::int64_t Getfilesize(const std::string& path);

// How a load of the resource file went.
struct ListInfoLoad {
    // The new ResFileSize: the size of the file as it now stands, or -1 when it cannot be opened.
    std::int64_t resFileSize = -1;
    // The file exists but could not be read, or is an XML listing that cannot be converted: it
    // names the file and the cause; ListInfo stays empty and the file untouched.
    std::string error;
    // The lines were loaded, but the file could not be rewritten (it names the file and the
    // cause; the old file stays) or a fault in the XML was passed over (it names the file and
    // the line); the two are separated by "\r".
    std::string warning;
    // The sets whose names could not stand as the listing wrote them: read under the name
    // trimmed of blanks, or left out (see ConvertXmlListing and NormaliseCmproText).
    std::vector<FlawedSetName> flawedNames;
};

// Loads the resource file at `resPath` into the empty `listInfo`, keeping only the lines the
// program uses, and rewrites the file with them (atomically). A missing file becomes an empty
// file. A file of which no line is kept but those of BIOS and device sets without a rom line is
// left as it was (it is no game database), and `listInfo` stays empty; one that holds BIOS or
// device sets with ROMs (MAME's own DATs of BIOS and device sets) is a database. A file filtered
// by an earlier version is used as it is (see ListInfo::FromEarlierVersion). An XML listing is
// converted to the text lines first (see ConvertXmlListing), and so is CMPro text in another
// program's layout (see NormaliseCmproText). A text that ends inside a set's block, or XML that
// ends inside an element (a listing cut short), is an error that names the line where that
// block begins; ListInfo stays empty and the file untouched.
ListInfoLoad NewLoadListInfo(const std::string& resPath, ListInfo& listInfo);

}  // namespace sw
