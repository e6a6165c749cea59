#include "database/list_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
ReadResult ReadWholeFile(const std::string& path, std::string& buffer, std::string* error) {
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
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (;;) {
        // Once the buffer is full, a small read tells whether the file grew meanwhile; only
        // then does the buffer grow.
        char more[4096];
        const bool full = got == buffer.size();
        const ssize_t n = full ? ::read(fd, more, sizeof more)
                               : ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            buffer.clear();
            SetError(error, "Cannot read \"" + path + "\": " + CauseOf(err));
            return ReadResult::Unreadable;
        }
        if (n == 0) {
            break;
        }
        if (full) {
            buffer.append(more, static_cast<std::size_t>(n));
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer.resize(got);
    return ReadResult::Read;
}

}  // namespace

void ListInfo::clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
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
    lines_.clear();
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
        // Already the filtered file: keep the buffer as it is, no copy.
        buffer_ = std::move(buffer);
        lines_ = std::move(kept);
        return false;
    }
    std::string filtered;
    std::size_t total = 0;
    for (const Line& line : kept) {
        total += line.length + 2;
    }
    filtered.reserve(total);
    lines_.reserve(kept.size());
    for (const Line& line : kept) {
        lines_.push_back({filtered.size(), line.kind, line.length});
        filtered.append(buffer, line.offset, line.length);
        filtered += "\r\n";
    }
    buffer_ = std::move(filtered);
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
    std::string buffer;
    const ReadResult read = ReadWholeFile(resPath, buffer, error);
    if (read == ReadResult::Unreadable) {
        // The user's file stays as it is: replacing it with an empty one would lose it.
        return Getfilesize(resPath);
    }
    // An XML listing (MAME -listxml, a Logiqx DAT) becomes the text lines first. When it
    // cannot be read, the user's file is left as it is and ListInfo stays empty.
    const bool xml = read == ReadResult::Read && LooksLikeXml(buffer);
    if (xml) {
        std::string text;
        std::string why;
        if (!ConvertXmlListing(buffer, text, why)) {
            SetError(error, "Cannot read \"" + resPath + "\" as an XML listing: " + why);
            return Getfilesize(resPath);
        }
        buffer = std::move(text);
    }
    // The one place where the file's text becomes ListInfo's lines.
    const bool changed = listInfo.AssignFiltered(std::move(buffer)) || xml;
    // A missing file becomes an empty one; a file that is already in filtered form is not
    // written again. The new text goes to a file beside the old one and is renamed over it,
    // so a failed write leaves the old file whole.
    if (changed || read == ReadResult::Missing) {
        WriteFileAtomically(resPath, listInfo.FilteredText(), error);
    }
    return Getfilesize(resPath);
}

}  // namespace sw
