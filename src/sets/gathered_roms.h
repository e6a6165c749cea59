#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/memory_budget.h"
#include "database/rom_lists.h"
#include "zip/zip_writer.h"

namespace sw {

// The bytes of one extraction held in memory, shared by every ROM cut from it.
using RomBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Where one gathered ROM's bytes are: the first `length` bytes of `bytes` in memory, or else the
// file `path` of the set folder; and, for a ROM gathered whole from a stored or deflated zip
// entry, where that entry's stream lies, for the writer to copy it as it is. A ROM whose stream
// the writer copies as it is has neither bytes nor a file: that stream is all it is.
struct GatheredRom {
    RomBytes bytes;
    std::uint64_t length = 0;
    std::string path;
    std::optional<CopiedStream> copy;
};

// The ROMs a rebuild has gathered for one block, for the writer. A ROM with a known CRC-32 is
// gathered by its CRC-32 and size, so that one gathering serves every name the block gives
// those bytes, and two ROMs that share a name but not their bytes never share one; a bad dump,
// known only by its name and size, by those. A ROM is held in memory while the block's bound
// allows it, else it lies in a file of the set folder (the caller's to write), or it is the
// stream the writer copies.
class GatheredRoms {
  public:
    // At most `memoryBound` bytes of ROMs are held in memory at once, held of the worker's
    // memory budget `whole` too when one is given; with 0 every ROM lies in its file.
    explicit GatheredRoms(std::uint64_t memoryBound = 0, MemoryBudget* whole = nullptr);

    // An empty buffer with room for `size` bytes of ROMs to be held in memory, its room held of
    // the bound (and the whole) until the buffer goes with the last ROM that holds it; null
    // when there is not so much room left.
    std::shared_ptr<std::vector<unsigned char>> NewBytes(std::uint64_t size);

    // The ROM is the first `length` bytes of `bytes` (no more than it holds), in place of
    // whatever was gathered for it before.
    void Hold(const RomLine& rom, RomBytes bytes, std::uint64_t length,
              std::optional<CopiedStream> copy = std::nullopt);
    // The ROM lies in the file `path` from now on: what memory held of it is let go.
    void InFile(const RomLine& rom, std::string path,
                std::optional<CopiedStream> copy = std::nullopt);
    // The ROM is the stream `copy`, whose bytes were checked where they lie, and which the
    // writer copies as it is: none of its bytes is held or written anywhere else.
    void Streamed(const RomLine& rom, CopiedStream copy);

    // What was gathered for the ROM (or for another of the same bytes); null when nothing was.
    const GatheredRom* Find(const RomLine& rom) const;

    // The ROM was taken from `where` (a zip's path and entry, or a loose file's path), not from
    // the block's own zips; Elsewhere says where, null for a ROM of its own zips.
    void NoteElsewhere(const RomLine& rom, std::string where);
    const std::string* Elsewhere(const RomLine& rom) const;

    // The entry that writes the ROM's gathered bytes under `name` (no bytes at all when nothing
    // was gathered for it). Bytes held in memory stay this store's.
    ZipWriteEntry EntryFor(const RomLine& rom, std::string name) const;

    // How many bytes of ROMs are held in memory now.
    std::uint64_t HeldBytes() const { return bound_->Held(); }

    // What the store tells ROMs apart by: two ROMs with the same key are gathered once.
    static std::string KeyOf(const RomLine& rom);

  private:
    void Put(const RomLine& rom, GatheredRom gathered);

    // Shared with the buffers it gave, which give their room back to it when they go.
    std::shared_ptr<MemoryBudget> bound_;
    std::unordered_map<std::string, GatheredRom> roms_;
    std::unordered_map<std::string, std::string> elsewhere_;
};

}  // namespace sw
