/*
 * Wraps plain system calls in virtual methods, with the two in-kernel shortcuts refused by the
 * base class and tried only by SystemWriter. CopyRange falls back to pread and WriteAll once its
 * shortcut is refused, so a subclass that overrides only WriteAll still sees the copied bytes.
 */
#include "base/file_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sw {

bool FileWriter::WriteAll(int fd, const void* data, std::size_t size) const {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;  // a write that makes no progress will never finish
            return false;
        }
        // After a short write the loop goes on with the rest: 4 of 10 bytes written leaves 6,
        // starting 4 further on.
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

ssize_t FileWriter::CopyInKernel(int, std::uint64_t, int, std::size_t) const {
    // Must not be EINTR, which CopyRange would retry without end.
    errno = EXDEV;
    return -1;
}

bool FileWriter::CloneFile(int, int) const {
    errno = EOPNOTSUPP;
    return false;
}

bool FileWriter::MakeFolder(const std::string& path) const {
    return ::mkdir(path.c_str(), 0777) == 0;
}

int FileWriter::OpenForReading(const std::string& path, int flags) const {
    return ::open(path.c_str(), O_RDONLY | flags);
}

bool FileWriter::MayWriteFolder(const std::string& path) const {
    return ::access(path.c_str(), W_OK) == 0;
}

namespace {

class SystemWriter final : public FileWriter {
  public:
    ssize_t CopyInKernel(int from, std::uint64_t at, int to, std::size_t size) const override {
        // The kernel advances this local copy, so the offset of `from` itself stays put; the null
        // passed for `to` makes that file's own offset move on.
        loff_t offset = static_cast<loff_t>(at);
        return ::copy_file_range(from, &offset, to, nullptr, size, 0);
    }
    bool CloneFile(int from, int to) const override { return ::ioctl(to, FICLONE, from) == 0; }
};

}  // namespace

const FileWriter& SystemFileWriter() {
    static const SystemWriter writer;
    return writer;
}

}  // namespace sw
