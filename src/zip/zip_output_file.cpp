// The file a zip is written into: a buffer of a megabyte in front of the FileWriter, and the
// commit that puts the finished file in its target's place.

#include "zip/zip_output_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/durable_file.h"

namespace sw {

namespace {

// Gathers a new zip's bytes in memory and passes them on to a temporary file, which takes the
// target's name only at the commit. Open comes first, then the writes, then Commit. The first
// flushed_ bytes have gone to the file and used_ more wait in the buffer, so their sum is the next
// offset. If Commit is not reached, the destructor removes the temporary file.
constexpr std::size_t kOutputBuffer = std::size_t{1} << 20;

}  // namespace

ZipOutputFile::ZipOutputFile(const std::string& target, const FileWriter& writer)
    : target_(target), writer_(writer), buffer_(new unsigned char[kOutputBuffer]) {}

ZipOutputFile::~ZipOutputFile() {
    Discard();
}

bool ZipOutputFile::Open() {
    fd_ = CreateFileBeside(target_, temp_);
    return fd_ >= 0;
}

bool ZipOutputFile::Write(const unsigned char* data, std::size_t size) {
    if (used_ + size > kOutputBuffer && !Flush())
        return false;
    // The buffer is empty by now: with used_ at 10 and a size of 1048576 the sum passed the limit
    // above and was flushed, so going around the buffer keeps the order.
    if (size >= kOutputBuffer)
        return WriteThrough(data, size);
    if (size > 0)
        std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return true;
}

bool ZipOutputFile::Rewrite(std::uint64_t at, const std::vector<unsigned char>& bytes) {
    // With flushed_ at 1000 and `at` at 1040, the bytes still wait at index 40 of the buffer and
    // are replaced there.
    if (at >= flushed_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.get() + (at - flushed_));
        return true;
    }
    // The last seek returns to the end, where the next flush must land; flushed_ stays, as no
    // bytes are added.
    return Flush() && ::lseek(fd_, static_cast<off_t>(at), SEEK_SET) >= 0 &&
           writer_.WriteAll(fd_, bytes.data(), bytes.size()) && ::lseek(fd_, 0, SEEK_END) >= 0;
}

RangeCopy ZipOutputFile::AppendFrom(int from, std::uint64_t at, std::uint64_t length,
                                    std::uint32_t& crc, const std::function<bool()>& goOn) {
    RangeCopy result;
    std::uint32_t sum = 0;
    while (result.copied < length) {
        if (goOn && !goOn()) {
            result.status = RangeCopy::Status::Stopped;
            break;
        }
        if (used_ == kOutputBuffer && !Flush()) {
            result = {RangeCopy::Status::WriteFailed, errno, result.copied};
            break;
        }
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(kOutputBuffer - used_, length - result.copied));
        // A short read is no error: the loop asks again for what remains.
        const ssize_t got =
            ::pread(from, buffer_.get() + used_, take, static_cast<off_t>(at + result.copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            result.status =
                got == 0 ? RangeCopy::Status::SourceEnded : RangeCopy::Status::ReadFailed;
            result.error = got == 0 ? 0 : errno;
            break;
        }
        const std::size_t read = static_cast<std::size_t>(got);
        sum = static_cast<std::uint32_t>(libdeflate_crc32(sum, buffer_.get() + used_, read));
        used_ += read;
        result.copied += read;
    }
    crc = sum;
    return result;
}

bool ZipOutputFile::Commit(bool sync) {
    if (!Flush())
        return false;
    // A failure here leaves fd_ open, so the destructor still closes and unlinks the file.
    if (sync ? ::fsync(fd_) != 0
             : ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS)
        return false;
    const int closing = ::close(fd_);
    // Cleared even when close fails, so that Discard does not close the number again.
    fd_ = -1;
    if (closing != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        // unlink may overwrite errno, from which the zip writer words its failure.
        const int cause = errno;
        ::unlink(temp_.c_str());
        errno = cause;
        return false;
    }
    return true;
}

bool ZipOutputFile::Flush() {
    const bool ok = used_ == 0 || WriteThrough(buffer_.get(), used_);
    used_ = 0;
    return ok;
}

bool ZipOutputFile::WriteThrough(const unsigned char* data, std::size_t size) {
    if (!writer_.WriteAll(fd_, data, size))
        return false;
    flushed_ += size;
    return true;
}

void ZipOutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
        fd_ = -1;
    }
}

}  // namespace sw
