#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "folders/journal.h"

namespace sw {

// The moves of a put into collection, made so that no byte is ever lost: the journal holds the
// whole plan before the first move; each move is a rename that never replaces a file (or, between
// file systems, a synced copy renamed into place before the original goes), and the file and
// both folders are synced before the journal records it made. After a crash at any moment each
// file stands either where it was or where it was to go, and FinishJournal goes on from there.

// Called at each moment of the moves where a crash leaves a state of its own (the journal
// written, a file renamed, a step synced, a step recorded), with the moment's name: a test cuts
// the moves off there.
using MovePoint = std::function<void(std::string_view moment)>;

// The plan can be made as it stands: each step finds its file at `from` and nothing at `to`
// once the steps before it are made, and a Move stays on one file system. A Failure names the
// first step that cannot be made and why; nothing has moved.
Result<void> CheckPlan(const std::vector<MoveStep>& plan);

// Writes the journal at `journalPath` (in place of a finished one), then makes each step of the
// plan in order, recording each; the journal ends as applied. A Failure names the file and the
// cause: the steps made so far stay made and recorded, and FinishJournal (or UndoJournal) takes
// it from there.
Result<void> MakeMoves(const std::string& journalPath, const std::string& backupDir,
                       const std::string& targetDir, const std::vector<MoveStep>& plan,
                       const MovePoint& point = {});

// What the journal at `journalPath` left unfinished is finished: an apply cut off is made whole,
// a rollback cut off is undone whole. The state as it ends (a journal that does not exist when
// there was none). A Failure names the file and the cause, and leaves the journal to say where
// things stand.
Result<JournalState> FinishJournal(const std::string& journalPath, const MovePoint& point = {});

// Undoes the last put into collection the journal records (finishing it first when it was cut
// off): each step made goes back, the last first. A Failure when there is nothing to undo, or
// naming the file and the cause; nothing moves before every step is known to be undoable.
Result<JournalState> UndoJournal(const std::string& journalPath, const MovePoint& point = {});

// Whether the two regular files hold the same bytes (one file under two names counts).
bool SameFileContent(const std::string& a, const std::string& b);

}  // namespace sw
