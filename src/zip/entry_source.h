#pragma once

// Where an entry the zip writer writes takes its bytes from: the memory given, or its file read
// whole or in pieces.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "base/result.h"
#include "zip/zip_writer.h"

namespace sw {

// Where an entry's bytes come from: the memory given, or its file read whole or in chunks.
class EntrySource {
  public:
    static Result<EntrySource> Of(const ZipWriteEntry& entry) {
        EntrySource source;
        if (entry.path.empty()) {
            source.memory_ = entry.bytes;
            source.size_ = entry.bytes.size();
            return source;
        }
        Result<RegularFile> file = OpenRegularFileForReading(entry.path);
        if (!file.ok())
            return Failure{"cannot read \"" + entry.path + "\": " + file.error(),
                           file.failure().errorNumber};
        source.path_ = entry.path;
        source.size_ = file.value().size;
        source.file_ = std::move(file.value().fd);
        return source;
    }
    std::uint64_t Size() const { return size_; }
    // The next bytes, at most `most` of them; an empty span at the end. A file that gives more
    // or fewer bytes than it had at the open fails.
    Result<std::span<const unsigned char>> Next(std::vector<unsigned char>& buffer,
                                                std::size_t most) {
        const std::uint64_t left = size_ - done_;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, most));
        if (path_.empty()) {
            const std::span<const unsigned char> part = memory_.subspan(done_, take);
            done_ += take;
            return part;
        }
        buffer.resize(std::max(take, std::size_t{1}));
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(file_.get(), buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int cause = errno;
                return Failure{"cannot read \"" + path_ + "\": " + std::strerror(cause), cause};
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got != take)
            return Failure{"the file \"" + path_ + "\" changed its size while it was read", 0};
        done_ += take;
        return std::span<const unsigned char>(buffer.data(), take);
    }

  private:
    std::string path_;
    UniqueFd file_{-1};
    std::span<const unsigned char> memory_;
    std::uint64_t size_ = 0, done_ = 0;
};

}  // namespace sw
