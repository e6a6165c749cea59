#include "sets/kept_check.h"

#include <algorithm>
#include <optional>

#include "sources/scan_cache.h"

namespace sw {

namespace {

// The cache's record of the zip in hand under the key of its open, read once for the zip's
// kept streams rather than once for each.
const ZipRecord* RecordOfZipInHand(CheckEnv& env, const FileKey& key) {
    const std::string& path = env.zip.Path();
    if (!env.keptRecord || env.keptRecord->path != path || env.keptRecord->key != key) {
        env.keptRecord = CheckEnv::KeptRecord{path, key, env.scanCache->FindZip(path, key)};
    }
    return env.keptRecord->record.get();
}

// The CRC-32 of the compressed bytes of entry `index` that an earlier full check took, when the
// cache holds the zip in hand under the key of its open with that entry as its directory gives
// it now.
std::optional<std::uint32_t> CheckedStoredCrc(CheckEnv& env, const FileKey& key,
                                              std::size_t index) {
    const ZipRecord* record = RecordOfZipInHand(env, key);
    if (record == nullptr || index >= env.zip.Entries().size()) {
        return std::nullopt;
    }
    const ZipDirEntry& now = env.zip.Entries()[index];
    // The record keeps the file entries in the directory's order.
    const auto known =
        std::lower_bound(record->entries.begin(), record->entries.end(), index,
                         [](const CachedEntry& e, std::size_t at) { return e.index < at; });
    if (known == record->entries.end() || known->index != index || !known->verified ||
        known->name != now.FileName || known->crc != now.CRC32 ||
        known->size != now.UncompressedSize || known->method != now.Method) {
        return std::nullopt;
    }
    return known->storedCrc;
}

}  // namespace

ExtractResult CheckKeptStream(CheckEnv& env, std::size_t index, CopiedStream& stream) {
    const struct stat* opened = env.zip.OpenedInfo();
    const std::optional<FileKey> key = env.scanCache != nullptr && opened != nullptr
                                           ? std::optional<FileKey>(KeyOf(*opened))
                                           : std::nullopt;
    if (key) {
        if (const std::optional<std::uint32_t> checked = CheckedStoredCrc(env, *key, index)) {
            stream.storedCrc = checked;
            return {};
        }
    }
    ExtractResult result = env.zip.Verify(index, &stream.storedCrc);
    if (result.ok() && key) {
        env.scanCache->MarkVerified(env.zip.Path(), *key, static_cast<std::uint32_t>(index),
                                    stream.storedCrc);
    }
    return result;
}

}  // namespace sw
