#include "database/resource_creation.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"

namespace sw {

namespace {

const char kResourceFile[] = "Setwright.res";
// MAME writes here, beside the resource file; only a good listing is renamed over the old one.
const char kNewResourceFile[] = "Setwright.res.new";
// How much of the end of MAME's standard error a failure message can quote.
constexpr std::size_t kErrorTailSize = 1024;
// The most lines of it that are quoted.
constexpr std::size_t kErrorTailLines = 5;

std::string FolderPath(const std::string& folder) {
    return (folder.empty() || folder.back() == '/') ? folder : folder + "/";
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Moves a descriptor above 0-2, so that placing the child's standard streams cannot clobber it.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Everything a listing run needs, made before any fork: after a fork in a program that may have
// other threads, only async-signal-safe calls are allowed, so nothing here allocates.
struct Launch {
    const char* program = nullptr;
    char* listInfo[3] = {};
    char* listXml[3] = {};
    int folderFd = -1;
    int outputFd = -1;  // the new file, kNewResourceFile in the folder
    int nullFd = -1;
    int doneFd = -1;  // the detached helper's end of the pipe its watcher reads, or -1
};

// The last bytes MAME wrote to its standard error, kept in a fixed buffer (no allocation).
struct ErrorTail {
    char bytes[kErrorTailSize] = {};
    std::size_t length = 0;
    bool cut = false;  // bytes before these were dropped

    // Appends `size` bytes, dropping the oldest once the buffer is full. Async-signal-safe.
    void Append(const char* data, std::size_t size) {
        if (size >= kErrorTailSize) {
            std::memcpy(bytes, data + size - kErrorTailSize, kErrorTailSize);
            cut = cut || size > kErrorTailSize || length > 0;
            length = kErrorTailSize;
            return;
        }
        const std::size_t keep = std::min(length, kErrorTailSize - size);
        cut = cut || keep < length;
        std::memmove(bytes, bytes + length - keep, keep);
        std::memcpy(bytes + keep, data, size);
        length = keep + size;
    }
};

// The outcome of one listing: whether MAME ran, errno if it could not be executed, its wait
// status and the end of what it wrote to standard error.
struct RunResult {
    bool started = false;
    bool fellBack = false;  // this is the -listxml run made after -listinfo was refused
    int startErrno = 0;
    int status = 0;
    ErrorTail errors;
};

// How a listing ended, as the detached helper writes it into its pipe: plain values, written
// with one write after the last listing (smaller than PIPE_BUF), so the watcher reads all of it
// or nothing.
struct ListingReport {
    int started = 0;
    int startErrno = 0;
    int status = 0;
    int outputEmpty = 0;
    int holdsGames = 0;    // the new file has a game or machine entry
    int replaced = 0;      // the new file took the resource file's place
    int replaceErrno = 0;  // why it could not, when it was good
    int fellBack = 0;      // the listing is -listxml's, as MAME refused -listinfo
    ErrorTail errors;
};
static_assert(sizeof(ListingReport) < PIPE_BUF, "the report must reach the watcher whole");

// Default handling for every signal, none blocked: a process forked from the window must not
// run the window's handlers (for SIGCHLD, say), and MAME must not inherit ignored signals.
// Async-signal-safe.
void ResetSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &byDefault, nullptr);  // fails harmlessly for SIGKILL and SIGSTOP
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: standard streams, working folder, default signal handling, no inherited
// descriptors; then MAME. Only async-signal-safe calls.
[[noreturn]] void ExecListing(const Launch& launch, char* const argv[], int errorFd, int reportFd) {
    if (::dup2(launch.nullFd, 0) < 0 || ::dup2(launch.outputFd, 1) < 0 || ::dup2(errorFd, 2) < 0 ||
        ::fchdir(launch.folderFd) != 0) {
        const int err = errno;
        (void)!::write(reportFd, &err, sizeof err);
        ::_exit(127);
    }
    ResetSignals();
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // the report pipe is closed by the exec too
    ::execv(launch.program, argv);
    const int err = errno;
    (void)!::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

// Reads what stands in the pipe `fd` now into `tail`; false at its end. Async-signal-safe.
bool DrainInto(int fd, ErrorTail& tail) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            tail.Append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

// Keeps the end of MAME's standard error until MAME has ended, and gives its wait status. A
// process MAME left behind that still holds the pipe does not keep the listing waiting.
// Async-signal-safe.
int CollectErrorsAndWait(pid_t pid, int errorFd, ErrorTail& tail) {
    for (bool open = true; open;) {
        pollfd watch{errorFd, POLLIN, 0};
        ::poll(&watch, 1, 100);  // wakes for output, for the pipe's end, or to look again
        open = DrainInto(errorFd, tail);
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            DrainInto(errorFd, tail);
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            return -1;
        }
    }
    return WaitFor(pid);
}

// Runs MAME with `argv` and waits for it. Async-signal-safe, so the detached helper can use it.
RunResult RunListing(const Launch& launch, char* const argv[]) {
    RunResult result;
    int report[2];
    int errors[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.startErrno = errno;
        return result;
    }
    if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        result.startErrno = errno;
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::close(errors[0]);
        ::fcntl(errors[1], F_SETFL, 0);  // MAME's standard error blocks as any other
        ExecListing(launch, argv, errors[1], report[1]);
    }
    const int forkErrno = errno;
    ::close(report[1]);
    ::close(errors[1]);
    if (pid < 0) {
        ::close(report[0]);
        ::close(errors[0]);
        result.startErrno = forkErrno;
        return result;
    }
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    result.status = CollectErrorsAndWait(pid, errors[0], result.errors);
    ::close(errors[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        result.startErrno = childErrno;
        return result;
    }
    result.started = true;
    return result;
}

bool EndedWell(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OutputIsEmpty(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size == 0;
}

// True when the text at `data` holds an entry of a game database: a "game (" or "machine ("
// line of the text forms, or a <game or <machine element of an XML listing.
bool HoldsGameEntry(const char* data, std::size_t size) {
    for (const char* marker : {"\ngame (", "\nmachine (", "<game ", "<machine "}) {
        const std::size_t length = std::strlen(marker);
        if (::memmem(data, size, marker, length) != nullptr ||
            (marker[0] == '\n' && size >= length - 1 &&
             std::memcmp(data, marker + 1, length - 1) == 0)) {
            return true;
        }
    }
    return false;
}

// Whether the listing in `fd` holds a game database, looking at its first megabyte (a listing
// names its first game long before that; what has none there is no listing). Async-signal-safe.
bool ListingHoldsGames(int fd) {
    constexpr std::size_t kLooked = 1 << 20;
    constexpr std::size_t kChunk = 16384;
    constexpr std::size_t kOverlap = 16;  // a marker cut between two chunks is still seen
    char buffer[kOverlap + kChunk];
    std::size_t kept = 0;
    for (std::size_t offset = 0; offset < kLooked;) {
        const ssize_t got = ::pread(fd, buffer + kept, kChunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        const std::size_t have = kept + static_cast<std::size_t>(got);
        if (HoldsGameEntry(buffer, have)) {
            return true;
        }
        kept = std::min(have, kOverlap);
        std::memmove(buffer, buffer + have - kept, kept);
        offset += static_cast<std::size_t>(got);
    }
    return false;
}

// -listinfo first; when MAME rejects it and writes nothing, -listxml into the same file.
// Async-signal-safe.
RunResult RunListings(const Launch& launch) {
    const RunResult first = RunListing(launch, launch.listInfo);
    if (!first.started || EndedWell(first.status) || !OutputIsEmpty(launch.outputFd)) {
        return first;
    }
    if (::ftruncate(launch.outputFd, 0) != 0 || ::lseek(launch.outputFd, 0, SEEK_SET) < 0) {
        return first;
    }
    RunResult second = RunListing(launch, launch.listXml);
    second.fellBack = true;
    return second;
}

// True when the folder's entry `name` is still the file open on `fd` (nothing was put in its
// place meanwhile). Async-signal-safe.
bool StillTheFile(const Launch& launch, const char* name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(launch.outputFd, &open) == 0 &&
           ::fstatat(launch.folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Runs the listings; a good one (MAME ended well, the file holds games) is synced and renamed
// over the resource file, any other is removed and the resource file stays as it was.
// Async-signal-safe.
ListingReport RunAndKeepGoodListing(const Launch& launch) {
    const RunResult result = RunListings(launch);
    ListingReport report;
    report.started = result.started ? 1 : 0;
    report.startErrno = result.startErrno;
    report.status = result.status;
    report.fellBack = result.fellBack ? 1 : 0;
    report.errors = result.errors;
    report.outputEmpty = OutputIsEmpty(launch.outputFd) ? 1 : 0;
    report.holdsGames = ListingHoldsGames(launch.outputFd) ? 1 : 0;
    const bool good = result.started && EndedWell(result.status) && report.holdsGames;
    const bool ours = StillTheFile(launch, kNewResourceFile);
    if (good && ours) {
        if (::fsync(launch.outputFd) == 0 &&
            ::renameat(launch.folderFd, kNewResourceFile, launch.folderFd, kResourceFile) == 0) {
            report.replaced = 1;
            ::fsync(launch.folderFd);
            return report;
        }
        report.replaceErrno = errno;
    } else if (good) {
        report.replaceErrno = ENOENT;  // the new file was taken away while MAME wrote it
    }
    if (ours) {
        ::unlinkat(launch.folderFd, kNewResourceFile, 0);
    }
    return report;
}

// Owns the strings and descriptors behind a Launch.
class Preparation {
  public:
    Preparation() = default;
    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;
    ~Preparation() {
        for (int fd : {launch_.folderFd, launch_.outputFd, launch_.nullFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Finds MAME and creates the new file that it will write, beside the resource file, which
    // stays as it is.
    Result<void> Prepare(const std::string& appDir) {
        program_ = FindMame(appDir);
        if (program_.empty()) {
            return Failure{
                "MAME was not found: there is no executable file named \"mame\" or "
                "\"mame.exe\" in " +
                Quoted(appDir) + ", and no \"mame\" on the PATH or in /usr/games"};
        }
        resPath_ = FolderPath(appDir) + kResourceFile;
        launch_.folderFd =
            AboveStandardStreams(::open(appDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (launch_.folderFd < 0) {
            const int cause = errno;
            return Failure{"Cannot use the folder " + Quoted(appDir) + ": " + std::strerror(cause),
                           cause};
        }
        if (Result<void> replaceable = CheckReplaceable(); !replaceable) {
            return replaceable;
        }
        if (Result<void> created = CreateNewFile(appDir); !created) {
            return created;
        }
        launch_.nullFd = AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (launch_.nullFd < 0) {
            const int cause = errno;
            return Failure{std::string("Cannot open /dev/null: ") + std::strerror(cause), cause};
        }
        launch_.program = program_.c_str();
        launch_.listInfo[0] = launch_.listXml[0] = program_.data();
        launch_.listInfo[1] = listInfoOption_;
        launch_.listXml[1] = listXmlOption_;
        return {};
    }

    const Launch& launch() const { return launch_; }
    const std::string& program() const { return program_; }
    const std::string& resPath() const { return resPath_; }

  private:
    // A folder (or another non-file) where the resource file belongs could never be replaced:
    // that is told before MAME runs for nothing.
    Result<void> CheckReplaceable() const {
        struct stat info {};
        if (::fstatat(launch_.folderFd, kResourceFile, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            return {};
        }
        const int cause = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return Failure{"Cannot create " + Quoted(resPath_) + ": " + std::strerror(cause), cause};
    }

    // The new file, made anew: one a killed listing left behind goes first (its name only; a
    // link there is not followed).
    Result<void> CreateNewFile(const std::string& appDir) {
        ::unlinkat(launch_.folderFd, kNewResourceFile, 0);
        launch_.outputFd = AboveStandardStreams(
            ::openat(launch_.folderFd, kNewResourceFile,
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (launch_.outputFd < 0) {
            const int cause = errno;
            return Failure{"Cannot create " + Quoted(FolderPath(appDir) + kNewResourceFile) + ": " +
                               std::strerror(cause),
                           cause};
        }
        return {};
    }

    Launch launch_;
    std::string program_;
    std::string resPath_;
    char listInfoOption_[10] = "-listinfo";
    char listXmlOption_[9] = "-listxml";
};

std::string DescribeEnd(int status) {
    if (WIFSIGNALED(status)) {
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

// In the detached helper: closes every descriptor it inherited but the ones it needs (the
// window's sockets and files must not stay open for as long as MAME runs). Async-signal-safe.
void CloseAllBut(const Launch& launch) {
    int keep[4] = {launch.folderFd, launch.outputFd, launch.nullFd, launch.doneFd};
    std::sort(keep, keep + 4);
    unsigned int from = 3;
    for (int fd : keep) {
        if (fd < 0) {
            continue;
        }
        if (static_cast<unsigned int>(fd) > from) {
            ::close_range(from, static_cast<unsigned int>(fd) - 1, 0);
        }
        from = static_cast<unsigned int>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// In the detached helper: runs the listings, keeps a good one and tells the watcher how they
// ended. Async-signal-safe.
[[noreturn]] void RunAndReport(const Launch& launch) {
    const ListingReport report = RunAndKeepGoodListing(launch);
    if (launch.doneFd >= 0) {
        (void)!::write(launch.doneFd, &report, sizeof report);
    }
    ::_exit(0);
}

// The last lines of MAME's standard error that hold more than blanks, each after a line break,
// at most kErrorTailLines; a line whose start was dropped from the buffer is left out.
std::string LastLines(const ErrorTail& tail) {
    std::vector<std::string_view> lines;
    bool first = true;
    for (std::string_view line : SplitLines(std::string_view(tail.bytes, tail.length))) {
        const bool partial = first && tail.cut;
        first = false;
        if (!partial && !TrimBlanks(line).empty()) {
            lines.push_back(line);
        }
    }
    const std::size_t from = lines.size() > kErrorTailLines ? lines.size() - kErrorTailLines : 0;
    std::string shown;
    for (std::size_t i = from; i < lines.size(); ++i) {
        shown += "\r" + std::string(lines[i]);
    }
    return shown;
}

// What was wrong with MAME's run, after "MAME "path" ".
std::string WhatWentWrong(const ListingReport& report) {
    if (report.outputEmpty) {
        return DescribeEnd(report.status) + " and wrote no listing";
    }
    if (!EndedWell(report.status)) {
        return DescribeEnd(report.status);
    }
    return DescribeEnd(report.status) + " but wrote no game database";
}

// Which MAME ran, and how: "MAME "PATH" -listinfo", or -listxml when it refused -listinfo.
std::string MameRun(const ListingReport& report, const std::string& program) {
    return "MAME " + Quoted(program) +
           (report.fellBack != 0 ? " -listxml (it refused -listinfo)" : " -listinfo");
}

// Whether the listing was made and took the resource file's place, and by which MAME; the
// Failure names the cause when not, with MAME's exit status and the last lines it wrote to
// standard error.
Result<std::string> DescribeOutcome(const ListingReport& report, const std::string& program,
                                    const std::string& resPath) {
    const std::string mame = MameRun(report, program);
    const std::string kept = Quoted(resPath) + " was left as it was";
    if (!report.started) {
        return Failure{"Cannot start MAME " + Quoted(program) + ": " +
                           std::strerror(report.startErrno) + "; " + kept,
                       report.startErrno};
    }
    if (report.replaced) {
        return "resource file made by " + mame;
    }
    if (EndedWell(report.status) && report.holdsGames) {
        return Failure{"Cannot put the listing of " + mame + " in place of " + Quoted(resPath) +
                           ": " + std::strerror(report.replaceErrno) + "; it was left as it was",
                       report.replaceErrno};
    }
    const std::string said = LastLines(report.errors);
    return Failure{mame + " " + WhatWentWrong(report) + "; " + kept + "." +
                   (said.empty() ? "" : "\rIts last lines on standard error:" + said)};
}

// Starts the listings in a process of their own that nobody needs to wait for: the caller's
// child only forks the helper and ends at once (and is reaped here); the helper, adopted by
// the system, waits for MAME itself. `doneFd` is the write end of the watcher's pipe (or -1).
Result<void> StartDetached(Launch launch, int doneFd) {
    launch.doneFd = doneFd;
    const pid_t child = ::fork();
    if (child < 0) {
        const int cause = errno;
        return Failure{std::string("Cannot start MAME: ") + std::strerror(cause), cause};
    }
    if (child == 0) {
        ::setsid();  // the helper and MAME leave the caller's terminal and its Ctrl-C
        const pid_t helper = ::fork();
        if (helper != 0) {
            ::_exit(helper < 0 ? 1 : 0);
        }
        ResetSignals();
        CloseAllBut(launch);
        RunAndReport(launch);
    }
    const int status = WaitFor(child);
    if (!EndedWell(status)) {
        return Failure{"Cannot start MAME: the helper process could not be created"};
    }
    return {};
}

}  // namespace

std::string FindMameExecutable(const std::string& appDir) {
    const std::string folder = FolderPath(appDir);
    DIR* dir = ::opendir(appDir.c_str());
    if (dir == nullptr) {
        return "";
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!EqualsNoCase(name, "mame") && !EqualsNoCase(name, "mame.exe")) {
            continue;
        }
        const std::string path = folder + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0) {
            found.push_back(name);
        }
    }
    ::closedir(dir);
    if (found.empty()) {
        return "";
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        if ((a == "mame") != (b == "mame")) {
            return a == "mame";
        }
        return a < b;
    });
    return folder + found.front();
}

std::string MameSearchPath() {
    if (const char* path = std::getenv("SETWRIGHT_MAME_SEARCH_PATH"); path != nullptr) {
        return path;
    }
    const char* path = std::getenv("PATH");
    return (path != nullptr && *path != '\0' ? std::string(path) + ":" : std::string()) +
           "/usr/games";
}

std::string FindMame(const std::string& appDir, const std::string& searchPath) {
    if (std::string own = FindMameExecutable(appDir); !own.empty()) {
        return own;
    }
    std::string_view rest = searchPath;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') {
            continue;  // a relative entry would depend on the current folder
        }
        const std::string path = FolderPath(folder) + "mame";
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

Result<void> StartListingProcess(const std::string& appDir, ListingProcess* process,
                                 bool* prepared) {
    Preparation preparation;
    if (Result<void> ready = preparation.Prepare(appDir); !ready) {
        return ready;
    }
    *prepared = true;
    int done[2] = {-1, -1};
    if (process != nullptr) {
        if (::pipe2(done, O_CLOEXEC) != 0) {
            const int cause = errno;
            return Failure{std::string("Cannot start MAME: ") + std::strerror(cause), cause};
        }
        done[0] = AboveStandardStreams(done[0]);
        done[1] = AboveStandardStreams(done[1]);
    }
    Result<void> started = StartDetached(preparation.launch(), done[1]);
    if (done[1] >= 0) {
        ::close(done[1]);  // from here only the helper holds the write end
    }
    if (process == nullptr) {
        return started;
    }
    if (!started) {
        ::close(done[0]);
        return started;
    }
    process->Forget();
    process->doneFd_ = done[0];
    process->program_ = preparation.program();
    process->resPath_ = preparation.resPath();
    return {};
}

bool ListingProcess::Running() const {
    if (doneFd_ < 0) {
        return false;
    }
    pollfd watch{doneFd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // The helper writes its report and ends; either shows as input or as the pipe's end.
    return ready == 0;
}

Result<std::string> ListingProcess::Finish() {
    if (doneFd_ < 0) {
        return Failure{"No resource file is being created"};
    }
    ListingReport report;
    ssize_t got;
    do {
        got = ::read(doneFd_, &report, sizeof report);
    } while (got < 0 && errno == EINTR);
    const std::string program = program_;
    const std::string resPath = resPath_;
    Forget();
    if (got != static_cast<ssize_t>(sizeof report)) {
        return Failure{"The process that ran MAME " + Quoted(program) + " ended before MAME did; " +
                       Quoted(resPath) + " may not hold its listing"};
    }
    return DescribeOutcome(report, program, resPath);
}

void ListingProcess::Forget() {
    if (doneFd_ >= 0) {
        ::close(doneFd_);
        doneFd_ = -1;
    }
    program_.clear();
    resPath_.clear();
}

Result<void> CreateResourceFile(const std::string& appDir, ListingProcess* process) {
    bool prepared = false;
    return StartListingProcess(appDir, process, &prepared);
}

Result<void> CreateResourceFile(const std::string& appDir, Database& db, ListingProcess* process) {
    bool prepared = false;
    Result<void> started = StartListingProcess(appDir, process, &prepared);
    if (prepared) {
        db.Clear();
    }
    return started;
}

Result<std::string> CreateResourceFileAndWait(const std::string& appDir) {
    Preparation preparation;
    if (Result<void> prepared = preparation.Prepare(appDir); !prepared) {
        return prepared.failure();
    }
    const ListingReport report = RunAndKeepGoodListing(preparation.launch());
    return DescribeOutcome(report, preparation.program(), preparation.resPath());
}

}  // namespace sw
