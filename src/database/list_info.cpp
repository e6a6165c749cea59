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

#include "database/text.h"
#include "database/xml_listing.h"

namespace sw {

namespace {

// The position of the first CR or LF at or after `from`, or the text's size. Every byte of
// the file passes through here once, so it looks at 16 bytes at a time where it can.
std::size_t FindLineEnd(std::string_view text, std::size_t from) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (hits != 0) {
            return static_cast<std::size_t>(p - begin) +
                   static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n') {
            return static_cast<std::size_t>(p - begin);
        }
    }
    return text.size();
}

// Walks the lines of a text: a line ends at CR LF, at LF or at a lone CR.
class LineScanner {
  public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Position() const { return pos_; }

    // The next line without its line end; `crLf` tells whether it ended with CR LF.
    std::string_view Next(bool& crLf) {
        const std::size_t end = FindLineEnd(text_, pos_);
        const std::string_view line = text_.substr(pos_, end - pos_);
        crLf = false;
        if (end >= text_.size()) {
            pos_ = text_.size();
        } else if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') {
            crLf = true;
            pos_ = end + 2;
        } else {
            pos_ = end + 1;
        }
        return line;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// What the readers of ListInfo look for in a kept line.
LineKind KindOf(std::string_view line) {
    if (line.size() == 1) {
        return line[0] == ')' ? LineKind::BlockEnd : LineKind::Other;
    }
    if (line == "game (") {
        return LineKind::GameStart;
    }
    if (line.size() >= 6) {
        const std::string_view columns = line.substr(1, 5);  // columns 2-6
        if (columns == "romof") {
            return LineKind::Romof;
        }
        if (columns == "rom (") {
            return LineKind::Rom;
        }
    }
    return LineKind::Other;
}

bool IsResourceStart(std::string_view line) {
    return line.substr(0, 3) == "res";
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ReadResult::Missing;
        }
        SetError(error, "Cannot read \"" + path + "\": " + CauseOf(errno));
        return ReadResult::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        SetError(error, "Cannot read \"" + path +
                            "\": " + (err ? CauseOf(err) : std::string("not a regular file")));
        return ReadResult::Unreadable;
    }
    std::size_t capacity = static_cast<std::size_t>(info.st_size);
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
            ::close(fd);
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
    ::close(fd);
    size = got;
    return ReadResult::Read;
}

}  // namespace

ListInfo::ListInfo(const ListInfo& other) : string_(other.text_), lines_(other.lines_) {
    Rebind();
}

ListInfo& ListInfo::operator=(const ListInfo& other) {
    if (this != &other) {
        string_.assign(other.text_);
        bytes_.reset();
        bytesSize_ = 0;
        lines_ = other.lines_;
        Rebind();
    }
    return *this;
}

ListInfo::ListInfo(ListInfo&& other) noexcept
    : string_(std::move(other.string_)),
      bytes_(std::move(other.bytes_)),
      bytesSize_(std::exchange(other.bytesSize_, 0)),
      lines_(std::move(other.lines_)) {
    Rebind();
    other.clear();
}

ListInfo& ListInfo::operator=(ListInfo&& other) noexcept {
    if (this != &other) {
        string_ = std::move(other.string_);
        bytes_ = std::move(other.bytes_);
        bytesSize_ = std::exchange(other.bytesSize_, 0);
        lines_ = std::move(other.lines_);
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
}

bool KeepsResourceLine(std::string_view line) {
    if (line == ")") {
        return true;
    }
    const std::string_view prefix = line.substr(0, 3);
    return prefix == "\tro" || prefix == "gam" || prefix == "\tna" || prefix == "\tde";
}

bool ListInfo::AssignFiltered(std::string buffer) {
    clear();
    string_ = std::move(buffer);
    Rebind();
    return Filter();
}

bool ListInfo::AssignFiltered(std::unique_ptr<char[]> buffer, std::size_t size) {
    clear();
    bytes_ = std::move(buffer);
    bytesSize_ = bytes_ ? size : 0;
    Rebind();
    return Filter();
}

bool ListInfo::Filter() {
    const std::string_view buffer = text_;
    // First pass: find the kept lines in the raw text. A `resource (` block (a BIOS set, not a
    // game) is dropped whole, up to its closing ")" or the end of the text.
    std::vector<Line> kept;
    kept.reserve(buffer.size() / 64);
    bool unchanged = true;
    bool inResource = false;
    LineScanner scanner(buffer);
    while (!scanner.AtEnd()) {
        const std::size_t offset = scanner.Position();
        bool crLf = false;
        const std::string_view line = scanner.Next(crLf);
        bool keep = false;
        if (inResource) {
            inResource = line != ")";
        } else if (IsResourceStart(line)) {
            inResource = true;
        } else {
            keep = KeepsResourceLine(line);
        }
        if (keep) {
            kept.push_back({offset, static_cast<std::uint8_t>(KindOf(line)), line.size()});
        }
        unchanged = unchanged && keep && crLf;
    }
    if (unchanged) {
        // Already the filtered file: keep the text as it is, no copy.
        lines_ = std::move(kept);
        return false;
    }
    std::size_t total = 0;
    for (const Line& line : kept) {
        total += line.length + 2;
    }
    // The filtered text is written once, without zeroing its buffer first.
    std::unique_ptr<char[]> filtered(new char[total > 0 ? total : 1]);
    char* out = filtered.get();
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
    return true;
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
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return ok ? static_cast<std::int64_t>(info.st_size) : -1;
}

std::int64_t NewLoadListInfo(const std::string& resPath, ListInfo& listInfo, Window& window,
                             std::string* error) {
    window.SetStatus("loading resource file");
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
    const ReadResult read = ReadWholeFile(resPath, buffer, size, error);
    if (read == ReadResult::Unreadable) {
        // The user's file stays as it is: replacing it with an empty one would lose it.
        return Getfilesize(resPath);
    }
    // An XML listing (MAME -listxml, a Logiqx DAT) becomes the text lines first. When it
    // cannot be read, the user's file is left as it is and ListInfo stays empty.
    const std::string_view text(buffer.get(), size);
    const bool xml = read == ReadResult::Read && LooksLikeXml(text);
    bool changed = true;
    if (xml) {
        std::string lines;
        std::string why;
        if (!ConvertXmlListing(text, lines, why)) {
            SetError(error, "Cannot read \"" + resPath + "\" as an XML listing: " + why);
            return Getfilesize(resPath);
        }
        listInfo.AssignFiltered(std::move(lines));
    } else {
        // The one place where the file's text becomes ListInfo's lines.
        changed = listInfo.AssignFiltered(std::move(buffer), size);
    }
    // A missing file becomes an empty one; a file that is already in filtered form is not
    // written again. The new text goes to a file beside the old one and is renamed over it,
    // so a failed write leaves the old file whole.
    if (changed || read == ReadResult::Missing) {
        WriteFileAtomically(resPath, listInfo.FilteredText(), error);
    }
    return Getfilesize(resPath);
}

}  // namespace sw
