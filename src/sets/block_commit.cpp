// A checked block's staged zips and CHDs moved into New ROMs, all of them or none.

#include "sets/block_commit.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "folders/staging.h"
#include "sets/chd_placement.h"

namespace sw {

namespace {

std::string LastComponent(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

OwnFolder OpenOrThrow(const std::string& appDir, const std::string& folder,
                      OwnFolder::IfMissing ifMissing = OwnFolder::IfMissing::Skip) {
    Result<OwnFolder> opened = OwnFolder::Open(appDir, folder, ifMissing);
    if (!opened) {
        throw IoError(opened.error());
    }
    return std::move(*opened);
}

// What a commit has put into New ROMs so far, taken back should a later file fail.
class Committing {
  public:
    explicit Committing(const ScratchPlaces& places) : places_(places) {}

    // Moves the staged zips from the block's out/ folder into New ROMs.
    void Zips(const std::string& outFolder, const std::vector<std::string>& staged) {
        const OwnFolder out = OpenOrThrow(places_.appDir, outFolder);
        const OwnFolder newRoms =
            OpenOrThrow(places_.appDir, places_.newRomsDir, OwnFolder::IfMissing::Create);
        for (const std::string& zip : staged) {
            const std::string name = LastComponent(zip);
            const std::string target = places_.newRomsDir + name;
            MoveStagedZip({out.Fd(), name, zip}, {newRoms.Fd(), name, target});
            moved_.push_back(target);
        }
    }

    // Moves one staged CHD, out/SET/NAME.chd, to New ROMs/SET/NAME.chd, the set folder made
    // through the program folder and synced; where Temp lies on another file system, a checked
    // copy takes its place.
    void Chd(const std::string& outFolder, const std::string& chd) {
        const std::size_t slash = chd.find('/');
        const std::string set = chd.substr(0, slash);
        const std::string name = chd.substr(slash + 1);
        const OwnFolder out = OpenOrThrow(places_.appDir, outFolder + "/" + set);
        const OwnFolder target =
            OpenOrThrow(places_.appDir, places_.newRomsDir + set, OwnFolder::IfMissing::Create);
        const std::string targetPath = places_.newRomsDir + chd;
        if (::renameat(out.Fd(), name.c_str(), target.Fd(), name.c_str()) != 0) {
            if (errno != EXDEV) {
                throw IoError("Cannot put the CHD \"" + targetPath +
                              "\" in place: " + std::strerror(errno));
            }
            // A name taken by an older CHD goes first: the copy never writes into a file there.
            if (::unlinkat(target.Fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
                throw IoError("Cannot replace the CHD \"" + targetPath +
                              "\": " + std::strerror(errno));
            }
            PlaceChd(out.Path() + "/" + name, target.Fd(), name, targetPath, LinkFunction{});
        }
        moved_.push_back(targetPath);
        // The set folder's new name reaches the disk before the report can speak of it.
        if (::fsync(target.Fd()) != 0) {
            throw IoError("Cannot sync the folder \"" + places_.newRomsDir + set +
                          "\": " + std::strerror(errno));
        }
    }

    // Takes back every file moved: a zip in New ROMs, or a CHD in a set folder there, which is
    // opened through the program folder, so that a link put in its place never leads the
    // deletion into a source folder.
    void TakeBack() const {
        for (const std::string& path : moved_) {
            const std::string inside = path.substr(places_.newRomsDir.size());
            const std::size_t slash = inside.find('/');
            if (slash == std::string::npos) {
                RemoveFileQuietly(path);
                continue;
            }
            Result<OwnFolder> folder =
                OwnFolder::Open(places_.appDir, places_.newRomsDir + inside.substr(0, slash));
            if (folder && (*folder).IsOpen()) {
                ::unlinkat((*folder).Fd(), inside.substr(slash + 1).c_str(), 0);
            }
        }
    }

  private:
    const ScratchPlaces& places_;
    std::vector<std::string> moved_;
};

}  // namespace

void CommitBlock(const ScratchPlaces& places, const CheckedBlock& block) {
    Committing commit(places);
    try {
        if (!block.outcome.zips.created.empty()) {
            commit.Zips(block.folder + "out", block.outcome.zips.created);
        }
        for (const std::string& chd : block.outcome.chds) {
            commit.Chd(block.folder + "out", chd);
        }
    } catch (const IoError&) {
        commit.TakeBack();
        static_cast<void>(RemoveBlockFolder(places, block.folder));  // the first cause is told
        throw;
    }
    if (Result<void> removed = RemoveBlockFolder(places, block.folder); !removed) {
        throw IoError(removed.error());
    }
}

}  // namespace sw
