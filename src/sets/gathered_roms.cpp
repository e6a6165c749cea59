/*
 * Keeps a record, by key, of where each gathered ROM's bytes lie, and lends memory for them
 * against a bound. A caller fills a buffer from NewBytes and passes it to Hold, or on null writes
 * a file and calls InFile. These and Streamed end in Put, and EntryFor later turns the record into
 * a zip entry.
 */
#include "sets/gathered_roms.h"

#include <cinttypes>
#include <cstdio>

#include "sets/rom_match.h"

namespace sw {

std::string GatheredRoms::KeyOf(const RomLine& rom) {
    char key[40];
    // CRC 0x1a2b with size 4096 gives "00001a2b-4096"; the longest result, 29 characters, fits the
    // buffer.
    std::snprintf(key, sizeof key, "%08" PRIx32 "-%" PRIu64, rom.crc, rom.size);
    return rom.IsBadDump() ? std::string(key) + "/" + EntryNameOf(rom.name) : std::string(key);
}

namespace {

// A buffer of ROM bytes with the room it holds of the store's bound, given back as it goes.
struct RomBuffer {
    // Declared first so that it is destroyed last: `room` was reserved through a raw pointer to
    // this budget, which may outlive the store.
    std::shared_ptr<MemoryBudget> bound;
    MemoryCharge room;
    std::vector<unsigned char> bytes;  // goes first, then its room
};

}  // namespace

GatheredRoms::GatheredRoms(std::uint64_t memoryBound, MemoryBudget* whole)
    : bound_(std::make_shared<MemoryBudget>(memoryBound, whole)) {}

std::shared_ptr<std::vector<unsigned char>> GatheredRoms::NewBytes(std::uint64_t size) {
    auto held = std::make_shared<RomBuffer>();
    held->bound = bound_;
    // The capacity test comes first so that a bound of 0 refuses even an empty ROM.
    if (bound_->Capacity() == 0 || !held->room.Reserve(bound_.get(), size)) {
        return nullptr;
    }
    held->bytes.reserve(static_cast<std::size_t>(size));
    std::vector<unsigned char>* bytes = &held->bytes;
    // Points at the bytes but owns the whole RomBuffer, so the room is returned with the last
    // copy.
    return std::shared_ptr<std::vector<unsigned char>>(std::move(held), bytes);
}

void GatheredRoms::Hold(const RomLine& rom, RomBytes bytes, std::uint64_t length,
                        std::optional<CopiedStream> copy) {
    Put(rom, GatheredRom{std::move(bytes), length, "", std::move(copy)});
}

void GatheredRoms::InFile(const RomLine& rom, std::string path, std::optional<CopiedStream> copy) {
    Put(rom, GatheredRom{nullptr, 0, std::move(path), std::move(copy)});
}

void GatheredRoms::Streamed(const RomLine& rom, CopiedStream copy) {
    Put(rom, GatheredRom{nullptr, 0, "", std::move(copy)});
}

void GatheredRoms::Put(const RomLine& rom, GatheredRom gathered) {
    // Replacing a record leaves its old file on disk; the caller removes that.
    roms_[KeyOf(rom)] = std::move(gathered);
}

const GatheredRom* GatheredRoms::Find(const RomLine& rom) const {
    const auto it = roms_.find(KeyOf(rom));
    return it == roms_.end() ? nullptr : &it->second;
}

ZipWriteEntry GatheredRoms::EntryFor(const RomLine& rom, std::string name) const {
    ZipWriteEntry entry{std::move(name)};
    if (const GatheredRom* gathered = Find(rom)) {
        entry.path = gathered->path;
        if (gathered->bytes != nullptr) {
            // The span owns nothing: the record must stay unreplaced while the entry is in use.
            entry.bytes = std::span<const unsigned char>(
                gathered->bytes->data(), static_cast<std::size_t>(gathered->length));
        }
        entry.copy = gathered->copy;
    }
    return entry;
}

void GatheredRoms::NoteElsewhere(const RomLine& rom, std::string where) {
    elsewhere_[KeyOf(rom)] = std::move(where);
}

const std::string* GatheredRoms::Elsewhere(const RomLine& rom) const {
    const auto it = elsewhere_.find(KeyOf(rom));
    return it == elsewhere_.end() ? nullptr : &it->second;
}

}  // namespace sw
