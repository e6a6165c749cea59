// The command line's face of the Window interface.

#include "cli/cli_window.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sw::cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t interrupts = 0;  // every Ctrl-C of the run

extern "C" void OnInterrupt(int) {
    stopSignal = 1;
    if (interrupts < 2) {
        interrupts = interrupts + 1;
    }
}

// The exit status of a run that was stopped, as the shell gives a command ended by Ctrl-C.
constexpr int kInterrupted = 130;

// The status texts that tell where a run stands; the checkers' per-zip texts are not among
// them, so that a log gets a handful of lines, not one per zip.
bool IsMilestone(const std::string& text) {
    static const char* const milestones[] = {
        "loading resource file",
        "emptying New ROMs/",
        "stopping process",
        "pausing process",
        "paused",
        "creating missing ROM list",
    };
    for (const char* milestone : milestones) {
        if (text == milestone) {
            return true;
        }
    }
    return text.starts_with("stopped") || text.starts_with("done: ");
}

int TerminalWidth(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

void InstallStopSignal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool StopSignalPending() {
    return stopSignal != 0;
}

CliWindow::CliWindow(bool answerYes, bool terminal, std::FILE* err, std::FILE* out)
    : answerYes_(answerYes), terminal_(terminal), err_(err), out_(out) {}

void CliWindow::SetStatus(const std::string& text) {
    status_ = text;
    if (terminal_) {
        Redraw(IsMilestone(text));
    } else if (IsMilestone(text)) {
        std::fprintf(err_, "%s\n", text.c_str());
    }
}

void CliWindow::SetupProgress(int total) {
    total_ = total;
    done_ = 0;
    lastTenth_ = 0;
    progressShown_ = true;
    progressStart_ = std::chrono::steady_clock::now();
    if (terminal_) {
        Redraw(true);
    }
}

void CliWindow::StepProgress() {
    ++done_;
    if (terminal_) {
        Redraw(done_ == total_);
    } else {
        PlainProgress();
    }
}

void CliWindow::ClearProgress() {
    done_ = total_ = 0;
    progressShown_ = false;
    if (terminal_) {
        Redraw(true);
    }
}

// Without a terminal: one line at each tenth of the run.
void CliWindow::PlainProgress() {
    if (total_ <= 0) {
        return;
    }
    const int tenth = static_cast<int>(static_cast<long long>(done_) * 10 / total_);
    if (tenth > lastTenth_) {
        lastTenth_ = tenth;
        std::fprintf(err_, "%d/%d sets checked\n", done_, total_);
    }
}

// The one self-updating line, at most twenty times a second unless forced.
void CliWindow::Redraw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(50)) {
        return;
    }
    lastDraw_ = now;
    const std::chrono::duration<double> elapsed = now - progressStart_;
    const std::string line =
        progressShown_ ? ProgressLine(done_, total_, elapsed.count(), status_) : status_;
    const std::size_t width = static_cast<std::size_t>(TerminalWidth(err_)) - 1;
    std::fprintf(err_, "\r\033[K%s", line.substr(0, width).c_str());
    std::fflush(err_);
    lineDrawn_ = !line.empty();
}

std::string CliWindow::ProgressLine(int done, int total, double elapsedSeconds,
                                    const std::string& status) {
    constexpr int kBarWidth = 24;
    const double share = total > 0 ? std::min(1.0, static_cast<double>(done) / total) : 0.0;
    const int filled = static_cast<int>(share * kBarWidth);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " +
                       std::to_string(done) + "/" + std::to_string(total);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(share * 100));
    line += tail;
    // The time left once there is something to go by: the pace so far over what is left.
    if (done > 0 && done < total && elapsedSeconds >= 1.0) {
        const auto left = static_cast<long long>(elapsedSeconds * (total - done) / done + 0.5);
        std::snprintf(tail, sizeof tail, "  %lld:%02lld left", left / 60, left % 60);
        line += tail;
    }
    if (!status.empty()) {
        line += "  " + status;
    }
    return line;
}

void CliWindow::EraseLine() {
    if (terminal_ && lineDrawn_) {
        std::fprintf(err_, "\r\033[K");
        lineDrawn_ = false;
    }
}

std::string CliWindow::MessageLine(const std::string& title, const std::string& text) {
    std::string line = title + ": ";
    for (char c : text) {
        line += c == '\r' ? '\n' : c;
    }
    return line;
}

void CliWindow::ShowReadWarnings(const std::vector<std::string>& lines) {
    EraseLine();
    for (const std::string& line : lines) {
        std::fprintf(err_, "Warning: %s\n", line.c_str());
    }
    std::fflush(err_);
}

// What --yes says instead of the warning `text`: the folders it names that are emptied.
std::string CliWindow::EmptyingText(const std::string& text) const {
    const std::string appDir = controller_ != nullptr ? controller_->AppDir() : "";
    const bool roms = text.find("New ROMs/") != std::string::npos;
    const bool samples = text.find("New Samples/") != std::string::npos;
    std::string folders = roms || !samples ? "\"" + appDir + "New ROMs/\"" : "";
    if (samples) {
        folders += (folders.empty() ? "\"" : " and \"") + appDir + "New Samples/\"";
    }
    return "emptying " + folders + " (--yes): " +
           (roms && samples ? "their current contents are" : "its current contents are") +
           " deleted.";
}

MessageAnswer CliWindow::ShowMessage(const std::string& title, const std::string& text, MessageIcon,
                                     MessageButtons buttons) {
    EraseLine();
    // The one question of a run is the "New ROMs" warning: answered by --yes, it says what is
    // emptied instead of asking.
    const bool answered = answerYes_ && buttons == MessageButtons::OkCancel;
    std::fprintf(err_, "%s\n",
                 answered ? MessageLine(title, EmptyingText(text)).c_str()
                          : MessageLine(title, text).c_str());
    MessageAnswer answer = MessageAnswer::Ok;
    if (buttons != MessageButtons::Ok) {
        answer = answered ? MessageAnswer::Ok : MessageAnswer::Cancel;
        if (answer == MessageAnswer::Cancel) {
            declined_ = true;
            std::fprintf(err_, "setwright-cli: not confirmed; pass --yes to go on\n");
        }
    }
    std::fflush(err_);
    if (terminal_) {
        Redraw(true);
    }
    return answer;
}

void CliWindow::ProcessEvents() {
    if (stopSignal == 0 || controller_ == nullptr) {
        return;
    }
    if (interrupts >= 2) {
        // A second Ctrl-C: the user will not wait for the block in hand. Its zips are only in
        // the scratch folder, which goes with the run; New ROMs keeps the committed blocks.
        controller_->Abandon();
        EraseLine();
        std::fprintf(err_,
                     "setwright-cli: interrupted again: the run ended at once; no report "
                     "written\n");
        std::fflush(err_);
        std::_Exit(kInterrupted);
    }
    // A signal that came while the run was being prepared waits until the run loop runs.
    const RunState state = controller_->State();
    if (state == RunState::Running || state == RunState::StopRequested ||
        state == RunState::Paused) {
        stopSignal = 0;
        controller_->Stop();
    }
}

std::string CliWindow::SummaryText(const SummaryFigures& f) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%-15s%10s%10s\n"
                  "%-15s%10s%10s\n"
                  "%-15s%10s%10s\n"
                  "%-15s%10s%10s\n"
                  "%-15s%20s\n"
                  "%-15s%20s\n",
                  "Games :", "neogeo", "classic", "Total :", f.neoGeoTotal.c_str(),
                  f.classicTotal.c_str(), "Found :", f.neoGeoFound.c_str(), f.classicFound.c_str(),
                  "Missing :", f.neoGeoMissing.c_str(), f.classicMissing.c_str(),
                  "Processed :", f.processed.c_str(), "Elapsed time :", f.elapsed.c_str());
    std::string result = text;
    if (!f.zipsWritten.empty()) {
        result += "Zips written : " + f.zipsWritten + "\n";
    }
    if (!f.alreadyRight.empty()) {
        result += "Already right : " + f.alreadyRight + "\n";
    }
    if (!f.romsFromElsewhere.empty()) {
        result += "ROMs from elsewhere : " + f.romsFromElsewhere + "\n";
    }
    if (!f.sampleSets.empty()) {
        result += "Sample sets : " + f.sampleSets + "\n";
    }
    if (!f.softwareItems.empty()) {
        result += "Software items : " + f.softwareItems + "\n";
        for (const auto& [list, figure] : f.softwareLists) {
            result += "  " + list + " : " + figure + "\n";
        }
    }
    result += f.putInPlace;
    if (f.reportExists) {
        result += "Report : " + f.reportPath + "\n";
    }
    if (!f.fixdatPath.empty()) {
        result += "Fixdat : " + f.fixdatPath + "\n";
    }
    if (!f.note.empty()) {
        result += f.note + "\n";
    }
    return result;
}

void CliWindow::ShowSummary(const SummaryFigures& figures) {
    EraseLine();
    std::fputs(SummaryText(figures).c_str(), out_);
    std::fflush(out_);
}

}  // namespace sw::cli
