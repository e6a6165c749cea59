#include "sets/kept_check.h"

#include <algorithm>
#include <optional>

#include "sources/scan_cache.h"

namespace sw {

namespace {

// The CRC-32 of the compressed bytes of entry `index` that an earlier full check took, when the
// cache holds the zip in hand under the key of its open with that entry as its directory gives
// it now.
std::optional<std::uint32_t> CheckedStoredCrc(ScanCache& cache, const ZipComponent& zip,
                                              const FileKey& key, std::size_t index) {
    const std::shared_ptr<const ZipRecord> record = cache.FindZip(zip.Path(), key);
    if (record == nullptr || index >= zip.Entries().size()) {
        return std::nullopt;
    }
    const ZipDirEntry& now = zip.Entries()[index];
    const auto known = std::find_if(record->entries.begin(), record->entries.end(),
                                    [&](const CachedEntry& e) { return e.index == index; });
    if (known == record->entries.end() || !known->verified || known->name != now.FileName ||
        known->crc != now.CRC32 || known->size != now.UncompressedSize ||
        known->method != now.Method) {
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
        if (const std::optional<std::uint32_t> checked =
                CheckedStoredCrc(*env.scanCache, env.zip, *key, index)) {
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
