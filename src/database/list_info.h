#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
};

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
    // filtered text differs from `buffer`, that is, when the file must be rewritten.
    bool AssignFiltered(std::string buffer);

    // The same for the `size` bytes of text at `buffer`, taken over as well.
    bool AssignFiltered(std::unique_ptr<char[]> buffer, std::size_t size);

    // The kept lines as the filtered resource file holds them: each followed by CR LF.
    std::string_view FilteredText() const { return text_; }

    friend bool operator==(const ListInfo& a, const ListInfo& b);

  private:
    struct Line {
        std::uint64_t offset : 56;
        std::uint64_t kind : 8;
        std::size_t length;
    };
    // Keeps the lines of text_ that pass the filter; true when the text must be rewritten.
    bool Filter();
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
};

// True when the resource-file filter keeps `line` outside a `resource (` block. Inside one (a
// BIOS set) it keeps the block's "resource (" line, its name, description and rom lines and its
// closing ")": the program must know the BIOS sets and their ROMs, though they are no games.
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
};

// Loads the resource file at `resPath` into the empty `listInfo`, keeping only the lines the
// program uses, and rewrites the file with them (atomically). A missing file becomes an empty
// file. A file of which no line is kept but those of BIOS sets is left as it was (it is no game
// database), and `listInfo` stays empty. An XML listing is converted to the text lines first
// (see ConvertXmlListing), and so is CMPro text in another program's layout (see
// NormaliseCmproText).
ListInfoLoad NewLoadListInfo(const std::string& resPath, ListInfo& listInfo);

}  // namespace sw
