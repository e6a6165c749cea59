#include "sets/gathered_roms.h"

#include <cinttypes>
#include <cstdio>

#include "sets/rom_match.h"

namespace sw {

std::string GatheredRoms::KeyOf(const RomLine& rom) {
    char key[40];
    std::snprintf(key, sizeof key, "%08" PRIx32 "-%" PRIu64, rom.crc, rom.size);
    return rom.IsBadDump() ? std::string(key) + "/" + EntryNameOf(rom.name) : std::string(key);
}

bool GatheredRoms::MayHold(std::uint64_t size, std::uint64_t pending) const {
    const std::uint64_t used = held_ + pending;
    return bound_ > 0 && used <= bound_ && size <= bound_ - used;
}

void GatheredRoms::Hold(const RomLine& rom, RomBytes bytes, std::uint64_t length,
                        std::optional<CopiedStream> copy) {
    if (users_[bytes.get()]++ == 0) {
        held_ += bytes->size();
    }
    Put(rom, GatheredRom{std::move(bytes), length, "", std::move(copy)});
}

void GatheredRoms::InFile(const RomLine& rom, std::string path, std::optional<CopiedStream> copy) {
    Put(rom, GatheredRom{nullptr, 0, std::move(path), std::move(copy)});
}

void GatheredRoms::Put(const RomLine& rom, GatheredRom gathered) {
    auto [it, isNew] = roms_.try_emplace(KeyOf(rom));
    if (!isNew) {
        Release(it->second);
    }
    it->second = std::move(gathered);
}

void GatheredRoms::Release(const GatheredRom& gathered) {
    if (gathered.bytes == nullptr) {
        return;
    }
    const auto users = users_.find(gathered.bytes.get());
    if (--users->second == 0) {
        held_ -= gathered.bytes->size();
        users_.erase(users);
    }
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
            entry.bytes = std::span<const unsigned char>(
                gathered->bytes->data(), static_cast<std::size_t>(gathered->length));
        }
        entry.copy = gathered->copy;
    }
    return entry;
}

}  // namespace sw
