// The ROMs a block's own zips lack, taken from wherever the index of the source folders has
// them.

#include "sets/index_gather.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "folders/durable_copy.h"
#include "folders/io_error.h"
#include "sets/kept_check.h"
#include "sets/output_writer.h"
#include "sets/rom_match.h"
#include "sets/scratch_files.h"
#include "sources/source_index.h"
#include "zip/crc32.h"

namespace sw {

namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

const char kChanged[] = "it has changed since the source folders were indexed";

// Reads the `size` bytes of the loose source file `from`, handing each piece to `take` (which
// returns false when it cannot take it: it then says why). Gives "" when they were read, or why
// the source could not give them (it is gone, no longer a regular file, of another size,
// unreadable).
template <typename Take>
std::string ReadSourceFile(const std::string& from, std::uint64_t size, Take take) {
    Result<RegularFile> opened = OpenRegularFileForReading(from);
    if (!opened.ok()) {
        return opened.error();
    }
    if (opened.value().size != size) {
        return kChanged;
    }
    const UniqueFd in = std::move(opened.value().fd);
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
        const ssize_t got = ::read(in.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? std::string(std::strerror(errno)) : std::string(kChanged);
        }
        if (!take(buffer.data(), static_cast<std::size_t>(got))) {
            return "";
        }
        left -= static_cast<std::uint64_t>(got);
    }
    return "";
}

// Copies the `size` bytes of the loose source file `from` into the new file `to`. Gives "" when
// they were copied, or why the source could not give them (it is gone, no longer a regular
// file, of another size, unreadable): nothing is then left at `to`. A write that fails throws
// IoError.
std::string CopySourceFile(const std::string& from, const std::string& to, std::uint64_t size,
                           const FileWriter& writer) {
    const Result<RegularFile> opened = OpenRegularFileForReading(from);
    if (!opened.ok()) {
        return opened.error();
    }
    if (opened.value().size != size) {
        return kChanged;
    }
    const Result<void> copied =
        CopyFileDurably({.path = from, .fd = opened.value().fd.get(), .length = size}, {.name = to},
                        {.sync = false, .writer = &writer});
    if (!copied.ok()) {
        return copied.errorNumber() != 0 ? std::strerror(copied.errorNumber()) : kChanged;
    }
    return "";
}

// One block's taking of ROMs from the index.
class IndexGather {
  public:
    IndexGather(CheckEnv& env, GatheredRoms& gathered, SetFolder& setFolder)
        : env_(env), index_(*env.sourceIndex), gathered_(gathered), setFolder_(setFolder) {}

    std::size_t Run(const RomList& expected, RomList& found) {
        const Presence had(found);
        std::unordered_set<std::string> looked;  // the keys (GatheredRoms::KeyOf) looked for
        std::unordered_set<std::string> taken;
        for (const RomLine& rom : expected) {
            if (had.Found(rom) || !IsSafeRomName(rom.name)) {
                continue;
            }
            const std::string key = GatheredRoms::KeyOf(rom);
            if (looked.insert(key).second) {
                ThrowIfCancelled(env_);
                if (Take(rom)) {
                    taken.insert(key);
                }
            }
            if (taken.count(key) != 0) {
                found.push_back(rom);
            }
        }
        return taken.size();
    }

  private:
    // Tries the places of the ROM in order; true when one gave its bytes.
    bool Take(const RomLine& rom) {
        const std::vector<RomPlace> places =
            rom.IsBadDump() ? index_.FindByName(LastNameComponent(rom.name), rom.size)
                            : index_.FindByCrc(rom.crc, rom.size);
        for (const RomPlace& place : places) {
            if (refused_.count(place.file) != 0) {
                continue;
            }
            const std::string& path = index_.FilePath(place.file);
            env_.reporter.StatusWhileRunning("taking " + LastNameComponent(rom.name) + " from " +
                                             LastNameComponent(path));
            const bool took =
                place.IsZipEntry() ? TakeEntry(rom, place) : TakeLooseFile(rom, place);
            if (took) {
                gathered_.NoteElsewhere(rom, place.IsZipEntry() ? path + ": " + taken_ : path);
                return true;
            }
        }
        return false;
    }

    // Reads the zip entry, its CRC-32 checked from its bytes as they are read: only checked
    // (inflated into nothing) when the writer copies its stream as it is; else in memory while
    // the block's bound allows, else extracted into the unzip folder and moved into the set
    // folder.
    bool TakeEntry(const RomLine& rom, const RomPlace& place) {
        const std::string& path = index_.FilePath(place.file);
        if (!OpenZip(place.file, path)) {
            return false;
        }
        // The extraction checks the entry's bytes against the CRC-32 its directory gives,
        // which must be the ROM's.
        const std::optional<std::size_t> found = EntryHolding(place);
        if (!found) {
            env_.warnings.Add(path, kChanged);
            return false;
        }
        const std::size_t entry = *found;
        const std::vector<ZipDirEntry>& entries = env_.zip.Entries();
        std::optional<CopiedStream> stream = KeptStream(env_, entry);
        std::shared_ptr<std::vector<unsigned char>> bytes =
            stream ? nullptr : gathered_.NewBytes(place.size);
        const bool inMemory = bytes != nullptr;
        std::string file;
        ExtractResult result;
        if (stream) {
            result = CheckKeptStream(env_, entry, *stream);
        } else if (inMemory) {
            result = env_.zip.ExtractLeadingInto(entry, place.size, *bytes);
        } else {
            if (!unzipReady_) {
                ClearLooseFiles(env_.appDir, env_.unzipDir);
                unzipReady_ = true;
            }
            file = env_.unzipDir + "elsewhere-" + std::to_string(extracted_++);
            result = env_.zip.ExtractLeadingTo(entry, file, place.size);
        }
        const std::string& stored = entries[entry].FileName;
        taken_ = stored;
        if (result.status == ExtractStatus::WriteFailed) {
            throw IoError("Cannot extract \"" + stored + "\" of \"" + path + "\"" +
                          (file.empty() ? "" : " to \"" + file + "\"") + ": " + result.cause);
        }
        if (result.status == ExtractStatus::Damaged) {
            env_.warnings.Add(path, "entry \"" + stored + "\": " + result.cause);
            return false;
        }
        if (stream) {
            gathered_.Streamed(rom, std::move(*stream));
            return true;
        }
        stream = env_.zip.StreamOf(entry);
        if (inMemory) {
            gathered_.Hold(rom, std::move(bytes), place.size, std::move(stream));
            return true;
        }
        const std::string to = setFolder_.NewFile();
        if (!MoveNoReplace(file, to)) {
            throw IoError("Cannot move a file to \"" + to + "\": File exists");
        }
        gathered_.InFile(rom, to, std::move(stream));
        return true;
    }

    // The entry of the zip in hand that holds the indexed bytes: the one indexed or, in a zip
    // rewritten since the index was built (deflated anew by another tool, its entries in
    // another order or under other names), a file entry of the same CRC-32 and size. None when
    // the zip no longer holds them.
    std::optional<std::size_t> EntryHolding(const RomPlace& place) const {
        const std::vector<ZipDirEntry>& entries = env_.zip.Entries();
        const auto holds = [&](std::size_t i) {
            return entries[i].CRC32 == place.crc && entries[i].UncompressedSize == place.size &&
                   !IsFolderEntry(entries[i].FileName);
        };
        if (place.entry < entries.size() && holds(place.entry)) {
            return place.entry;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (holds(i)) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Reads the loose file, in memory while the block's bound allows, else into the set
    // folder, and checks the CRC-32 of what was read.
    bool TakeLooseFile(const RomLine& rom, const RomPlace& place) {
        const std::string& path = index_.FilePath(place.file);
        if (auto bytes = gathered_.NewBytes(place.size)) {
            return ReadLooseFile(rom, place, path, std::move(bytes));
        }
        const std::string to = setFolder_.NewFile();
        const std::string cause = CopySourceFile(path, to, place.size, env_.writer);
        if (!cause.empty()) {
            env_.warnings.Add(path, cause);
            return false;
        }
        std::uint32_t crc = 0;
        if (!LeadingFileCrc(to, place.size, crc) || crc != place.crc) {
            RemoveFile(to);
            env_.warnings.Add(path, kChanged);
            return false;
        }
        gathered_.InFile(rom, to);
        return true;
    }

    bool ReadLooseFile(const RomLine& rom, const RomPlace& place, const std::string& path,
                       std::shared_ptr<std::vector<unsigned char>> bytes) {
        const std::string cause =
            ReadSourceFile(path, place.size, [&](const char* data, std::size_t n) {
                const auto* from = reinterpret_cast<const unsigned char*>(data);
                bytes->insert(bytes->end(), from, from + n);
                return true;
            });
        if (!cause.empty()) {
            env_.warnings.Add(path, cause);
            return false;
        }
        if (Crc32(0, bytes->data(), bytes->size()) != place.crc) {
            env_.warnings.Add(path, kChanged);
            return false;
        }
        gathered_.Hold(rom, std::move(bytes), place.size);
        return true;
    }

    // Makes the zip current; false (named in the warnings once) when it no longer lists.
    bool OpenZip(std::uint32_t file, const std::string& path) {
        if (env_.zip.Path() == path) {
            return true;
        }
        const Result<bool> opened = env_.zip.Open(path);
        if (opened.ok() && *opened) {
            return true;
        }
        env_.warnings.Add(path, opened.ok() ? std::string("the file is gone since the source "
                                                          "folders were indexed")
                                            : opened.error());
        refused_.insert(file);
        return false;
    }

    CheckEnv& env_;
    const SourceIndex& index_;
    GatheredRoms& gathered_;
    SetFolder& setFolder_;
    std::unordered_set<std::uint32_t> refused_;  // files that gave no listing in this block
    std::size_t extracted_ = 0;
    std::string taken_;  // the stored name of the entry TakeEntry took last
    bool unzipReady_ = false;
};

}  // namespace

std::size_t GatherFromIndex(CheckEnv& env, const RomList& expected, RomList& found,
                            GatheredRoms& gathered, SetFolder& setFolder) {
    if (env.sourceIndex == nullptr) {
        return 0;
    }
    return IndexGather(env, gathered, setFolder).Run(expected, found);
}

}  // namespace sw
