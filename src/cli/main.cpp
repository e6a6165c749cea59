// setwright-cli: the runs of the main window without a display.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "cli/cli_options.h"
#include "cli/cli_window.h"
#include "folders/program_folder.h"
#include "folders/rom_paths.h"
#include "run/controller.h"
#include "setwright_version.h"

namespace {

// Runs one command from start to exit status: arguments are parsed, folders are resolved against
// the current folder, and a window and controller are set up. Then one of three jobs runs:
// creating the resource file, undoing the last put, or a full run. Errors and progress go to
// stderr; stdout gets only the help, the version or the path of the created file here.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The value a shell reports for a program ended by SIGINT (128 + 2), so scripts can tell a stopped
// run from a failed one.
constexpr int kStopped = 130;

int Fail(const std::string& text, int status) {
    std::fprintf(stderr, "setwright-cli: %s\n", text.c_str());
    return status;
}

// The folders typed after `option`, each taken from the current folder `here`; false, with
// `error` naming it, for one that does not exist.
bool FoldersTyped(const std::string& here, const std::string& option,
                  const std::vector<std::string>& typed, sw::StringList& folders,
                  std::string& error) {
    for (const std::string& entry : typed) {
        // An empty result stands for a folder that does not exist. Entries before it are already
        // in `folders` by then, so the caller must drop the list on false.
        const std::string folder = sw::GetRelativePath(here, entry);
        if (folder.empty()) {
            error = option + " '" + entry + "': no such folder";
            return false;
        }
        folders.push_back(folder);
    }
    return true;
}

// A run that completed over source folders of which some were not there: its report counts
// their sets as missing, so the exit status says that something was wrong.
bool SourceFolderMissing(const sw::Controller& controller, bool typedRomPaths) {
    // Folders typed on the command line replace the configured ones, so a missing configured
    // folder counts only when none were typed.
    if (!typedRomPaths && controller.CfgNamedMissingFolder()) {
        return true;
    }
    // One existing folder is enough: with /a gone and /b present this gives false. An empty list
    // falls through to true.
    for (const std::string& folder : controller.RomPaths) {
        if (sw::IsFolder(folder)) {
            return false;
        }
    }
    return true;
}

// The options with the folders typed for a put into collection taken from the current folder
// `here` (the backup folder may not exist yet).
sw::Options WithFoldersFrom(const std::string& here, sw::Options options) {
    // Changes the by-value copy, not the caller's options. An empty entry stays empty instead of
    // turning into `here`. The two are joined without a separator, so `here` must end in a slash:
    // "/data/" and "out" give "/data/out".
    for (std::string* folder : {&options.applyTo, &options.backup}) {
        if (!folder->empty() && folder->front() != '/') {
            *folder = here + *folder;
        }
    }
    return options;
}

int ExitStatus(sw::RunOutcome outcome) {
    switch (outcome) {
        case sw::RunOutcome::Completed:
            return kOk;
        case sw::RunOutcome::Stopped:
            return kStopped;
        // Any outcome not named above counts as a failure, so a new one cannot pass for success.
        default:
            return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const sw::cli::ParseResult parsed =
        sw::cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Checked before --help and --version, so a faulty command line gives the usage status even
    // with one of them.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "setwright-cli: %s\nTry 'setwright-cli --help'.\n",
                     parsed.error.c_str());
        return kUsage;
    }
    const sw::cli::CliOptions& cli = parsed.cli;
    if (cli.help) {
        std::fputs(sw::cli::UsageText().c_str(), stdout);
        return kOk;
    }
    if (cli.version) {
        std::printf("setwright-cli %s\n", SETWRIGHT_VERSION);
        return kOk;
    }

    // Every folder named on the command line is resolved before anything is touched.
    const std::string here = sw::CurrentFolder();
    std::string appDir;
    if (!cli.home.empty()) {
        appDir = sw::GetRelativePath(here, cli.home);
        if (appDir.empty()) {
            return Fail("--home '" + cli.home + "': no such folder", kFailed);
        }
    } else {
        // getenv gives null when XDG_DATA_HOME is not set, and FindProgramFolder receives that
        // null.
        const sw::ProgramFolder folder = sw::FindProgramFolder(
            sw::RunningProgramFolder(), std::getenv("XDG_DATA_HOME"), sw::HomeFolder());
        if (folder.path.empty()) {
            return Fail(folder.error, kFailed);
        }
        if (folder.created) {
            std::fprintf(stderr, "setwright-cli: created the program folder %s\n",
                         folder.path.c_str());
        }
        appDir = folder.path;
    }
    sw::StringList romPaths;
    sw::StringList samplePaths;
    sw::StringList hashPaths;
    std::string unknownFolder;
    // The checks stop at the first folder that fails, so `unknownFolder` names that one.
    if (!FoldersTyped(here, "--rompath", cli.romPaths, romPaths, unknownFolder) ||
        !FoldersTyped(here, "--samplepath", cli.samplePaths, samplePaths, unknownFolder) ||
        !FoldersTyped(here, "--hashpath", cli.hashPaths, hashPaths, unknownFolder)) {
        return Fail(unknownFolder, kFailed);
    }

    // The window is declared first because the controller takes it on construction; the pointer
    // back can only be set afterwards. Destruction runs in reverse, so the window outlives the
    // controller.
    sw::cli::CliWindow window(cli.yes, isatty(STDERR_FILENO) == 1);
    sw::Controller controller(window, appDir, sw::HomeFolder());
    controller.SetJobs(cli.jobs > 0 ? cli.jobs : sw::Controller::DefaultJobs());
    window.SetController(&controller);

    if (cli.createResourceFile) {
        // MAME may write for many seconds: the user is told that it has begun, and when it ends.
        if (controller.MameExists()) {
            std::fprintf(stderr, "setwright-cli: creating the resource file %s with MAME...\n",
                         controller.ResourceFilePath().c_str());
            std::fflush(stderr);
        }
        const sw::Result<std::string> made = controller.CreateResourceFileAndWait();
        if (!made) {
            std::fprintf(stderr, "%s\n",
                         sw::cli::CliWindow::MessageLine("Error", made.error()).c_str());
            return kFailed;
        }
        std::fprintf(stderr, "setwright-cli: %s: wrote %lld bytes to %s\n", made.value().c_str(),
                     static_cast<long long>(sw::Getfilesize(controller.ResourceFilePath())),
                     controller.ResourceFilePath().c_str());
        // The path stands alone on stdout, so a script can capture it without the messages.
        std::printf("%s\n", controller.ResourceFilePath().c_str());
        return kOk;
    }

    // Set ahead of the rollback branch, so typed hash folders apply to an undo as well. With
    // nothing typed the controller keeps its own list.
    if (!hashPaths.empty()) {
        controller.HashPaths = hashPaths;
    }
    // An undo returns before the resource file check, so it runs without that file. Any outcome
    // but Completed gives 1, Stopped included.
    if (cli.rollback) {
        controller.UndoLastPut();
        return controller.LastOutcome() == sw::RunOutcome::Completed ? kOk : kFailed;
    }

    if (!samplePaths.empty()) {
        controller.SamplePaths = samplePaths;
    }
    if (!romPaths.empty()) {
        // A failure to read the stored ROM folders matters only when no typed ones replace them,
        // and it warns without ending the run.
        controller.RomPaths = romPaths;
    } else if (!controller.RomPathsReadError().empty()) {
        std::fprintf(
            stderr, "%s\n",
            sw::cli::CliWindow::MessageLine("Warning", controller.RomPathsReadError()).c_str());
    }
    if (!controller.ResourceFileExists()) {
        std::fprintf(stderr, "%s\n",
                     sw::cli::CliWindow::MessageLine(
                         "Error", "The resource file '" + controller.ResourceFilePath() +
                                      "' does not exist; make it with --create-resource-file.")
                         .c_str());
        return kFailed;
    }

    // Installed just before the run, so the earlier steps, creating the resource file included, do
    // not have this handling.
    sw::cli::InstallStopSignal();
    controller.Start(WithFoldersFrom(here, cli.options));
    // Start returns no result; the outcome is read from the controller afterwards, so the run must
    // be over when Start returns.
    const int status = ExitStatus(controller.LastOutcome());
    // Only a completed run is downgraded; a stopped or failed one keeps its own status.
    if (status == kOk && SourceFolderMissing(controller, !romPaths.empty())) {
        return Fail("a source folder does not exist (see the warning above)", kFailed);
    }
    return status;
}
