// The output set writer: zips the complete sets of a block from SetTempDir into NewRomsDir in
// the chosen layout (Merged, Split or Merged Split).

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Writes the zips of one block; remembers each one it created, so that all of them can be
// taken back when a later one fails.
struct BlockWriter {
    CheckEnv& env;
    const std::string& setDir;
    int level;
    std::vector<std::string> written;

    void Write(const std::string& setName, const RomList& roms) {
        // A name that could lead out of NewRomsDir never becomes a zip.
        if (!IsSafeName(setName)) {
            return;
        }
        const std::string zipPath = env.newRomsDir + setName + ".zip";
        const bool existed = Exists(zipPath);
        try {
            ZipRomFiles(env, setName + ".zip", setDir, roms, level);
        } catch (const IoError&) {
            if (!existed) {
                KillFile(zipPath);
            }
            for (const std::string& path : written) {
                KillFile(path);
            }
            throw;
        }
        if (!existed && Exists(zipPath)) {
            written.push_back(zipPath);
        }
    }
};

// Complete when each ROM line stands whole in `found`, or is a bad dump that need not exist.
bool Complete(const RomList& roms, const RomList& found, bool badDumpsMustExist) {
    const RomList missing = SubtractLists(roms, found);
    return std::none_of(missing.begin(), missing.end(),
                        [&](const RomLine& rom) { return badDumpsMustExist || !rom.IsBadDump(); });
}

void WriteMerged(CheckEnv& env, const Block& block, const RomList& found,
                 const std::string& currentSet, BlockWriter& writer) {
    RomList zipped;
    for (const SetLine& line : block) {
        const RomList own =
            GetRomList(env.listInfo, line, RomChoice::OwnOnly, env.settings.neoGeoPass);
        if (Complete(own, found, env.settings.badDumpsMustExist)) {
            zipped.insert(zipped.end(), own.begin(), own.end());
        }
    }
    if (!zipped.empty()) {
        writer.Write(currentSet, zipped);
    }
}

void WriteEachSet(CheckEnv& env, const Block& block, const RomList& found, RomChoice choice,
                  BlockWriter& writer) {
    for (const SetLine& line : block) {
        const RomList roms = GetRomList(env.listInfo, line, choice, env.settings.neoGeoPass);
        if (!roms.empty() && Complete(roms, found, env.settings.badDumpsMustExist)) {
            writer.Write(std::string(TrimBlanks(line.name)), roms);
        }
    }
}

// Why a zip could not be written. The zip component says only that it failed, so the likely
// causes are looked at in turn: something that is no file standing in the zip's place, the
// folder refusing new files, then the room left on its disk.
std::string WriteFailureCause(const CheckEnv& env, const std::string& zipPath, const RomList& roms,
                              const std::string& folder) {
    struct stat zipInfo;
    if (stat(zipPath.c_str(), &zipInfo) == 0 && !S_ISREG(zipInfo.st_mode)) {
        return std::strerror(S_ISDIR(zipInfo.st_mode) ? EISDIR : EINVAL);
    }
    if (access(env.newRomsDir.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    std::uint64_t needed = 0;
    for (const RomLine& rom : roms) {
        struct stat info;
        if (IsSafeName(rom.name) && stat((folder + "/" + rom.name).c_str(), &info) == 0) {
            needed += static_cast<std::uint64_t>(info.st_size);
        }
    }
    struct statvfs disk;
    if (statvfs(env.newRomsDir.c_str(), &disk) == 0 &&
        static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < needed) {
        return std::strerror(ENOSPC);
    }
    return "the zip library could not write it";
}

}  // namespace

void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::string& folder,
                 const RomList& roms, int level) {
    ForceFolder(env.newRomsDir);
    const std::string zipPath = env.newRomsDir + zipName;
    env.zip.SetOutputZip(zipPath);
    env.zip.FSpecArgs.clear();
    for (const RomLine& rom : roms) {
        if (IsSafeName(rom.name)) {
            env.zip.FSpecArgs.push_back(folder + "/" + rom.name);
        }
    }
    env.reporter.StatusWhileRunning("zipping " + zipName);
    env.zip.AddCompLevel = level;
    if (!env.zip.Add()) {
        throw IoError("Cannot write the zip \"" + zipPath +
                      "\": " + WriteFailureCause(env, zipPath, roms, folder));
    }
}

void WriteOutputSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                    const RomList& foundRoms, const std::string& currentSet, int level) {
    BlockWriter writer{env, setTempDir, level, {}};
    switch (env.settings.outputMode) {
        case OutputMode::Merged:
            WriteMerged(env, block, foundRoms, currentSet, writer);
            break;
        case OutputMode::Split:
            WriteEachSet(env, block, foundRoms, RomChoice::All, writer);
            break;
        case OutputMode::MergedSplit:
            WriteEachSet(env, block, foundRoms, RomChoice::OwnOnly, writer);
            break;
        case OutputMode::ScanOnly:
            break;
    }
}

}  // namespace sw
