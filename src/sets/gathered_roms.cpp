#include "sets/gathered_roms.h"

namespace sw {

bool GatheredRoms::MayHold(std::uint64_t size, std::uint64_t pending) const {
    const std::uint64_t used = held_ + pending;
    return bound_ > 0 && used <= bound_ && size <= bound_ - used;
}

void GatheredRoms::Hold(const std::string& target, RomBytes bytes, std::uint64_t length) {
    InFile(target);
    if (users_[bytes.get()]++ == 0) {
        held_ += bytes->size();
    }
    inMemory_[target] = Held{std::move(bytes), length};
}

void GatheredRoms::InFile(const std::string& target) {
    const auto it = inMemory_.find(target);
    if (it != inMemory_.end()) {
        Release(it->second);
        inMemory_.erase(it);
    }
}

void GatheredRoms::Release(const Held& held) {
    const auto users = users_.find(held.bytes.get());
    if (--users->second == 0) {
        held_ -= held.bytes->size();
        users_.erase(users);
    }
}

std::optional<std::span<const unsigned char>> GatheredRoms::BytesOf(
    const std::string& target) const {
    const auto it = inMemory_.find(target);
    if (it == inMemory_.end()) {
        return std::nullopt;
    }
    return std::span<const unsigned char>(it->second.bytes->data(),
                                          static_cast<std::size_t>(it->second.length));
}

void GatheredRoms::NoteStream(const std::string& target, std::optional<CopiedStream> stream) {
    if (stream) {
        streams_[target] = std::move(*stream);
    } else {
        streams_.erase(target);
    }
}

const CopiedStream* GatheredRoms::StreamOf(const std::string& target) const {
    const auto it = streams_.find(target);
    return it == streams_.end() ? nullptr : &it->second;
}

}  // namespace sw
