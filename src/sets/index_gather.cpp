// The ROMs a block's own zips lack, taken from wherever the index of the source folders has
// them.

#include "sets/index_gather.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "folders/io_error.h"
#include "sets/rom_match.h"
#include "sets/scratch_files.h"
#include "sets/source_index.h"

namespace sw {

namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

const char kChanged[] = "it has changed since the source folders were indexed";

// Copies the `size` bytes of the loose source file `from` into the new file `to`. Gives "" when
// they were copied, or why the source could not give them (it is gone, no longer a regular
// file, of another size, unreadable): `to` is then removed. A write that fails throws IoError.
std::string CopySourceFile(const std::string& from, const std::string& to, std::uint64_t size,
                           const FileWriter& writer) {
    Result<RegularFile> opened = OpenRegularFileForReading(from);
    if (!opened.ok()) {
        return opened.error();
    }
    if (opened.value().size != size) {
        return kChanged;
    }
    const UniqueFd in = std::move(opened.value().fd);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        throw IoError("Cannot create \"" + to + "\": " + std::strerror(errno));
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
    std::string cause;
    int writeError = 0;
    for (std::uint64_t left = size; left > 0 && cause.empty() && writeError == 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
        const ssize_t got = ::read(in.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            cause = got < 0 ? std::string(std::strerror(errno)) : std::string(kChanged);
        } else if (!writer.WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            writeError = errno;
        } else {
            left -= static_cast<std::uint64_t>(got);
        }
    }
    if (writeError == 0) {
        writeError = out.Close();
    }
    if (writeError != 0 || !cause.empty()) {
        ::unlink(to.c_str());
    }
    if (writeError != 0) {
        throw IoError("Cannot write \"" + to + "\": " + std::strerror(writeError));
    }
    return cause;
}

// One block's taking of ROMs from the index.
class IndexGather {
  public:
    IndexGather(CheckEnv& env, const std::string& setDir, SourceStreams* streams)
        : env_(env), index_(*env.index), setDir_(setDir), streams_(streams) {}

    std::size_t Run(const RomList& expected, RomList& found) {
        const Presence had(found);
        std::unordered_set<std::string> looked;  // the ScratchNames looked for
        std::unordered_set<std::string> taken;
        for (const RomLine& rom : expected) {
            if (had.Found(rom) || !IsSafeRomName(rom.name)) {
                continue;
            }
            std::string target = ScratchName(rom);
            if (looked.insert(target).second) {
                ThrowIfCancelled(env_);
                if (Take(rom, target)) {
                    taken.insert(target);
                }
            }
            if (taken.count(target) != 0) {
                found.push_back(rom);
            }
        }
        return taken.size();
    }

  private:
    // Tries the places of the ROM in order; true when one gave its bytes.
    bool Take(const RomLine& rom, const std::string& target) {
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
                place.IsZipEntry() ? TakeEntry(place, target) : TakeLooseFile(place, target);
            if (took) {
                return true;
            }
        }
        return false;
    }

    // Extracts the zip entry into the unzip folder, its CRC-32 checked from its bytes as they
    // are read, and moves it into the set folder.
    bool TakeEntry(const RomPlace& place, const std::string& target) {
        const std::string& path = index_.FilePath(place.file);
        if (!OpenZip(place.file, path)) {
            return false;
        }
        const std::vector<ZipDirEntry>& entries = env_.zip.Entries();
        // The entry must still be the one indexed: the extraction checks its bytes against the
        // CRC-32 its directory gives, which must be the ROM's.
        if (place.entry >= entries.size() || entries[place.entry].CRC32 != place.crc ||
            entries[place.entry].UncompressedSize != place.size ||
            IsFolderEntry(entries[place.entry].FileName)) {
            env_.warnings.Add(path, kChanged);
            refused_.insert(place.file);
            return false;
        }
        if (!unzipReady_) {
            ClearLooseFiles(env_.appDir, env_.unzipDir);
            unzipReady_ = true;
        }
        const std::string file = env_.unzipDir + "elsewhere-" + std::to_string(extracted_++);
        const ExtractResult result = env_.zip.ExtractLeadingTo(place.entry, file, place.size);
        const std::string& stored = entries[place.entry].FileName;
        if (result.status == ExtractStatus::WriteFailed) {
            throw IoError("Cannot extract \"" + stored + "\" of \"" + path + "\" to \"" + file +
                          "\": " + result.cause);
        }
        if (result.status == ExtractStatus::Damaged) {
            env_.warnings.Add(path, "entry \"" + stored + "\": " + result.cause);
            return false;
        }
        const std::string to = TargetPath(target);
        if (!MoveNoReplace(file, to)) {
            throw IoError("Cannot move a file to \"" + to + "\": File exists");
        }
        if (streams_ != nullptr) {
            if (std::optional<CopiedStream> stream = env_.zip.StreamOf(place.entry)) {
                (*streams_)[target] = std::move(*stream);
            }
        }
        return true;
    }

    // Copies the loose file into the set folder and checks the copy's CRC-32.
    bool TakeLooseFile(const RomPlace& place, const std::string& target) {
        const std::string& path = index_.FilePath(place.file);
        const std::string to = TargetPath(target);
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

    // The path in the set folder for a ScratchName, its folder made.
    std::string TargetPath(const std::string& target) {
        const std::size_t slash = target.find('/');
        if (slash != std::string::npos) {
            MakeScratchFolder(env_.appDir, setDir_ + "/" + target.substr(0, slash), env_.writer);
        }
        return setDir_ + "/" + target;
    }

    CheckEnv& env_;
    const SourceIndex& index_;
    const std::string& setDir_;
    SourceStreams* streams_;
    std::unordered_set<std::uint32_t> refused_;  // files that gave no listing in this block
    std::size_t extracted_ = 0;
    bool unzipReady_ = false;
};

}  // namespace

std::size_t GatherFromIndex(CheckEnv& env, const RomList& expected, const std::string& setDir,
                            RomList& found, SourceStreams* streams) {
    if (env.index == nullptr) {
        return 0;
    }
    return IndexGather(env, setDir, streams).Run(expected, found);
}

}  // namespace sw
