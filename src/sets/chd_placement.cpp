// A block's CHDs placed into its staging folder: hard links where they can be (unless the run
// copies them), else checked copies.

#include "sets/chd_placement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "base/regular_file.h"
#include "folders/durable_copy.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "zip/chd_header.h"

namespace sw {

namespace {

// Link failures that mean "no hard link can be made here", not that anything is wrong.
bool NoLinkHere(int error) {
    // EXDEV stands for two different file systems, EPERM for one without hard links, EMLINK for a
    // source that has as many links as it may have. Any other error, EEXIST included, ends the
    // placement instead of starting a copy.
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

[[noreturn]] void Fail(const std::string& target, const std::string& cause) {
    throw IoError("Cannot place the CHD \"" + target + "\": " + cause);
}

// What is wrong with the copy open at `copy`, "" when its header gives the source's SHA-1.
std::string HeaderMismatch(int copy, const ChdHeader& expected) {
    const Result<ChdHeader> header = ReadChdHeader(copy);
    if (!header) {
        return "the copy reads back wrong: " + header.error();
    }
    if ((*header).sha1 != expected.sha1) {
        return "the copy's header gives SHA-1 " + (*header).Sha1Hex() + " where its source's " +
               "gives " + expected.Sha1Hex();
    }
    return "";
}

// A copy of the CHD, synced and with its source's size and SHA-1, takes the name `name` in the
// staging folder, where nothing may stand yet.
void CopyChecked(const std::string& source, int folderFd, const std::string& name,
                 const std::string& targetPath) {
    Result<RegularFile> from = OpenRegularFileForReading(source);
    if (!from) {
        Fail(targetPath, "its source \"" + source + "\" cannot be read: " + from.error());
    }
    const Result<ChdHeader> expected = ReadChdHeader((*from).fd.get());
    if (!expected) {
        Fail(targetPath, "its source \"" + source + "\" is no CHD: " + expected.error());
    }
    const Result<void> copied = CopyFileDurably(
        {.path = source, .fd = (*from).fd.get(), .length = (*from).size},
        {.name = name, .folder = folderFd, .shown = targetPath},
        {.clone = true, .check = [&](int copy) { return HeaderMismatch(copy, *expected); }});
    if (!copied) {
        throw IoError(copied.error());
    }
}

// Where the CHD goes, relative to NewRomsDir: the set's folder, or the parent's for a shared
// disk in the layouts that keep a clone's shared files with its parent.
std::string TargetFor(const CheckEnv& env, const std::string& set, const std::string& parent,
                      const DiskLine& disk) {
    const OutputMode layout = env.settings.outputMode;
    const bool withParent = (layout == OutputMode::Merged || layout == OutputMode::MergedSplit) &&
                            !parent.empty() && !disk.merge.empty() && IsSafeName(disk.merge);
    return withParent ? parent + "/" + disk.merge + ".chd" : set + "/" + disk.name + ".chd";
}

}  // namespace

std::string ChdTargetOf(const CheckEnv& env, const Block& block, const FoundChd& chd) {
    const auto line = std::find_if(block.begin(), block.end(),
                                   [&](const SetLine& l) { return l.index == chd.setIndex; });
    if (line == block.end()) {
        return "";
    }
    const std::string head(TrimBlanks(block.front().name));
    return TargetFor(env, std::string(TrimBlanks(line->name)), line == block.begin() ? "" : head,
                     chd.disk);
}

// Without AT_SYMLINK_FOLLOW a source that is a symbolic link would itself be linked, not the CHD
// it points to.
LinkFunction SystemLink() {
    return [](const char* from, int folderFd, const char* name) {
        return linkat(AT_FDCWD, from, folderFd, name, AT_SYMLINK_FOLLOW);
    };
}

void PlaceChd(const std::string& source, int folderFd, const std::string& name,
              const std::string& targetPath, const LinkFunction& link) {
    if (link) {
        if (link(source.c_str(), folderFd, name.c_str()) == 0) {
            return;
        }
        if (!NoLinkHere(errno)) {
            Fail(targetPath, std::strerror(errno));
        }
    }
    CopyChecked(source, folderFd, name, targetPath);
}

std::vector<std::string> StageChds(CheckEnv& env, const Block& block, const FoundChds& found,
                                   const MissingRecord& missing) {
    std::unordered_set<std::size_t> incomplete;
    for (const MissingSet& set : missing.sets) {
        incomplete.insert(set.line.index);
    }
    const std::string head = block.empty() ? "" : std::string(TrimBlanks(block.front().name));
    std::vector<std::string> placed;
    for (const FoundChd& chd : found) {
        const auto line = std::find_if(block.begin(), block.end(),
                                       [&](const SetLine& l) { return l.index == chd.setIndex; });
        if (line == block.end() || incomplete.contains(chd.setIndex)) {
            continue;
        }
        ThrowIfCancelled(env);
        const std::string set(TrimBlanks(line->name));
        const std::string target = ChdTargetOf(env, block, chd);
        if (std::find(placed.begin(), placed.end(), target) != placed.end()) {
            continue;
        }
        const std::size_t slash = target.find('/');
        Result<OwnFolder> folder = OwnFolder::Open(
            env.appDir, env.stagingDir + target.substr(0, slash), OwnFolder::IfMissing::Create);
        if (!folder) {
            throw IoError(folder.error());
        }
        env.reporter.StatusWhileRunning("placing " + target);
        PlaceChd(chd.path, (*folder).Fd(), target.substr(slash + 1), env.stagingDir + target,
                 env.settings.linkChds ? env.link : LinkFunction{});
        placed.push_back(target);
    }
    return placed;
}

}  // namespace sw
