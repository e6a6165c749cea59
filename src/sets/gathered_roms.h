#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zip/zip_writer.h"

namespace sw {

// The bytes of one extraction held in memory, shared by every ROM cut from it.
using RomBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The ROMs a rebuild has gathered for one block, by ScratchName, for the writer. A ROM is held
// in memory while the block's bound allows it, else it lies in its file in the set folder (the
// caller's to write). Of a ROM gathered whole from a stored or deflated zip entry, the store
// also knows where that entry's stream lies, for the writer to copy it as it is.
class GatheredRoms {
  public:
    // At most `memoryBound` bytes of ROMs are held in memory at once; with 0 every ROM lies in
    // its file.
    explicit GatheredRoms(std::uint64_t memoryBound = 0) : bound_(memoryBound) {}

    // Whether `size` more bytes may be held in memory, beside `pending` bytes already read for
    // the block but not yet held.
    bool MayHold(std::uint64_t size, std::uint64_t pending = 0) const;

    // The ROM `target` is the first `length` bytes of `bytes` (no more than it holds).
    void Hold(const std::string& target, RomBytes bytes, std::uint64_t length);
    // The ROM `target` lies in its file from now on: what memory held of it is let go.
    void InFile(const std::string& target);

    // The ROM's bytes when they are held in memory; nothing when they lie in the file.
    std::optional<std::span<const unsigned char>> BytesOf(const std::string& target) const;

    // Where the ROM's stream lies in its source zip; noting none forgets what was noted.
    void NoteStream(const std::string& target, std::optional<CopiedStream> stream);
    const CopiedStream* StreamOf(const std::string& target) const;

    // How many ROMs memory holds now.
    std::size_t HeldRoms() const { return inMemory_.size(); }

  private:
    struct Held {
        RomBytes bytes;
        std::uint64_t length = 0;
    };
    void Release(const Held& held);

    std::uint64_t bound_;
    std::uint64_t held_ = 0;
    std::unordered_map<std::string, Held> inMemory_;
    // How many ROMs share each buffer: a buffer counts against the bound once.
    std::unordered_map<const void*, std::size_t> users_;
    std::unordered_map<std::string, CopiedStream> streams_;
};

}  // namespace sw
