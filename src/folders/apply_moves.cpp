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
#include <initializer_list>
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

// Whether the two names are one file.
bool SameInode(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The errors of link(2) on a file system that offers no hard link here.
bool NoHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK;
}

Result<void> SyncFolders(std::initializer_list<std::string> folders) {
    for (const std::string& folder : folders) {
        if (Result<void> synced = SyncFolder(folder); !synced) {
            return synced;
        }
    }
    return {};
}

Failure CannotReplace(const std::string& from, const std::string& to, const std::string& why) {
    return Failure{"Cannot put \"" + from + "\" in place of \"" + to + "\": " + why};
}

// The first half of a Replace: the file at `to` kept at `aside` as well (a hard link), or moved
// there where the file system has no hard links; durable before it returns.
Result<void> KeepAside(const std::string& to, const std::string& aside, const MovePoint& point) {
    if (Result<void> made = MakeFolders(FolderOf(aside)); !made) {
        return made;
    }
    if (::link(to.c_str(), aside.c_str()) == 0) {
        if (Result<void> synced = SyncFolder(FolderOf(aside)); !synced) {
            return synced;
        }
        Tell(point, "linked");
        return {};
    }
    if (!NoHardLinks(errno)) {
        return Failure{"Cannot keep \"" + to + "\" as \"" + aside + "\": " + std::strerror(errno),
                       errno};
    }
    if (Result<void> moved = RenameNoReplace(to, aside); !moved) {
        return moved;
    }
    if (Result<void> synced = SyncFolders({FolderOf(aside), FolderOf(to)}); !synced) {
        return synced;
    }
    Tell(point, "moved");
    return {};
}

// A Replace step, made from where it stands: the file at `to` kept at `aside`, then `from`
// renamed over `to` once `aside` is known to be that very file. `kept` records the first half
// once it is durable. With `resuming` the step may have been half made by moves cut off; the
// names tell how far: `aside` one file with `to` (linked), or `to` missing (moved aside), or
// `from` gone (made).
Result<void> TakeReplace(const std::string& from, const std::string& to, const std::string& aside,
                         bool resuming, const std::function<Result<void>()>& kept,
                         const MovePoint& point) {
    const bool atFrom = Exists(from), atTo = Exists(to), atAside = Exists(aside);
    if (atFrom && atTo && !atAside) {
        if (Result<void> keptAside = KeepAside(to, aside, point); !keptAside) {
            return keptAside;
        }
        if (kept) {
            if (Result<void> recorded = kept(); !recorded) {
                return recorded;
            }
            Tell(point, "kept recorded");
        }
    } else if (!resuming || !atAside || (!atFrom && !atTo) ||
               (atFrom && atTo && !SameInode(to, aside))) {
        return CannotReplace(from, to,
                             !atAside || (!atFrom && !atTo)
                                 ? "the files are not where the step left them."
                                 : "\"" + aside + "\" is there already. Nothing was moved.");
    }
    if (Exists(from)) {
        const bool atToNow = Exists(to);
        if (atToNow && !SameInode(to, aside)) {
            return CannotReplace(
                from, to,
                "the file there is not the one kept at \"" + aside + "\". Nothing was replaced.");
        }
        // rename(2) takes the place of `to` at once: its old bytes stay at `aside`.
        if (atToNow && ::rename(from.c_str(), to.c_str()) != 0) {
            return CannotReplace(from, to, std::strerror(errno));
        }
        if (!atToNow) {
            if (Result<void> moved = RenameNoReplace(from, to); !moved) {
                return moved;
            }
        }
        Tell(point, "moved");
    }
    if (Result<void> synced = SyncMovedFile(to); !synced) {
        return synced;
    }
    if (Result<void> synced = SyncFolders({FolderOf(to), FolderOf(from), FolderOf(aside)});
        !synced) {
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
        const bool resume = resuming && i == first;
        const auto kept = [&journal, i] { return journal.StepLinked(i); };
        if (Result<void> taken =
                step.kind == StepKind::Replace
                    ? TakeReplace(step.from, step.to, step.aside, resume, kept, point)
                    : TakeFile(step.kind, step.from, step.to, resume, point);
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
        const bool resume = k == state.undone;
        // Undone, a Replace is one the other way: the backup's file in place of the new one,
        // which is kept at its old name.
        if (Result<void> taken =
                step.kind == StepKind::Replace
                    ? TakeReplace(step.aside, step.to, step.from, resume, {}, point)
                    : TakeFile(step.kind, step.to, step.from, resume, point);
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
        undo.push_back(step.kind == StepKind::Replace
                           ? MoveStep{step.kind, step.aside, step.to, step.from}
                           : MoveStep{step.kind, step.to, step.from, ""});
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

namespace {

// A Replace finds its file at `from`, the one it replaces at `to`, nothing at `aside`, and all
// three on one file system (a hard link and a rename stay on one).
template <typename At>
Result<void> CheckReplace(const MoveStep& step, const At& at) {
    if (!at(step.from) || !at(step.to)) {
        return Failure{"Cannot put \"" + step.from + "\" in place of \"" + step.to + "\": \"" +
                       (at(step.from) ? step.to : step.from) + "\" is not there."};
    }
    if (at(step.aside)) {
        return Failure{"Cannot move \"" + step.to + "\" to \"" + step.aside +
                       "\": a file is there already."};
    }
    const dev_t device = DeviceAbove(FolderOf(step.to));
    if (DeviceAbove(FolderOf(step.from)) != device || DeviceAbove(FolderOf(step.aside)) != device) {
        return Failure{"Cannot put \"" + step.from + "\" in place of \"" + step.to +
                       "\": the folders are on different file systems."};
    }
    return {};
}

}  // namespace

Result<void> CheckPlan(const std::vector<MoveStep>& plan) {
    std::map<std::string, bool> there;  // what the steps before have made of each path
    const auto at = [&there](const std::string& path) {
        const auto found = there.find(path);
        return found != there.end() ? found->second : Exists(path);
    };
    for (const MoveStep& step : plan) {
        if (step.kind == StepKind::Replace) {
            if (Result<void> fits = CheckReplace(step, at); !fits) {
                return fits;
            }
            there[step.from] = false;
            there[step.to] = there[step.aside] = true;
            continue;
        }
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
