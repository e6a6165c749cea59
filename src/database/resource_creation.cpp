#include "database/resource_creation.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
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
    int outputFd = -1;
    int nullFd = -1;
    int doneFd = -1;  // the detached helper's end of the pipe its watcher reads, or -1
};

// The outcome of one listing: whether MAME ran, errno if it could not be executed, and its
// wait status.
struct RunResult {
    bool started = false;
    int startErrno = 0;
    int status = 0;
};

// How a listing ended, as the detached helper writes it into its pipe: plain integers, written
// with one write after the last listing, so the watcher reads all of it or nothing.
struct ListingReport {
    int started = 0;
    int startErrno = 0;
    int status = 0;
    int outputEmpty = 0;
};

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
[[noreturn]] void ExecListing(const Launch& launch, char* const argv[], int reportFd) {
    if (::dup2(launch.nullFd, 0) < 0 || ::dup2(launch.outputFd, 1) < 0 ||
        ::dup2(launch.nullFd, 2) < 0 || ::fchdir(launch.folderFd) != 0) {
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

// Runs MAME with `argv` and waits for it. Async-signal-safe, so the detached helper can use it.
RunResult RunListing(const Launch& launch, char* const argv[]) {
    RunResult result;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.startErrno = errno;
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ExecListing(launch, argv, report[1]);
    }
    const int forkErrno = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        result.startErrno = forkErrno;
        return result;
    }
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    result.status = WaitFor(pid);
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
    return RunListing(launch, launch.listXml);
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

    // Finds MAME, deletes the old resource file and creates the new one. `deleted` tells
    // whether the old file is gone (or was never there).
    Result<void> Prepare(const std::string& appDir, bool& deleted) {
        deleted = false;
        program_ = FindMame(appDir);
        if (program_.empty()) {
            return Failure{
                "MAME was not found: there is no executable file named \"mame\" or "
                "\"mame.exe\" in " +
                Quoted(appDir) + ", and no \"mame\" on the PATH or in /usr/games"};
        }
        resPath_ = FolderPath(appDir) + kResourceFile;
        // As the housekeeping deletes files: the name goes, a symbolic link is not followed,
        // and a failure shows only in what follows.
        ::unlink(resPath_.c_str());
        deleted = true;
        launch_.folderFd =
            AboveStandardStreams(::open(appDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (launch_.folderFd < 0) {
            return Failure{"Cannot use the folder " + Quoted(appDir) + ": " + std::strerror(errno)};
        }
        launch_.outputFd = AboveStandardStreams(
            ::open(resPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (launch_.outputFd < 0) {
            return Failure{"Cannot create " + Quoted(resPath_) + ": " + std::strerror(errno)};
        }
        launch_.nullFd = AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (launch_.nullFd < 0) {
            return Failure{std::string("Cannot open /dev/null: ") + std::strerror(errno)};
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

// In the detached helper: runs the listings and tells the watcher how they ended.
// Async-signal-safe.
[[noreturn]] void RunAndReport(const Launch& launch) {
    const RunResult result = RunListings(launch);
    if (launch.doneFd >= 0) {
        ListingReport report;
        report.started = result.started ? 1 : 0;
        report.startErrno = result.startErrno;
        report.status = result.status;
        report.outputEmpty = OutputIsEmpty(launch.outputFd) ? 1 : 0;
        (void)!::write(launch.doneFd, &report, sizeof report);
    }
    ::_exit(0);
}

// Whether the listing was made; the Failure names the cause when not.
Result<void> DescribeOutcome(const ListingReport& report, const std::string& program,
                             const std::string& resPath) {
    const std::string mame = "MAME " + Quoted(program);
    if (!report.started) {
        return Failure{"Cannot start " + mame + ": " + std::strerror(report.startErrno)};
    }
    if (report.outputEmpty) {
        return Failure{mame + " wrote no listing into " + Quoted(resPath) + " (it " +
                       DescribeEnd(report.status) + ")"};
    }
    if (!EndedWell(report.status)) {
        return Failure{mame + " " + DescribeEnd(report.status) + "; the listing in " +
                       Quoted(resPath) + " may be incomplete"};
    }
    return {};
}

// Starts the listings in a process of their own that nobody needs to wait for: the caller's
// child only forks the helper and ends at once (and is reaped here); the helper, adopted by
// the system, waits for MAME itself. `doneFd` is the write end of the watcher's pipe (or -1).
Result<void> StartDetached(Launch launch, int doneFd) {
    launch.doneFd = doneFd;
    const pid_t child = ::fork();
    if (child < 0) {
        return Failure{std::string("Cannot start MAME: ") + std::strerror(errno)};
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

std::string GetOperatingSystem() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return "unknown";
    }
    return name.sysname;
}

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
                                 bool* deleted) {
    Preparation preparation;
    if (Result<void> prepared = preparation.Prepare(appDir, *deleted); !prepared) {
        return prepared;
    }
    int done[2] = {-1, -1};
    if (process != nullptr) {
        if (::pipe2(done, O_CLOEXEC) != 0) {
            return Failure{std::string("Cannot start MAME: ") + std::strerror(errno)};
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

Result<void> ListingProcess::Finish() {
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
        return Failure{"The process that ran MAME " + Quoted(program) +
                       " ended before MAME did; the listing in " + Quoted(resPath) +
                       " may be incomplete"};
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
    bool deleted = false;
    return StartListingProcess(appDir, process, &deleted);
}

Result<void> CreateResourceFile(const std::string& appDir, Database& db, ListingProcess* process) {
    bool deleted = false;
    Result<void> started = StartListingProcess(appDir, process, &deleted);
    if (deleted) {
        db.Clear();
    }
    return started;
}

Result<void> CreateResourceFileAndWait(const std::string& appDir) {
    Preparation preparation;
    bool deleted = false;
    if (Result<void> prepared = preparation.Prepare(appDir, deleted); !prepared) {
        return prepared;
    }
    const RunResult result = RunListings(preparation.launch());
    ListingReport report;
    report.started = result.started ? 1 : 0;
    report.startErrno = result.startErrno;
    report.status = result.status;
    report.outputEmpty = OutputIsEmpty(preparation.launch().outputFd) ? 1 : 0;
    return DescribeOutcome(report, preparation.program(), preparation.resPath());
}

}  // namespace sw
