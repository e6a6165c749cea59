/*
 * Chooses between the folder beside the executable and a per-user data folder. The writability
 * test and the desktop-entry test decide first; only the per-user branch touches the disk, and its
 * IoError comes back as text in the result.
 */
#include "folders/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "base/file_system.h"
#include "folders/io_error.h"

namespace sw {
namespace {

bool IsInstalled(const std::string& programFolder, const FileWriter& io) {
    if (!io.MayWriteFolder(programFolder)) {
        return true;
    }
    // stat, not PathExists: a dangling link where the desktop entry belongs is no installation.
    struct stat info {};
    // Relies on the trailing slash: "/usr/bin/" gives
    // "/usr/bin/../share/applications/setwright.desktop", which is under /usr/share.
    const std::string entry = programFolder + "../share/applications/setwright.desktop";
    return ::stat(entry.c_str(), &info) == 0;
}

}  // namespace

std::string RunningProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        // readlink writes no terminating NUL, so the returned length bounds the string.
        const std::string path(buffer, static_cast<std::size_t>(length));
        // Keeps the slash: "/opt/sw/app" has its last one at 7, so 8 characters remain,
        // "/opt/sw/".
        return path.substr(0, path.rfind('/') + 1);
    }
    return CurrentFolder();
}

ProgramFolder FindProgramFolder(const std::string& programFolder, const char* xdgDataHome,
                                const std::string& homeFolder, const FileWriter& io) {
    ProgramFolder result;
    if (!IsInstalled(programFolder, io)) {
        result.path = programFolder;
        return result;
    }
    std::string data;
    // A relative value counts as unset, so the result never depends on the current folder.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        data = xdgDataHome;
        if (data.back() != '/') {
            data += '/';
        }
    } else if (!homeFolder.empty()) {
        data = homeFolder + ".local/share/";
    } else {
        result.error = "the program's own folder " + programFolder +
                       " is not for its data, and neither XDG_DATA_HOME nor HOME names a "
                       "folder to keep it in; use --home DIR";
        return result;
    }
    const std::string folder = data + "setwright/";
    // Must be asked before ForceFolder, after which the folder exists either way and `created`
    // would stay false.
    const bool existed = IsFolder(folder);
    try {
        ForceFolder(folder, io);
    } catch (const IoError& error) {
        result.error = error.what();
        return result;
    }
    result.path = folder;
    result.created = !existed;
    return result;
}

}  // namespace sw
