// The journal of a put into collection: records of one line each, checked by their CRC-32.

#include "folders/journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/durable_file.h"

namespace sw {

namespace {

// Writes and reads back a log of file moves as lines that each end in their own checksum. Create
// builds the whole plan as text, puts it in place through a synced temporary file and a rename,
// and Open then gives a descriptor that appends; each later record goes through Append.
// ReadJournal replays the lines in order: it gathers the plan up to the "planned" record, then
// hands further records to TakeProgress, which advances the counters in JournalState. Fields are
// escaped on writing and unescaped on reading, so a tab or line feed in a path is not taken for a
// separator.
constexpr const char* kMagic = "setwright-journal";
// Version 1 knew neither Replace steps nor "linked" records; its journals are read still.
constexpr const char* kVersion = "2";
constexpr const char* kOldVersion = "1";

// "%" itself must be escaped too, or a path that really contains "%09" would come back with a tab
// in it. Written as "%2509", it is read back unchanged.
std::string Escaped(const std::string& field) {
    std::string text;
    for (const char c : field) {
        switch (c) {
            case '%':
                text += "%25";
                break;
            case '\t':
                text += "%09";
                break;
            case '\r':
                text += "%0D";
                break;
            case '\n':
                text += "%0A";
                break;
            default:
                text += c;
        }
    }
    return text;
}

// One pass from left to right, so the "%" that "%25" yields is not taken as the start of another
// code. A "%" that starts none of the four codes, or has fewer than two characters after it, is
// kept as it stands.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '%' && at + 2 < field.size()) {
            const std::string code = field.substr(at + 1, 2);
            const char c = code == "25"   ? '%'
                           : code == "09" ? '\t'
                           : code == "0D" ? '\r'
                           : code == "0A" ? '\n'
                                          : '\0';
            if (c != '\0') {
                text += c;
                // Together with the loop's own step this passes over all three characters of the
                // code.
                at += 2;
                continue;
            }
        }
        text += field[at];
    }
    return text;
}

// Pads with zeros, so 0xab gives "000000ab"; FieldsOf relies on the fixed width and on the lower
// case. The buffer holds the eight digits and the closing NUL.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::uint32_t CrcOf(const std::string& text) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Empty fields are kept: "a", TAB, TAB, "b" gives three fields, the middle one empty. Even an
// empty text gives one field, so an empty list from FieldsOf can only mean a bad record.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The fields of a record whose checksum holds; none for a line a crash cut short or garbled.
std::vector<std::string> FieldsOf(const std::string& line) {
    const std::size_t tab = line.find_last_of('\t');
    if (tab == std::string::npos || line.size() - tab - 1 != 8) {
        return {};
    }
    const std::string body = line.substr(0, tab);
    if (Hex8(CrcOf(body)) != line.substr(tab + 1)) {
        return {};
    }
    std::vector<std::string> fields = SplitTabs(body);
    // Unescaping waits until the line is split, since it may bring back tabs that belong to a
    // path.
    for (std::string& field : fields) {
        field = Unescaped(field);
    }
    return fields;
}

Failure NotAJournal(const std::string& path, const std::string& why) {
    return Failure{"The journal \"" + path + "\" cannot be read: " + why +
                   ". Nothing was moved; look at it, and move it away to go on."};
}

// write may take only part of the text, so the loop goes on from where it stopped, and a call
// interrupted by a signal is made again. On false, errno still holds the cause for the caller's
// message.
bool WriteAll(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

Failure CannotWrite(const std::string& path, int err) {
    return Failure{"Cannot write the journal \"" + path + "\": " + std::strerror(err), err};
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be opened as
// a folder path and is never empty.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Reads one record of the steps that follow the plan into `state`; false when it does not
// fit where it stands.
bool TakeProgress(const std::vector<std::string>& f, JournalState& state) {
    const std::size_t made = state.plan.size();
    // Steps count from 0, so the next step to make has the number `done`: with two steps made,
    // only "linked 2" fits, only once, and only if that step is a Replace.
    if (f[0] == "linked" && f.size() == 2 && !state.applied && !state.undoing && !state.linked) {
        state.linked = f[1] == std::to_string(state.done) && state.done < made &&
                       state.plan[state.done].kind == StepKind::Replace;
        return state.linked;
    }
    if (f[0] == "done" && f.size() == 2 && !state.applied && !state.undoing) {
        // The linked step is the one now made, so the flag must not carry over to the step after
        // it.
        state.linked = false;
        // The increment comes last, so a step is counted only when its number fits; its result is
        // at least 1 and so also serves as true.
        return f[1] == std::to_string(state.done) && state.done < made && ++state.done;
    }
    if (f[0] == "applied" && f.size() == 1 && !state.undoing) {
        state.applied = state.done == made;
        return state.applied;
    }
    // An undo may follow "applied" as well as a run that stopped half way. `linked` is left alone,
    // so the state still tells that the step after the last one made has its old file at `aside`.
    if (f[0] == "undo" && f.size() == 1 && !state.undoing) {
        state.undoing = true;
        return true;
    }
    if (f[0] == "undone" && f.size() == 2 && state.undoing && !state.rolledBack) {
        // Steps are undone from the last one made: with 3 made, the numbers must come as 2, 1, 0.
        // The first test also keeps the unsigned subtraction from wrapping once nothing is left to
        // undo.
        return state.undone < state.done && f[1] == std::to_string(state.done - 1 - state.undone) &&
               ++state.undone;
    }
    if (f[0] == "rolled-back" && f.size() == 1 && state.undoing) {
        state.rolledBack = state.undone == state.done;
        return state.rolledBack;
    }
    return false;
}

}  // namespace

// The separator depends on `body` being non-empty, so the first field has to be a non-empty tag,
// as it is in the calls made here.
std::string JournalRecord(const std::vector<std::string>& fields) {
    std::string body;
    for (const std::string& field : fields) {
        body += (body.empty() ? "" : "\t") + Escaped(field);
    }
    return body + "\t" + Hex8(CrcOf(body)) + "\n";
}

Result<JournalState> ReadJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) {
            return JournalState{};
        }
        return NotAJournal(path, std::strerror(errno));
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    JournalState state;
    std::vector<MoveStep> plan;
    bool planned = false;
    std::string version;
    std::size_t at = 0;
    for (std::size_t number = 0;; ++number) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            break;  // the last record, cut short, was never made durable
        }
        const std::vector<std::string> f = FieldsOf(text.substr(at, end - at));
        at = end + 1;
        // A line whose checksum does not hold ends the reading, and what was replayed before it
        // stands.
        if (f.empty()) {
            break;
        }
        if (number == 0) {
            version = f.size() == 2 ? f[1] : "";
            if (f.size() != 2 || f[0] != kMagic || (f[1] != kVersion && f[1] != kOldVersion)) {
                return NotAJournal(path, "it is not a journal of this version of Setwright");
            }
        } else if (!planned && f[0] == "backup" && f.size() == 2) {
            state.backupDir = f[1];
        } else if (!planned && f[0] == "target" && f.size() == 2) {
            state.targetDir = f[1];
        } else if (!planned && f[0] == "step" && f.size() == 4 &&
                   (f[1] == "move" || f[1] == "copy-move")) {
            plan.push_back({f[1] == "move" ? StepKind::Move : StepKind::CopyMove, f[2], f[3]});
        } else if (!planned && f[0] == "step" && f.size() == 5 && f[1] == "replace" &&
                   version == kVersion) {
            // Accepted only when the first record gives the current version. As a "linked" record
            // needs a Replace step, neither fits in a journal of the old version.
            plan.push_back({StepKind::Replace, f[2], f[3], f[4]});
        } else if (!planned && f[0] == "planned" && f.size() == 2) {
            // This record closes the plan: plan records are refused after it and progress records
            // before it.
            if (f[1] != std::to_string(plan.size())) {
                return NotAJournal(path, "its plan does not hold the steps it counts");
            }
            planned = true;
            state.exists = true;
            state.plan = std::move(plan);
        } else if (!planned || !TakeProgress(f, state)) {
            // A record with a good checksum was written whole, so one in the wrong place is a
            // failure and not a torn end.
            return NotAJournal(path, "record " + std::to_string(number + 1) + " does not fit");
        }
    }
    // Without its "planned" record the plan is dropped, together with the folders read so far.
    return planned ? state : JournalState{};
}

Result<Journal> Journal::Create(const std::string& path, const std::string& backupDir,
                                const std::string& targetDir, const std::vector<MoveStep>& plan) {
    std::string text = JournalRecord({kMagic, kVersion});
    text += JournalRecord({"backup", backupDir});
    text += JournalRecord({"target", targetDir});
    for (const MoveStep& step : plan) {
        text += step.kind == StepKind::Replace
                    ? JournalRecord({"step", "replace", step.from, step.to, step.aside})
                    : JournalRecord({"step", step.kind == StepKind::Move ? "move" : "copy-move",
                                     step.from, step.to});
    }
    text += JournalRecord({"planned", std::to_string(plan.size())});
    std::string temp;
    const int fd = CreateFileBeside(path, temp);
    if (fd < 0) {
        return CannotWrite(path, errno);
    }
    // The order matters: the text must be on disk before the rename, or a crash could leave `path`
    // naming a file with half a plan.
    if (!WriteAll(fd, text) || ::fsync(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved first, because close and unlink may change errno.
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return CannotWrite(path, err);
    }
    // The rename lasts through a crash only once the folder is synced as well. A failure here
    // leaves the new journal in place at `path`.
    if (Result<void> synced = SyncFolder(FolderOf(path)); !synced) {
        ::close(fd);
        return synced.failure();
    }
    ::close(fd);
    return Open(path);
}

// There is no O_CREAT, so a missing journal is a failure and not a new empty file. The content is
// not looked at here.
Result<Journal> Journal::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return CannotWrite(path, errno);
    }
    return Journal(fd, path);
}

// The source is left with -1, so that only one of the two objects closes the descriptor.
Journal::Journal(Journal&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

Journal& Journal::operator=(Journal&& other) noexcept {
    // Without this test, assigning a journal to itself would close its descriptor and then lose
    // it.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Journal::~Journal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<void> Journal::Append(const std::vector<std::string>& fields) {
    // fdatasync also brings the new file length to disk, without which the added record could not
    // be read back.
    if (!WriteAll(fd_, JournalRecord(fields)) || ::fdatasync(fd_) != 0) {
        return CannotWrite(path_, errno);
    }
    return {};
}

}  // namespace sw
