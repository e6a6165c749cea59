// The moves of a put into collection and their undoing, each step recorded in the journal once
// it is durable.

#include "folders/apply_moves.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "base/durable_file.h"
#include "folders/durable_copy.h"
#include "folders/io_error.h"

namespace sw {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Failure Cause(const std::string& what, const std::string& path, int err) {
    return Failure{"Cannot " + what + " \"" + path + "\": " + std::strerror(err), err};
}

// The device of the nearest folder at or above `folder` that exists.
dev_t DeviceAbove(std::string folder) {
    for (;;) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) {
            return info.st_dev;
        }
        if (folder == "/" || folder == ".") {
            return 0;
        }
        folder = FolderOf(folder);
    }
}

// Makes the folder and those missing above it, each one's parent synced so that it stays.
Result<void> MakeFolders(const std::string& folder) {
    if (Exists(folder) || folder == "/" || folder == ".") {
        return {};
    }
    if (Result<void> above = MakeFolders(FolderOf(folder)); !above) {
        return above;
    }
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return Cause("make the folder", folder, errno);
    }
    return SyncFolder(FolderOf(folder));
}

// Syncs a file that was moved or copied; a link is synced by its folder alone.
Result<void> SyncMovedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ELOOP ? Result<void>() : Cause("sync", path, errno);
    }
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return ok ? Result<void>() : Cause("sync", path, err);
}

// The rename that never takes the place of a file that is there. A file system that does not
// offer that rename gets a hard link and an unlink (the same, but for folders), and one without
// hard links a look first (no other run moves files meanwhile: the lock is held).
Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Failure{"Cannot move \"" + from + "\" to \"" + to + "\": " + std::strerror(errno),
                       errno};
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST || Exists(to)) {
        return Cause("move a file over", to, EEXIST);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return Failure{"Cannot move \"" + from + "\" to \"" + to + "\": " + std::strerror(errno),
                       errno};
    }
    return {};
}

// Removes the scratch copies a copy cut off left in the folder.
void RemoveScratchCopies(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsScratchCopyName(entry->d_name)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

void Tell(const MovePoint& point, std::string_view moment) {
    if (point) {
        point(moment);
    }
}

Result<void> CopyThenRemove(const std::string& from, const std::string& to,
                            const MovePoint& point) {
    try {
        const Result<void> copied = CopyFileDurably(
            CopySource{from, -1, std::nullopt, LinkRule::NoFollow}, CopyTarget{to},
            CopyRules{.clone = true, .sync = true, .replace = false, .readBack = true});
        if (!copied) {
            return copied;
        }
    } catch (const IoError& error) {
        return Failure{error.what()};
    }
    if (Result<void> synced = SyncFolder(FolderOf(to)); !synced) {
        return synced;
    }
    Tell(point, "copied");
    if (::unlink(from.c_str()) != 0) {
        return Cause("remove the copied file", from, errno);
    }
    return {};
}

// Takes one file from `from` to `to` as `kind` says, and makes it durable. `resuming`: a crash
// may have come while this step was being made, so a file found at `to` alone is this step made.
Result<void> TakeFile(StepKind kind, const std::string& from, const std::string& to, bool resuming,
                      const MovePoint& point) {
    const bool atFrom = Exists(from), atTo = Exists(to);
    if (resuming && kind == StepKind::CopyMove) {
        RemoveScratchCopies(FolderOf(to));
    }
    if (atFrom && atTo) {
        // Only a copy cut off before its original was removed leaves both, the same bytes.
        if (!resuming || kind != StepKind::CopyMove || !SameFileContent(from, to)) {
            return Failure{"Cannot move \"" + from + "\" to \"" + to +
                           "\": a file is there already. Nothing of either was changed."};
        }
        if (::unlink(from.c_str()) != 0) {
            return Cause("remove the copied file", from, errno);
        }
    } else if (!atFrom && !atTo) {
        return Failure{"Cannot move \"" + from + "\" to \"" + to +
                       "\": the file is in neither place any more."};
    } else if (atFrom) {
        if (Result<void> made = MakeFolders(FolderOf(to)); !made) {
            return made;
        }
        Result<void> taken =
            kind == StepKind::Move ? RenameNoReplace(from, to) : CopyThenRemove(from, to, point);
        if (!taken) {
            return taken;
        }
        Tell(point, "moved");
    } else if (!resuming) {
        return Failure{"Cannot move \"" + from + "\" to \"" + to +
                       "\": the file is not there, and another one stands in its place."};
    }
    if (Result<void> synced = SyncMovedFile(to); !synced) {
        return synced;
    }
    if (Result<void> synced = SyncFolder(FolderOf(to)); !synced) {
        return synced;
    }
    if (Result<void> synced = SyncFolder(FolderOf(from)); !synced) {
        return synced;
    }
    Tell(point, "synced");
    return {};
}

// The steps from `first` on; with `resuming`, the first of them may have been made already by
// moves cut off.
Result<void> MakeStepsFrom(Journal& journal, const std::vector<MoveStep>& plan, std::size_t first,
                           bool resuming, const MovePoint& point) {
    for (std::size_t i = first; i < plan.size(); ++i) {
        const MoveStep& step = plan[i];
        if (Result<void> taken =
                TakeFile(step.kind, step.from, step.to, resuming && i == first, point);
            !taken) {
            return taken;
        }
        if (Result<void> recorded = journal.StepDone(i); !recorded) {
            return recorded;
        }
        Tell(point, "recorded");
    }
    if (Result<void> recorded = journal.AllDone(); !recorded) {
        return recorded;
    }
    Tell(point, "applied");
    return {};
}

// The steps made, undone from the last one not yet undone back to the first.
Result<void> UndoStepsFrom(Journal& journal, const JournalState& state, const MovePoint& point) {
    for (std::size_t k = state.undone; k < state.done; ++k) {
        const std::size_t i = state.done - 1 - k;
        const MoveStep& step = state.plan[i];
        if (Result<void> taken = TakeFile(step.kind, step.to, step.from, k == state.undone, point);
            !taken) {
            return taken;
        }
        if (Result<void> recorded = journal.StepUndone(i); !recorded) {
            return recorded;
        }
        Tell(point, "recorded");
    }
    if (Result<void> recorded = journal.AllUndone(); !recorded) {
        return recorded;
    }
    Tell(point, "rolled back");
    return {};
}

// The steps made undone, in their order of undoing: what CheckPlan is to check before a rollback.
std::vector<MoveStep> UndoPlan(const JournalState& state) {
    std::vector<MoveStep> undo;
    for (std::size_t k = state.undone; k < state.done; ++k) {
        const MoveStep& step = state.plan[state.done - 1 - k];
        undo.push_back({step.kind, step.to, step.from});
    }
    return undo;
}

Result<JournalState> StateAfter(const std::string& journalPath, Result<void> outcome) {
    if (!outcome) {
        return outcome.failure();
    }
    return ReadJournal(journalPath);
}

}  // namespace

bool SameFileContent(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) ||
        !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) {
        return false;
    }
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
        return true;
    }
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        const ssize_t na = ::read(fa, ba.data(), ba.size());
        const ssize_t nb = ::read(fb, bb.data(), bb.size());
        same = na == nb && na >= 0 && std::memcmp(ba.data(), bb.data(), na > 0 ? na : 0) == 0;
        if (na <= 0) {
            break;
        }
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

Result<void> CheckPlan(const std::vector<MoveStep>& plan) {
    std::map<std::string, bool> there;  // what the steps before have made of each path
    const auto at = [&there](const std::string& path) {
        const auto found = there.find(path);
        return found != there.end() ? found->second : Exists(path);
    };
    for (const MoveStep& step : plan) {
        if (!at(step.from)) {
            return Failure{"Cannot move \"" + step.from + "\": it is not there."};
        }
        if (at(step.to)) {
            return Failure{"Cannot move \"" + step.from + "\" to \"" + step.to +
                           "\": a file is there already."};
        }
        if (step.kind == StepKind::Move &&
            DeviceAbove(FolderOf(step.from)) != DeviceAbove(FolderOf(step.to))) {
            return Failure{"Cannot move \"" + step.from + "\" to \"" + step.to +
                           "\": the two folders are on different file systems."};
        }
        there[step.from] = false;
        there[step.to] = true;
    }
    return {};
}

Result<void> MakeMoves(const std::string& journalPath, const std::string& backupDir,
                       const std::string& targetDir, const std::vector<MoveStep>& plan,
                       const MovePoint& point) {
    Result<Journal> journal = Journal::Create(journalPath, backupDir, targetDir, plan);
    if (!journal) {
        return journal.failure();
    }
    Tell(point, "planned");
    // Nothing of the first step can have been made before the journal was.
    return MakeStepsFrom(*journal, plan, 0, false, point);
}

Result<JournalState> FinishJournal(const std::string& journalPath, const MovePoint& point) {
    Result<JournalState> state = ReadJournal(journalPath);
    if (!state || !state->Unfinished()) {
        return state;
    }
    Result<Journal> journal = Journal::Open(journalPath);
    if (!journal) {
        return journal.failure();
    }
    if (state->undoing) {
        return StateAfter(journalPath, UndoStepsFrom(*journal, *state, point));
    }
    return StateAfter(journalPath, MakeStepsFrom(*journal, state->plan, state->done, true, point));
}

Result<JournalState> UndoJournal(const std::string& journalPath, const MovePoint& point) {
    Result<JournalState> state = FinishJournal(journalPath, point);
    if (!state) {
        return state;
    }
    if (!state->exists || state->rolledBack) {
        return Failure{"There is no put into collection to undo: the journal \"" + journalPath +
                       "\" records none since the last undo."};
    }
    if (Result<void> undoable = CheckPlan(UndoPlan(*state)); !undoable) {
        return Failure{undoable.error() + " Nothing was moved back."};
    }
    Result<Journal> journal = Journal::Open(journalPath);
    if (!journal) {
        return journal.failure();
    }
    if (Result<void> begun = journal->UndoBegun(); !begun) {
        return begun.failure();
    }
    state->undoing = true;
    return StateAfter(journalPath, UndoStepsFrom(*journal, *state, point));
}

}  // namespace sw
