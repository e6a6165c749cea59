#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/set_table.h"

namespace sw {

// The state of a run, as the Stop and Pause buttons and the run loop see it.
enum class RunState { Idle = 0, Running = 1, StopRequested = 2, PauseRequested = 3, Paused = 4 };

// The values of the summary dialog's labels, as text ("n/a" for a group not in the run).
struct SummaryFigures {
    std::string classicTotal, classicFound, classicMissing;
    std::string neoGeoTotal, neoGeoFound, neoGeoMissing;
    std::string processed;
    std::string elapsed;  // H:MM:SS
    bool reportExists = false;
    std::string reportPath;
    std::string zipsWritten;  // the zips a rebuild wrote to "New ROMs"; "" for a scan
    // How many sets need BIOS or device sets that were not checked, and how to check them; ""
    // when none do.
    std::string note;
    // The ROMs a rebuild took from elsewhere than their sets' own zips; "" for a scan.
    std::string romsFromElsewhere;
    // The zips a rebuild of only what changed did not write, as they stood already right; ""
    // for any other run.
    std::string alreadyRight;
    // The fixdat the run wrote ("Missing Games.dat"); "" when it wrote none.
    std::string fixdatPath;
    // "N of M complete" for a run that checks samples; "" otherwise.
    std::string sampleSets;
    // The folder a rebuild wrote its zips to, ending in "/"; "" for a scan.
    std::string newRomsPath;
    // How many sets "Report only sets of which a ROM was found" left out of the report's lists
    // (and the fixdat); "" when it was not chosen.
    std::string ownedOnlyLeftOut;
    // "N of M complete" over the software lists a run checks ("" when it checks none), and the
    // same for each of them, by list name.
    std::string softwareItems;
    std::vector<std::pair<std::string, std::string>> softwareLists;
    // What a put into collection after the rebuild came to, one "Label : value" a line; ""
    // when there was none.
    std::string putInPlace;
};

enum class MessageIcon { Information, Warning, Error };
enum class MessageButtons { Ok, OkCancel, RetryCancel };
enum class MessageAnswer { Ok, Cancel, Retry };

// How many of the files a run could not read the one box names.
constexpr std::size_t kReadWarningsShown = 20;

// The text of the one box that names what a run could not read: the first 20 lines, then "and
// N more", with the file that lists them all when `fullList` names one.
inline std::string ReadWarningsText(const std::vector<std::string>& lines,
                                    const std::string& fullList = "") {
    constexpr std::size_t kShown = kReadWarningsShown;
    std::string text =
        "These source files could not be read; their sets were counted as they are "
        "without them:";
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) {
        text += "\r" + lines[i];
    }
    if (lines.size() > kShown) {
        text += "\rand " + std::to_string(lines.size() - kShown) + " more";
        if (!fullList.empty()) {
            text += ", all listed in \"" + fullList + "\"";
        }
    }
    return text;
}

// Everything the core shows the user goes through this interface. The Qt window implements it
// with labels, a progress bar and message boxes; the command line prints; tests record.
class Window {
  public:
    virtual ~Window() = default;

    // The one-line status text ("" clears it).
    virtual void SetStatus(const std::string& text) = 0;

    // Progress display: set up for `total` sets (counter "0", total "/" + total), one more set
    // done, and cleared (counter and total empty, bar at 0).
    virtual void SetupProgress(int total) = 0;
    virtual void StepProgress() = 0;
    virtual void ClearProgress() = 0;

    // A modal message box. A "\r" in the text is a line break.
    virtual MessageAnswer ShowMessage(const std::string& title, const std::string& text,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // Lets the front end handle pending input (clicks on Stop, Pause, the close box). Handlers
    // run nested inside this call and may change the run state.
    virtual void ProcessEvents() = 0;

    // The run state or the program's files changed: the controls must follow.
    virtual void ControlsChanged() = 0;

    // The free-space text, for instance "1234 MB free".
    virtual void ShowFreeSpace(const std::string& text) = 0;

    // Shows the summary of a run that ended without a stop; returns when it is closed.
    virtual void ShowSummary(const SummaryFigures& figures) = 0;

    // Shows every set the run checked, as its audit found them: an empty table at Start, the
    // run's when it ends with its report (before its summary).
    virtual void ShowSets(const std::shared_ptr<const SetTable>& /*table*/) {}

    // Names the source zips and entries that a run could not read ("cannot read "PATH":
    // cause"), after its summary: one "Warning" box unless a front end tells them otherwise.
    virtual void ShowReadWarnings(const std::vector<std::string>& lines) {
        ShowMessage("Warning", ReadWarningsText(lines), MessageIcon::Warning, MessageButtons::Ok);
    }
};

}  // namespace sw
