#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zip/zip_component.h"

namespace sw {

// Where the directory reader's bytes come from: a file, bytes in memory, or a test's reader.
// ReadAt reads exactly `size` bytes at `offset`, false when they are not all there.
class ZipByteSource {
  public:
    virtual bool ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const = 0;

  protected:
    ~ZipByteSource() = default;
};

// The bytes of the regular file open on `fd` (see ReadFileAt).
class FileBytes final : public ZipByteSource {
  public:
    explicit FileBytes(int fd) : fd_(fd) {}
    bool ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const override;

  private:
    int fd_;
};

// Bytes held in memory, which must outlive it.
class MemoryBytes final : public ZipByteSource {
  public:
    explicit MemoryBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    bool ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const override;

  private:
    std::span<const unsigned char> bytes_;
};

// Reads the central directory of the zip open on `fd` (a regular file of `fileSize` bytes)
// into `entries`, in directory order: the stored names as stored, CRC-32 and uncompressed size
// (zip64 sizes included). Returns false for anything that is not a readable single-disk zip
// (no end record, a directory outside the file, a header that is cut off or of the wrong kind,
// fewer entries than the end record counts); `entries` is then empty. `buffer` is scratch
// space, kept by the caller so that a run of zips reuses it.
//
// This is what a quick check costs per zip: one read of the file's tail (which holds the whole
// directory for most zips) and at most one more. libzip's own open does more per entry (a
// local-time conversion of each date among it); it is used for extraction only.
bool ReadCentralDirectory(int fd, std::uint64_t fileSize, std::vector<ZipDirEntry>& entries,
                          std::vector<unsigned char>& buffer);

// The same for a zip held whole in memory: `bytes` are the file's bytes.
bool ReadCentralDirectory(std::span<const unsigned char> bytes, std::vector<ZipDirEntry>& entries,
                          std::vector<unsigned char>& buffer);

// The same for a zip of `fileSize` bytes read through `source`.
bool ReadCentralDirectory(const ZipByteSource& source, std::uint64_t fileSize,
                          std::vector<ZipDirEntry>& entries, std::vector<unsigned char>& buffer);

// Reads exactly `size` bytes at `offset` of the open file; false on a read error or when the
// file ends first (errno then tells a read error from the end).
bool ReadFileAt(int fd, unsigned char* data, std::size_t size, std::uint64_t offset);

}  // namespace sw
