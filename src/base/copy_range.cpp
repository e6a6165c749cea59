#include "base/copy_range.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sw {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// One piece read at `at` and written through the writer: the bytes copied, 0 when the source
// ends at `at`, or -1 with `status` telling which side failed and errno why.
ssize_t ReadAndWrite(int from, std::uint64_t at, int to, std::size_t size, const FileWriter& writer,
                     std::vector<char>& buffer, RangeCopy::Status& status) {
    buffer.resize(std::max(buffer.size(), size));
    ssize_t got;
    do {
        got = ::pread(from, buffer.data(), size, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        status = RangeCopy::Status::ReadFailed;
        return -1;
    }
    if (got > 0 && !writer.WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
        status = RangeCopy::Status::WriteFailed;
        return -1;
    }
    return got;
}

}  // namespace

RangeCopy CopyRange(int from, std::uint64_t at, int to, std::uint64_t length,
                    const FileWriter& writer, const std::function<bool()>& goOn) {
    RangeCopy result;
    std::vector<char> buffer;
    // The kernel copies until it refuses once or stops short; what is left is read and
    // written, so that the end of the source and every failure are seen by a plain call.
    bool inKernel = true;
    while (result.copied < length) {
        if (goOn && !goOn()) {
            result.status = RangeCopy::Status::Stopped;
            return result;
        }
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - result.copied, kPiece));
        const std::uint64_t offset = at + result.copied;
        ssize_t done = -1;
        if (inKernel) {
            do {
                done = writer.CopyInKernel(from, offset, to, size);
            } while (done < 0 && errno == EINTR);
            inKernel = done > 0;
        }
        if (!inKernel) {
            done = ReadAndWrite(from, offset, to, size, writer, buffer, result.status);
            if (done < 0) {
                result.error = errno;
                return result;
            }
            if (done == 0) {
                result.status = RangeCopy::Status::SourceEnded;
                return result;
            }
        }
        result.copied += static_cast<std::uint64_t>(done);
    }
    return result;
}

}  // namespace sw
