// SetRomPaths: the source folders at start-up, taken from MAME's own configuration so that a
// user who keeps the program beside MAME has nothing to set. Old MAME versions keep them in
// "mame.cfg" (a "rompath = a;b" line), today's in "mame.ini" (a "rompath a;b" line), Debian's
// packaged MAME in /etc/mame/mame.ini.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "base/result.h"
#include "folders/rom_paths.h"

namespace sw {

namespace {

Failure CannotRead(const std::string& path, const std::string& cause) {
    return Failure{"Cannot read \"" + path + "\": " + cause};
}

// Reads a whole regular file; a Failure names the file and the cause.
Result<std::string> ReadWholeFile(const std::string& path, const FileWriter& io) {
    // Should the file have been swapped for a FIFO meanwhile, opening it must not hang the
    // start-up: the open never waits.
    const Result<RegularFile> file = OpenRegularFileForReading(path, LinkRule::Follow, io);
    if (!file.ok()) {
        return CannotRead(path, file.error());
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.value().fd.get(), buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CannotRead(path, std::strerror(errno));
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

// The lines of a configuration file found in `folder` under `name` in any case, or nothing
// when there is no such file or it cannot be read (then `readError` names the file and the
// cause). Reading stops at the first NUL.
StringList ReadConfigLines(const std::string& folder, const char* name, std::string& readError,
                           const FileWriter& io) {
    FileFinder finder;
    const std::string path = finder.Find(folder, name);
    if (path.empty()) {
        return {};
    }
    Result<std::string> read = ReadWholeFile(path, io);
    if (!read) {
        readError = read.error();
        return {};
    }
    std::string& content = *read;
    const std::size_t nul = content.find('\0');
    if (nul != std::string::npos) {
        content.resize(nul);
    }
    StringList lines;
    for (std::string_view line : SplitLines(content)) {
        lines.emplace_back(line);
    }
    return lines;
}

// Splits a ";"-separated value into its entries, each trimmed; empty entries stay (they name
// no folder and are dropped when resolved).
std::vector<std::string> SplitEntries(std::string_view value) {
    std::vector<std::string> entries;
    value = TrimBlanks(value);
    while (!value.empty()) {
        const std::size_t semicolon = value.find(';');
        entries.emplace_back(TrimBlanks(value.substr(0, semicolon)));
        value =
            semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    }
    return entries;
}

// Resolves each entry against `appDir` and appends the folders that exist to `found.paths`,
// the other entries to `found.missing`. Returns how many folders.
std::size_t AppendFolders(const std::string& appDir, const std::vector<std::string>& entries,
                          RomPathsRead& found) {
    std::size_t added = 0;
    for (const std::string& entry : entries) {
        std::string folder = GetRelativePath(appDir, entry);
        if (!folder.empty()) {
            found.paths.push_back(std::move(folder));
            ++added;
        } else if (!entry.empty()) {
            found.missing.push_back(entry.front() == '/' ? entry : appDir + entry);
        }
    }
    return added;
}

bool IsIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The text of a line after its first word when that word is `key` ("rompath", "samplepath") in any
// case (blanks may stand before it; the word ends at a blank or "="), else nothing.
std::optional<std::string_view> AfterPathKey(std::string_view line, std::string_view key) {
    while (!line.empty() && IsIniSpace(line.front())) {
        line.remove_prefix(1);
    }
    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && !IsIniSpace(line[keyEnd]) && line[keyEnd] != '=') {
        ++keyEnd;
    }
    if (!EqualsNoCase(line.substr(0, keyEnd), key)) {
        return std::nullopt;
    }
    return line.substr(keyEnd);
}

// mame.cfg: the first line whose first word is `key` in any case; its value follows the
// first "=", or, in MAME's own spelling without one ("rompath dir"), the word "rompath". There
// is no quoting: a quote stays part of its entry.
std::size_t AppendFromCfg(const std::string& appDir, std::string_view key, RomPathsRead& found,
                          const FileWriter& io) {
    for (const std::string& line : ReadConfigLines(appDir, "mame.cfg", found.readError, io)) {
        const std::optional<std::string_view> rest = AfterPathKey(line, key);
        if (!rest) {
            continue;
        }
        const std::size_t equals = rest->find('=');
        const std::string_view value =
            equals != std::string_view::npos ? rest->substr(equals + 1) : *rest;
        const std::size_t missingBefore = found.missing.size();
        const std::size_t added = AppendFolders(appDir, SplitEntries(value), found);
        found.missingInCfg = found.missing.size() - missingBefore;
        return added;
    }
    return 0;
}

// The value of a "rompath" line of mame.ini, as MAME reads it: a "#" outside quotes starts a
// comment, and quotes around the whole value are not part of it (MAME writes them around
// values that hold blanks).
std::string_view IniValue(std::string_view rest) {
    bool inQuotes = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            inQuotes = !inQuotes;
        } else if (rest[i] == '#' && !inQuotes) {
            rest = rest.substr(0, i);
            break;
        }
    }
    rest = TrimBlanks(rest);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return rest;
}

// Finds the value of the first `key` of an ini file's lines. False when none.
bool FindIniPath(const StringList& lines, std::string_view key, std::string& value) {
    for (const std::string& text : lines) {
        std::string_view line = text;
        while (!line.empty() && IsIniSpace(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t keyEnd = 0;
        while (keyEnd < line.size() && !IsIniSpace(line[keyEnd])) {
            ++keyEnd;
        }
        if (EqualsNoCase(line.substr(0, keyEnd), key)) {
            value = std::string(IniValue(line.substr(keyEnd)));
            return true;
        }
    }
    return false;
}

// "$HOME" anywhere and a leading "~" stand for the home folder (MAME's own default rompath in
// Debian is "$HOME/mame/roms"). Without a home folder such an entry names nothing: "" is
// returned rather than a folder named "$HOME" beside the program.
std::string ExpandHome(const std::string& entry, const std::string& homeDir) {
    // The home folder without its trailing "/" ("" when home is the root itself).
    std::string home = homeDir;
    while (!home.empty() && home.back() == '/') {
        home.pop_back();
    }
    std::string expanded = entry;
    const bool leadingTilde = !expanded.empty() && expanded[0] == '~' &&
                              (expanded.size() == 1 || expanded[1] == '/' || expanded[1] == '\\');
    const bool hasVariable = expanded.find("$HOME") != std::string::npos;
    if (homeDir.empty() && (leadingTilde || hasVariable)) {
        return "";
    }
    if (leadingTilde) {
        expanded.replace(0, 1, home);
    }
    for (std::size_t at = expanded.find("$HOME"); at != std::string::npos;
         at = expanded.find("$HOME", at + home.size())) {
        expanded.replace(at, 5, home);
    }
    if (expanded.empty() && (leadingTilde || hasVariable)) {
        return "/";  // the home folder is the root itself
    }
    return expanded;
}

std::size_t AppendFromIni(const std::string& appDir, const std::string& iniFolder,
                          std::string_view key, const std::string& homeDir, RomPathsRead& found,
                          const FileWriter& io) {
    std::string value;
    if (iniFolder.empty() ||
        !FindIniPath(ReadConfigLines(iniFolder, "mame.ini", found.readError, io), key, value)) {
        return 0;
    }
    std::vector<std::string> entries = SplitEntries(value);
    for (std::string& entry : entries) {
        entry = ExpandHome(entry, homeDir);
    }
    return AppendFolders(appDir, entries, found);
}

// The program folder's own `folder` (roms/ or samples/), when it exists.
std::size_t AppendOwnFolder(const std::string& appDir, const std::string& folder,
                            RomPathsRead& found) {
    if (!IsFolder(appDir + folder)) {
        return 0;
    }
    found.paths.push_back(appDir + folder + "/");
    return 1;
}

// The folders of the configuration's `key` line, else the program folder's own `folder`, in
// the order SetRomPaths tells.
RomPathsRead ReadConfiguredPaths(const std::string& appDir, const std::string& homeDir,
                                 const std::string& systemIniFolder, const FileWriter& io,
                                 std::string_view key, const std::string& folder) {
    RomPathsRead found;
    if (AppendFromCfg(appDir, key, found, io) == 0 &&
        AppendFromIni(appDir, appDir, key, homeDir, found, io) == 0 &&
        AppendOwnFolder(appDir, folder, found) == 0 &&
        (homeDir.empty() ||
         AppendFromIni(appDir, homeDir + ".mame/", key, homeDir, found, io) == 0)) {
        AppendFromIni(appDir, systemIniFolder, key, homeDir, found, io);
    }
    if (found.paths.empty()) {
        found.paths.push_back(appDir + folder + "/");
    }
    return found;
}

}  // namespace

std::string SystemMameIniFolder() {
    const char* folder = std::getenv("SETWRIGHT_SYSTEM_MAME_INI_DIR");
    if (folder == nullptr || *folder == '\0') {
        return "/etc/mame/";
    }
    std::string path(folder);
    return path.back() == '/' ? path : path + "/";
}

RomPathsRead SetRomPaths(const std::string& appDir, const std::string& homeDir,
                         const std::string& systemIniFolder, const FileWriter& io) {
    return ReadConfiguredPaths(appDir, homeDir, systemIniFolder, io, "rompath", "roms");
}

RomPathsRead SetSamplePaths(const std::string& appDir, const std::string& homeDir,
                            const std::string& systemIniFolder, const FileWriter& io) {
    return ReadConfiguredPaths(appDir, homeDir, systemIniFolder, io, "samplepath", "samples");
}

RomPathsRead SetHashPaths(const std::string& appDir, const std::string& homeDir,
                          const std::string& systemIniFolder, const FileWriter& io) {
    return ReadConfiguredPaths(appDir, homeDir, systemIniFolder, io, "hashpath", "hash");
}

std::string HomeFolder() {
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0') {
        home = variable;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir) {
        home = user->pw_dir;
    }
    if (!home.empty() && home.back() != '/') {
        home.push_back('/');
    }
    return home;
}

}  // namespace sw
