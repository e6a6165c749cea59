#include "database/list_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/atomic_write.h"
#include "base/regular_file.h"
#include "base/text.h"
#include "database/cmpro_text.h"
#include "database/listing_end.h"
#include "database/xml_listing.h"

namespace sw {

namespace {

// The CR and LF bytes of a text, in order. Every byte of the file passes through here once,
// so it takes 64 bytes at a time: each block gives a mask of its line-end bytes, and each line
// end then costs one bit scan, with no loop whose end depends on the length of the line.
class LineEndFinder {
  public:
    static constexpr std::size_t kBlock = 64;

    explicit LineEndFinder(std::string_view text) : text_(text) {}

    // The position of the next CR or LF after the last one given, or the text's size.
    std::size_t Next() {
        while (mask_ == 0) {
            if (next_ >= text_.size()) {
                return text_.size();
            }
            Load();
        }
        const std::size_t at = block_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
        mask_ &= mask_ - 1;
        return at;
    }

  private:
    // Bit i is set when byte i of the 64 at `p` is a CR or an LF.
    static std::uint64_t Mask(const char* p) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const auto hits = [&](int part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const int bits = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
            return static_cast<std::uint64_t>(static_cast<unsigned>(bits));
        };
        return hits(0) | hits(1) << 16 | hits(2) << 32 | hits(3) << 48;
#else
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            mask |= static_cast<std::uint64_t>(p[i] == '\r' || p[i] == '\n') << i;
        }
        return mask;
#endif
    }

    // Takes the block at next_; the last one may be shorter than kBlock.
    void Load() {
        block_ = next_;
        const std::size_t left = text_.size() - block_;
        if (left >= kBlock) {
            mask_ = Mask(text_.data() + block_);
            next_ = block_ + kBlock;
            return;
        }
        char tail[kBlock] = {};  // the bytes past the text are NUL, no line end
        std::memcpy(tail, text_.data() + block_, left);
        mask_ = Mask(tail);
        next_ = text_.size();
    }

    std::string_view text_;
    std::size_t block_ = 0;  // the first byte that mask_ describes
    std::size_t next_ = 0;   // the first byte not yet in a mask
    std::uint64_t mask_ = 0;
};

// The first bytes of a line as one number (byte i of the line in bits 8i to 8i+7), with NUL
// in place of the bytes past its end: the filter's tests of a line's start and of whole short
// lines become a few compares, without branches that the mix of lines would keep mispredicting.
class LineStart {
  public:
    LineStart(std::string_view text, std::size_t offset, std::size_t length) : length_(length) {
        std::uint64_t word = 0;
        if (text.size() - offset >= 8) {
            std::memcpy(&word, text.data() + offset, 8);
        } else {
            std::memcpy(&word, text.data() + offset, text.size() - offset);
        }
        word = FromLittleEndian(word);
        word_ = length >= 8 ? word : word & ((std::uint64_t{1} << (8 * length)) - 1);
    }

    // The first n (at most 8) bytes are `text`, which holds no NUL.
    template <std::size_t N>
    bool StartsWith(const char (&text)[N]) const {
        static_assert(N >= 2 && N <= 9);
        constexpr std::size_t n = N - 1;
        constexpr std::uint64_t mask =
            n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
        return (word_ & mask) == Pack(text);
    }
    // Bytes 2 to 6 (columns 2-6) are `text`; the line has at least 6 bytes.
    bool ColumnsTwoToSixAre(const char (&text)[6]) const {
        return ((word_ >> 8) & 0xFFFFFFFFFFull) == Pack(text);
    }
    std::size_t Length() const { return length_; }

  private:
    template <std::size_t N>
    static constexpr std::uint64_t Pack(const char (&text)[N]) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        }
        return value;
    }
    static std::uint64_t FromLittleEndian(std::uint64_t word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap64(word);
#else
        return word;
#endif
    }

    std::uint64_t word_ = 0;
    std::size_t length_ = 0;
};

// What the readers of ListInfo look for in a kept line, whose whole text is `text`.
LineKind KindOf(const LineStart& line, std::string_view text) {
    const std::size_t length = line.Length();
    LineKind kind = LineKind::Other;
    kind = length == 1 && line.StartsWith(")") ? LineKind::BlockEnd : kind;
    kind = length == 6 && line.StartsWith("game (") ? LineKind::GameStart : kind;
    kind = length == 10 && text == "resource (" ? LineKind::ResourceStart : kind;
    kind = length >= 6 && line.ColumnsTwoToSixAre("romof") ? LineKind::Romof : kind;
    kind = length >= 6 && line.ColumnsTwoToSixAre("rom (") ? LineKind::Rom : kind;
    kind = length == 8 && line.StartsWith("device (") ? LineKind::DeviceStart : kind;
    kind = text.starts_with("\tcloneof ") ? LineKind::Cloneof : kind;
    kind = text.starts_with("\tdevice_ref ") ? LineKind::DeviceRef : kind;
    kind = line.StartsWith("\tdisk ( ") ? LineKind::Disk : kind;
    kind = text.starts_with("\tsample ") ? LineKind::Sample : kind;
    kind = text.starts_with("\tsampleof ") ? LineKind::Sampleof : kind;
    return kind;
}

std::string CauseOf(int err) {
    return std::strerror(err);
}

void SetError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

enum class ReadResult { Read, Missing, Unreadable };

// Reads the whole file with one read into one buffer (more reads only if it grew meanwhile).
// The buffer is not zeroed first: the read fills it.
ReadResult ReadWholeFile(const std::string& path, std::unique_ptr<char[]>& buffer,
                         std::size_t& size, std::string* error) {
    size = 0;
    Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        if (file.failure().errorNumber == ENOENT) {
            return ReadResult::Missing;
        }
        SetError(error, "Cannot read \"" + path + "\": " + file.error());
        return ReadResult::Unreadable;
    }
    const int fd = file.value().fd.get();
    std::size_t capacity = static_cast<std::size_t>(file.value().size);
    buffer.reset(new char[capacity > 0 ? capacity : 1]);
    std::size_t got = 0;
    for (;;) {
        // Once the buffer is full, a small read tells whether the file grew meanwhile; only
        // then does the buffer grow.
        char more[4096];
        const bool full = got == capacity;
        const ssize_t n =
            full ? ::read(fd, more, sizeof more) : ::read(fd, buffer.get() + got, capacity - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            buffer.reset();
            SetError(error, "Cannot read \"" + path + "\": " + CauseOf(err));
            return ReadResult::Unreadable;
        }
        if (n == 0) {
            break;
        }
        if (full) {
            capacity = std::max(2 * capacity, got + static_cast<std::size_t>(n));
            std::unique_ptr<char[]> grown(new char[capacity]);
            std::memcpy(grown.get(), buffer.get(), got);
            std::memcpy(grown.get() + got, more, static_cast<std::size_t>(n));
            buffer = std::move(grown);
        }
        got += static_cast<std::size_t>(n);
    }
    size = got;
    return ReadResult::Read;
}

// True when a line was kept outside the blocks of BIOS and device sets (the first line, nearly
// always), or such a block holds a rom line: a listing of BIOS and device sets alone (MAME's
// own DATs of them) is a database too, a page or notes that merely name a BIOS set are not.
bool HoldsSets(const ListInfo& listInfo) {
    bool inBlock = false;
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        const bool opens = kind == LineKind::ResourceStart || kind == LineKind::DeviceStart;
        if ((!inBlock && !opens) || (inBlock && kind == LineKind::Rom)) {
            return true;
        }
        inBlock = opens || (inBlock && kind != LineKind::BlockEnd);
    }
    return false;
}

}  // namespace

ListInfo::ListInfo(const ListInfo& other)
    : string_(other.text_), lines_(other.lines_), fromEarlierVersion_(other.fromEarlierVersion_) {
    Rebind();
}

ListInfo& ListInfo::operator=(const ListInfo& other) {
    if (this != &other) {
        string_.assign(other.text_);
        bytes_.reset();
        bytesSize_ = 0;
        lines_ = other.lines_;
        fromEarlierVersion_ = other.fromEarlierVersion_;
        Rebind();
    }
    return *this;
}

ListInfo::ListInfo(ListInfo&& other) noexcept
    : string_(std::move(other.string_)),
      bytes_(std::move(other.bytes_)),
      bytesSize_(std::exchange(other.bytesSize_, 0)),
      lines_(std::move(other.lines_)),
      fromEarlierVersion_(other.fromEarlierVersion_) {
    Rebind();
    other.clear();
}

ListInfo& ListInfo::operator=(ListInfo&& other) noexcept {
    if (this != &other) {
        string_ = std::move(other.string_);
        bytes_ = std::move(other.bytes_);
        bytesSize_ = std::exchange(other.bytesSize_, 0);
        lines_ = std::move(other.lines_);
        fromEarlierVersion_ = other.fromEarlierVersion_;
        Rebind();
        other.clear();
    }
    return *this;
}

void ListInfo::Rebind() {
    text_ = bytes_ ? std::string_view(bytes_.get(), bytesSize_) : std::string_view(string_);
}

void ListInfo::clear() {
    string_.clear();
    string_.shrink_to_fit();
    bytes_.reset();
    bytesSize_ = 0;
    text_ = std::string_view();
    lines_.clear();
    lines_.shrink_to_fit();
    fromEarlierVersion_ = false;
}

bool KeepsResourceLine(std::string_view line) {
    if (line == ")") {
        return true;
    }
    const std::string_view prefix = line.substr(0, 3);
    return prefix == "\tro" || prefix == "gam" || prefix == "\tna" || prefix == "\tde" ||
           line.starts_with("\tcloneof") || line.starts_with("\tdisk (") ||
           line.starts_with("\tsample");
}

bool ListInfo::AssignFiltered(std::string buffer, bool converted) {
    clear();
    string_ = std::move(buffer);
    Rebind();
    return Filter(converted);
}

bool ListInfo::AssignFiltered(std::unique_ptr<char[]> buffer, std::size_t size) {
    clear();
    bytes_ = std::move(buffer);
    bytesSize_ = bytes_ ? size : 0;
    Rebind();
    return Filter(false);
}

namespace {

// The length of the mark line at the start of `text` with its line end, or 0 when the text
// does not begin with it. `crLf` tells whether it ends at CR LF.
std::size_t MarkLength(std::string_view text, bool& crLf) {
    crLf = false;
    if (!text.starts_with(kFilteredMark)) {
        return 0;
    }
    const std::string_view rest = text.substr(kFilteredMark.size());
    crLf = rest.starts_with("\r\n");
    if (crLf) {
        return kFilteredMark.size() + 2;
    }
    const bool ends = rest.empty() || rest.front() == '\r' || rest.front() == '\n';
    return ends ? kFilteredMark.size() + (rest.empty() ? 0 : 1) : 0;
}

// True for the kinds of line that the filter of earlier versions dropped.
bool IsNewKind(LineKind kind) {
    return kind == LineKind::DeviceStart || kind == LineKind::Cloneof ||
           kind == LineKind::DeviceRef || kind == LineKind::Disk || kind == LineKind::Sample ||
           kind == LineKind::Sampleof;
}

}  // namespace

bool ListInfo::Filter(bool converted) {
    const std::string_view buffer = text_;
    // First pass: find the kept lines in the raw text.
    std::vector<Line> kept;
    kept.reserve(buffer.size() / 64);
    bool markCrLf = false;
    const std::size_t mark = MarkLength(buffer, markCrLf);
    bool unchanged = !converted && (mark == 0 || markCrLf);
    bool newKinds = false;
    bool inBlock = false;    // in a block opened by a line that begins "res", or "device ("
    bool keptBlock = false;  // the block inBlock marks opened with "resource (" or "device ("
    LineEndFinder ends(buffer);
    if (mark > 0) {
        ends.Next();
        if (markCrLf) {
            ends.Next();
        }
    }
    // A line ends at CR LF, at LF or at a lone CR.
    for (std::size_t offset = mark; offset < buffer.size();) {
        const std::size_t end = ends.Next();
        const bool crLf = end + 1 < buffer.size() && buffer[end] == '\r' && buffer[end + 1] == '\n';
        if (crLf) {
            ends.Next();  // the LF of this CR LF, the very next line-end byte
        }
        const std::size_t length = end - offset;
        const LineStart line(buffer, offset, length);
        // As KeepsResourceLine and the `resource (` rule, in plain logic on the line's start.
        // A block opened by exactly "resource (" (a BIOS set) or "device (" (a device set)
        // keeps that line and its attribute lines and its ")"; its other lines, a "game ("
        // too, are dropped. A block opened by any other line that begins "res" is dropped
        // whole. Either runs to its ")" or to the end of the text.
        const bool close = length == 1 && line.StartsWith(")");
        const bool resourceStart = line.StartsWith("res");
        const bool attribute = line.StartsWith("\tro") | line.StartsWith("\tna") |
                               line.StartsWith("\tde") | line.StartsWith("\tcloneof") |
                               line.StartsWith("\tdisk (") | line.StartsWith("\tsample");
        const bool keepable = close | attribute | line.StartsWith("gam");
        const bool opensDevice = !inBlock && length == 8 && line.StartsWith("device (");
        const bool opensBlock = opensDevice || (!inBlock && resourceStart && length == 10 &&
                                                buffer.substr(offset, length) == "resource (");
        const bool keep =
            inBlock ? keptBlock & (close | attribute) : opensBlock | (!resourceStart & keepable);
        if (!inBlock) {
            keptBlock = opensBlock;
        }
        inBlock = inBlock ? !close : resourceStart | opensDevice;
        if (keep) {
            const LineKind kind = KindOf(line, buffer.substr(offset, length));
            newKinds = newKinds | IsNewKind(kind);
            kept.push_back({offset, static_cast<std::uint8_t>(kind), length});
        }
        unchanged = unchanged & keep & crLf;
        offset = end == buffer.size() ? end : end + (crLf ? 2 : 1);
    }
    // A file that passes whole without the mark, and without any line that only this version
    // keeps, was written by the filter of an earlier version: it is kept as it is.
    fromEarlierVersion_ = unchanged && mark == 0 && !newKinds && !kept.empty();
    if (unchanged && (mark > 0 || fromEarlierVersion_ || kept.empty())) {
        // Already the filtered file: keep the text as it is, no copy.
        lines_ = std::move(kept);
        return false;
    }
    WriteFiltered(kept);
    return true;
}

void ListInfo::WriteFiltered(std::vector<Line>& kept) {
    const std::string_view buffer = text_;
    std::size_t total = kept.empty() ? 0 : kFilteredMark.size() + 2;
    for (const Line& line : kept) {
        total += line.length + 2;
    }
    // The filtered text is written once, without zeroing its buffer first.
    std::unique_ptr<char[]> filtered(new char[total > 0 ? total : 1]);
    char* out = filtered.get();
    if (!kept.empty()) {
        std::memcpy(out, kFilteredMark.data(), kFilteredMark.size());
        out += kFilteredMark.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    for (Line& line : kept) {
        std::memcpy(out, buffer.data() + line.offset, line.length);
        line.offset = static_cast<std::uint64_t>(out - filtered.get());
        out += line.length;
        *out++ = '\r';
        *out++ = '\n';
    }
    string_.clear();
    string_.shrink_to_fit();
    bytes_ = std::move(filtered);
    bytesSize_ = total;
    Rebind();
    lines_ = std::move(kept);
}

bool operator==(const ListInfo& a, const ListInfo& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

std::int64_t Getfilesize(const std::string& path) {
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    return file.ok() ? static_cast<std::int64_t>(file.value().size) : -1;
}

namespace {

std::int64_t KeepFiltered(const std::string& resPath, ListInfo& listInfo, bool changed,
                          ReadResult read, const std::string& warning, std::string* error);

// An XML listing converted as it is read, so that the file never stands in memory whole.
// Returns false when the file is no XML listing, or one that must be read whole (a bare "&"):
// the caller then reads it as any other file. When true, `read` tells how it went.
bool ConvertXmlAsRead(const std::string& resPath, ConvertedListing& converted, ReadResult& read,
                      std::string* error) {
    const Result<RegularFile> file = OpenRegularFileForReading(resPath);
    if (!file.ok()) {
        return false;
    }
    const int fd = file.value().fd.get();
    char head[4096];
    ssize_t got = -1;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    const std::string_view start(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got <= 0 || !LooksLikeXml(start)) {
        return false;
    }
    std::string why;
    const XmlFileResult result = ConvertXmlFile(fd, start, converted, why);
    switch (result) {
        case XmlFileResult::Converted:
            read = ReadResult::Read;
            return true;
        case XmlFileResult::Refused:
            SetError(error, "Cannot read \"" + resPath + "\" as an XML listing: " + why);
            read = ReadResult::Unreadable;
            return true;
        case XmlFileResult::Unreadable:
            SetError(error, "Cannot read \"" + resPath + "\": " + why);
            read = ReadResult::Unreadable;
            return true;
        case XmlFileResult::NeedsWholeText:
            break;
    }
    return false;
}

// How the text of the file became the lines: whether they differ from the file, a fault passed
// over, and the set names that could not stand as written.
struct TextReading {
    bool changed = true;
    std::string warning;
    std::vector<FlawedSetName> flawedNames;
};

// Makes ListInfo of the file's whole text, in any of its forms. False when it cannot be read
// (`error` then names the file and the cause): XML that cannot be converted, or a listing
// that ends inside a set's block (cut short).
bool ReadListingText(const std::string& resPath, std::unique_ptr<char[]> buffer, std::size_t size,
                     ListInfo& listInfo, TextReading& reading, std::string* error) {
    const std::string_view text(buffer.get(), size);
    const std::string cannotRead = "Cannot read \"" + resPath + "\"";
    if (LooksLikeXml(text)) {
        Result<ConvertedListing> converted = ConvertXmlListing(text);
        if (!converted) {
            SetError(error, cannotRead + " as an XML listing: " + converted.error());
            return false;
        }
        reading.warning = std::move(converted->warning);
        reading.flawedNames = std::move(converted->flawedNames);
        listInfo.AssignFiltered(std::move(converted->text), true);
        return true;
    }
    if (NeedsCmproNormalising(text)) {
        // CMPro text in another program's layout becomes MAME's own layout first.
        std::string lines;
        CmproReading cmpro;
        NormaliseCmproText(text, lines, &cmpro);
        if (cmpro.unfinishedLine != 0) {
            SetError(error, cannotRead + ": " + CutShortText("the block", cmpro.unfinishedLine));
            return false;
        }
        reading.flawedNames = std::move(cmpro.flawedNames);
        reading.changed = listInfo.AssignFiltered(std::move(lines), true);
        return true;
    }
    if (const std::size_t line = UnfinishedBlockLine(text); line != 0) {
        SetError(error, cannotRead + ": " + CutShortText("the block", line));
        return false;
    }
    // The one place where the file's text becomes ListInfo's lines.
    reading.changed = listInfo.AssignFiltered(std::move(buffer), size);
    return true;
}

// NewLoadListInfo's work: the new ResFileSize; `error` receives a failure to read (ListInfo
// then empty) or the notes of a load that went on.
std::int64_t LoadListInfo(const std::string& resPath, ListInfo& listInfo,
                          std::vector<FlawedSetName>& flawedNames, std::string* error) {
    {
        ConvertedListing converted;
        ReadResult streamed = ReadResult::Missing;
        if (ConvertXmlAsRead(resPath, converted, streamed, error)) {
            if (streamed == ReadResult::Unreadable) {
                return Getfilesize(resPath);  // the user's file stays as it is
            }
            flawedNames = std::move(converted.flawedNames);
            listInfo.AssignFiltered(std::move(converted.text), true);
            return KeepFiltered(resPath, listInfo, true, streamed, "", error);
        }
    }
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
    const ReadResult read = ReadWholeFile(resPath, buffer, size, error);
    if (read == ReadResult::Unreadable) {
        // The user's file stays as it is: replacing it with an empty one would lose it.
        return Getfilesize(resPath);
    }
    TextReading reading;
    if (read == ReadResult::Read &&
        !ReadListingText(resPath, std::move(buffer), size, listInfo, reading, error)) {
        return Getfilesize(resPath);  // the user's file stays as it is, ListInfo empty
    }
    flawedNames = std::move(reading.flawedNames);
    return KeepFiltered(resPath, listInfo, reading.changed, read, reading.warning, error);
}

// Writes the kept lines back as the resource file, unless they are no game database; returns
// ResFileSize.
std::int64_t KeepFiltered(const std::string& resPath, ListInfo& listInfo, bool changed,
                          ReadResult read, const std::string& warning, std::string* error) {
    // A file of which nothing was kept but BIOS sets is no game database (a zipped DAT, a web
    // page, notes that name a BIOS set): it is the user's, and stays as it was.
    if (read == ReadResult::Read && !HoldsSets(listInfo)) {
        listInfo.clear();
        return Getfilesize(resPath);
    }
    // A missing file becomes an empty one; a file that is already in filtered form is not
    // written again. The new text goes to a file beside the old one and is renamed over it,
    // so a failed write leaves the old file whole.
    if (changed || read == ReadResult::Missing) {
        const Result<void> written = WriteFileAtomically(resPath, listInfo.FilteredText());
        if (!written && error != nullptr) {
            *error = written.error();
        }
    }
    if (!warning.empty() && error != nullptr) {
        const std::string note = "\"" + resPath + "\", " + warning;
        *error = error->empty() ? note : *error + "\r" + note;
    }
    return Getfilesize(resPath);
}

}  // namespace

ListInfoLoad NewLoadListInfo(const std::string& resPath, ListInfo& listInfo) {
    ListInfoLoad load;
    std::string said;
    load.resFileSize = LoadListInfo(resPath, listInfo, load.flawedNames, &said);
    (listInfo.empty() ? load.error : load.warning) = std::move(said);
    return load;
}

}  // namespace sw
