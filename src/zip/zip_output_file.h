#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/copy_range.h"
#include "base/file_writer.h"

namespace sw {

// The new file a zip is written into, beside its target: buffered writes through the
// FileWriter, the offset written so far, and the commit (sync, rename) or the discard. Every
// byte goes to the file through the FileWriter's WriteAll, so that a writer standing in for a
// disk sees each one.
class ZipOutputFile {
  public:
    ZipOutputFile(const std::string& target, const FileWriter& writer);
    ~ZipOutputFile();
    ZipOutputFile(const ZipOutputFile&) = delete;
    ZipOutputFile& operator=(const ZipOutputFile&) = delete;

    bool Open();
    std::uint64_t Offset() const { return flushed_ + used_; }
    bool Write(const unsigned char* data, std::size_t size);
    bool Write(const std::vector<unsigned char>& bytes) {
        return Write(bytes.data(), bytes.size());
    }
    // Writes `bytes` again at `at`, where they were written before (a header whose sizes were
    // not known yet), and goes on at the end.
    bool Rewrite(std::uint64_t at, const std::vector<unsigned char>& bytes);
    // Appends `length` bytes of the open file `from`, read from its offset `at` on, and gives
    // the CRC-32 of the bytes read in `crc`. They are read straight into the buffer, a piece of
    // at most a megabyte at a time; before each piece `goOn` is asked whether to go on (false
    // ends it as `Stopped`). A read that fails or ends early is `ReadFailed` or `SourceEnded`.
    RangeCopy AppendFrom(int from, std::uint64_t at, std::uint64_t length, std::uint32_t& crc,
                         const std::function<bool()>& goOn);
    // The zip reaches the disk before it takes the old one's place; or, when `sync` is false,
    // its writing back is started and the caller syncs it later.
    bool Commit(bool sync);
    const std::string& TempPath() const { return temp_; }

  private:
    bool Flush();
    bool WriteThrough(const unsigned char* data, std::size_t size);
    void Discard();

    const std::string& target_;
    const FileWriter& writer_;
    std::string temp_;
    int fd_ = -1;
    std::uint64_t flushed_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace sw
