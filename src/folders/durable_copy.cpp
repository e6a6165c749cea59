#include "folders/durable_copy.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/copy_range.h"
#include "base/file_system.h"
#include "folders/io_error.h"

namespace sw {

namespace {

constexpr std::size_t kCompareChunk = std::size_t{1} << 20;
constexpr std::string_view kScratchHead = "copying-";
constexpr std::string_view kScratchTail = ".part";

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

Failure CannotRead(const std::string& path, const std::string& cause, int error) {
    return Failure{"Cannot read " + Quoted(path) + ": " + cause, error};
}

// The copy under its scratch name: a new file in the target's folder, removed when it goes
// unless it took the target's name.
class ScratchCopy {
  public:
    explicit ScratchCopy(const CopyTarget& to) : to_(to) {}
    ~ScratchCopy() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!name_.empty() && !placed_) {
            ::unlinkat(to_.folder, name_.c_str(), 0);
        }
    }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    // A name of the target's folder that no one else uses (O_EXCL: never a file that stands
    // there, never a link followed).
    void Create() {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = to_.name.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : to_.name.substr(0, slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = folder + std::string(kScratchHead) + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++) + std::string(kScratchTail);
            fd_ = ::openat(to_.folder, name_.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            const int error = errno;
            name_.clear();
            Fail("Cannot create", error);
        }
    }
    int Fd() const { return fd_; }

    // Closes the copy, so that a failure to write it back is seen.
    void Close() {
        const int closing = ::close(fd_);
        fd_ = -1;
        if (closing != 0) {
            Fail("Cannot write", errno);
        }
    }

    // Gives the copy the target's name.
    void Place(bool replace) {
        if (replace) {
            if (::renameat(to_.folder, name_.c_str(), to_.folder, to_.name.c_str()) != 0) {
                PlaceFailed(errno);
            }
        } else {
            PlaceNew();
        }
        placed_ = true;
    }

    [[noreturn]] void Fail(const std::string& what, int error) const {
        throw IoError(what + " " + Quoted(Shown()) + ": " + std::strerror(error));
    }
    [[noreturn]] void PlaceFailed(int error) const {
        throw IoError("Cannot put " + Quoted(Shown()) + " in place: " + std::strerror(error));
    }
    [[noreturn]] void Wrong(const std::string& source, const std::string& what) const {
        throw IoError(Quoted(Shown()) + " came out wrong when copied from " + Quoted(source) +
                      " and was removed: " + what);
    }

  private:
    const std::string& Shown() const { return to_.shown.empty() ? to_.name : to_.shown; }

    // The name is taken only when nothing stands there. A file system without RENAME_NOREPLACE
    // gets a hard link, which fails as well when the name is taken, or else a look, then the
    // rename.
    void PlaceNew() {
        const int folder = to_.folder;
        const char* scratch = name_.c_str();
        const char* target = to_.name.c_str();
        if (::renameat2(folder, scratch, folder, target, RENAME_NOREPLACE) == 0) {
            return;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            PlaceFailed(errno);
        }
        if (::linkat(folder, scratch, folder, target, 0) == 0) {
            ::unlinkat(folder, scratch, 0);
            return;
        }
        if (errno == EEXIST) {
            PlaceFailed(EEXIST);
        }
        struct stat info {};
        if (::fstatat(folder, target, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            PlaceFailed(EEXIST);
        }
        if (::renameat(folder, scratch, folder, target) != 0) {
            PlaceFailed(errno);
        }
    }

    const CopyTarget& to_;
    std::string name_;
    int fd_ = -1;
    bool placed_ = false;
};

// Reads `size` bytes at `at` of `fd` into `into`; false when they are not all there.
bool ReadAt(int fd, std::uint64_t at, std::vector<char>& into, std::size_t size) {
    into.resize(size);
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::pread(fd, into.data() + got, size - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the first `length` bytes of both files are the same, each read from the file system.
bool SameLeadingBytes(int source, int copy, std::uint64_t length) {
    std::vector<char> a, b;
    for (std::uint64_t at = 0; at < length; at += kCompareChunk) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kCompareChunk));
        if (!ReadAt(source, at, a, size) || !ReadAt(copy, at, b, size) || a != b) {
            return false;
        }
    }
    return true;
}

// What is wrong with the copy once written, "" when nothing is: its size, then its bytes read
// back when the rules say so, then the caller's check.
std::string WhatIsWrong(const ScratchCopy& copy, int source, std::uint64_t length,
                        const CopyRules& rules) {
    struct stat info {};
    if (::fstat(copy.Fd(), &info) != 0) {
        copy.Fail("Cannot read back", errno);
    }
    if (static_cast<std::uint64_t>(info.st_size) != length) {
        return "it holds " + std::to_string(info.st_size) + " bytes where " +
               std::to_string(length) + " were copied";
    }
    if (rules.readBack && !SameLeadingBytes(source, copy.Fd(), length)) {
        return "its bytes read back are not its source's";
    }
    return rules.check ? rules.check(copy.Fd()) : std::string();
}

// Makes the copy share the source's blocks; false, with the copy left empty, where the file
// system cannot.
bool Cloned(int source, const ScratchCopy& copy, const FileWriter& writer) {
    if (writer.CloneFile(source, copy.Fd())) {
        return true;
    }
    if (::ftruncate(copy.Fd(), 0) != 0 || ::lseek(copy.Fd(), 0, SEEK_SET) != 0) {
        copy.Fail("Cannot write", errno);
    }
    return false;
}

// Copies the first `length` bytes of the source into the copy. A Failure when the source cannot
// give them; what goes wrong on the copy's side throws IoError.
Result<void> CopyBytes(const CopySource& from, int source, const ScratchCopy& copy,
                       std::uint64_t length, const FileWriter& writer) {
    const RangeCopy copied = CopyRange(source, 0, copy.Fd(), length, writer);
    switch (copied.status) {
        case RangeCopy::Status::Done:
            break;
        case RangeCopy::Status::SourceEnded:
            return CannotRead(from.path,
                              "it ended after " + std::to_string(copied.copied) + " of the " +
                                  std::to_string(length) + " bytes to copy",
                              0);
        case RangeCopy::Status::ReadFailed:
            return CannotRead(from.path, std::strerror(copied.error), copied.error);
        case RangeCopy::Status::WriteFailed:
            copy.Fail("Cannot write", copied.error);
        case RangeCopy::Status::Stopped:
            copy.Fail("Cannot write", ECANCELED);
    }
    return {};
}

}  // namespace

bool IsScratchCopyName(std::string_view name) {
    if (!name.starts_with(kScratchHead) || !name.ends_with(kScratchTail)) {
        return false;
    }
    const std::string_view numbers =
        name.substr(kScratchHead.size(), name.size() - kScratchHead.size() - kScratchTail.size());
    const std::size_t dash = numbers.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && digits(numbers.substr(0, dash)) &&
           digits(numbers.substr(dash + 1));
}

Result<void> CopyFileDurably(const CopySource& from, const CopyTarget& to, const CopyRules& rules) {
    UniqueFd opened(-1);
    int source = from.fd;
    if (source < 0) {
        Result<RegularFile> file = OpenRegularFileForReading(from.path, from.links);
        if (!file) {
            return CannotRead(from.path, file.error(), file.errorNumber());
        }
        opened = std::move((*file).fd);
        source = opened.get();
    }
    struct stat info {};
    if (::fstat(source, &info) != 0) {
        return CannotRead(from.path, std::strerror(errno), errno);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t length = from.length.value_or(size);
    if (size < length) {
        return CannotRead(from.path,
                          "it holds " + std::to_string(size) + " bytes, fewer than the " +
                              std::to_string(length) + " to copy",
                          0);
    }
    ScratchCopy copy(to);
    copy.Create();
    if (!(rules.clone && length == size && Cloned(source, copy, *rules.writer))) {
        if (Result<void> copied = CopyBytes(from, source, copy, length, *rules.writer); !copied) {
            return copied;
        }
    }
    if (rules.sync && ::fsync(copy.Fd()) != 0) {
        copy.Fail("Cannot write", errno);
    }
    if (const std::string wrong = WhatIsWrong(copy, source, length, rules); !wrong.empty()) {
        copy.Wrong(from.path, wrong);
    }
    copy.Close();
    copy.Place(rules.replace);
    return {};
}

}  // namespace sw
