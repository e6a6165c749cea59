#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace sw {

// The journal of a put into collection ("Setwright.journal" in the program folder): the whole
// list of file moves, written and synced before the first of them is made, then one record for
// each move made durable, and one when all are. A rollback adds its own records to the same
// journal. Each record is one line that ends in the CRC-32 of its text, so that a record a crash
// cut short (the last one) is known and left out; nothing after a bad record is read.

// How one file goes from `from` to `to`: Move is a rename within one file system, never over a
// file that is there; CopyMove, between file systems, makes a synced copy under a scratch name
// beside `to`, renames it to `to`, and only then removes `from`. Undone, either goes back the
// same way, `to` to `from`. Replace, within one file system, takes the place of the file at `to`
// while keeping it: that file is hard-linked to `aside` (in the backup) first, then `from` is
// renamed over `to`, so that `to` holds the old file or the new one at every moment. Undone, the
// new file is linked back to `from`, then `aside` is renamed over `to`: a Replace from `aside`
// with `from` as its aside. A file system without hard links gets two renames that never replace
// a file: `to` to `aside`, then `from` to `to` (undone: `to` to `from`, then `aside` to `to`).
enum class StepKind { Move, CopyMove, Replace };

struct MoveStep {
    StepKind kind = StepKind::Move;
    std::string from;
    std::string to;
    std::string aside{};  // Replace: where the file at `to` goes
    friend bool operator==(const MoveStep&, const MoveStep&) = default;
};

// What a journal says.
struct JournalState {
    bool exists = false;  // there is a journal with its plan whole
    std::vector<MoveStep> plan;
    std::string backupDir;  // where the files replaced went
    std::string targetDir;  // the collection folder the new files went into
    std::size_t done = 0;   // the steps made, in order, from the first
    bool linked = false;    // the step after those made is a Replace whose old file is kept already
    bool applied = false;   // every step is made
    bool undoing = false;   // a rollback has begun
    std::size_t undone = 0;   // the steps undone, from the last one made back
    bool rolledBack = false;  // every step made is undone

    // An apply, or its rollback, that was cut off: it is to be finished.
    bool Unfinished() const { return exists && (undoing ? !rolledBack : !applied); }
};

// Reads the journal at `path`. A journal that is not there, or whose plan was never written
// whole (the crash came before the first move), gives a state that does not exist. A Failure
// when the file cannot be read, or holds something that is no journal of this program.
Result<JournalState> ReadJournal(const std::string& path);

// An open journal that records go to, each synced before Append returns.
class Journal {
  public:
    // Writes a new journal in place of the one at `path` (written beside it, synced, renamed
    // over it, the folder synced): the plan whole, with where the backup and the collection are.
    static Result<Journal> Create(const std::string& path, const std::string& backupDir,
                                  const std::string& targetDir, const std::vector<MoveStep>& plan);
    // Opens the journal at `path` to add records to it.
    static Result<Journal> Open(const std::string& path);

    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&& other) noexcept;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    Result<void> StepLinked(std::size_t step) { return Append({"linked", std::to_string(step)}); }
    Result<void> StepDone(std::size_t step) { return Append({"done", std::to_string(step)}); }
    Result<void> AllDone() { return Append({"applied"}); }
    Result<void> UndoBegun() { return Append({"undo"}); }
    Result<void> StepUndone(std::size_t step) { return Append({"undone", std::to_string(step)}); }
    Result<void> AllUndone() { return Append({"rolled-back"}); }

  private:
    Journal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    Result<void> Append(const std::vector<std::string>& fields);

    int fd_ = -1;
    std::string path_;
};

// One record's line, LF included: its fields, each with "%", TAB, CR and LF written as "%25",
// "%09", "%0D" and "%0A", joined by TABs, then a TAB and the CRC-32 of what comes before it in
// eight hex digits.
std::string JournalRecord(const std::vector<std::string>& fields);

}  // namespace sw
