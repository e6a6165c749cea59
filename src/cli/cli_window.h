#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "base/window.h"
#include "run/controller.h"

namespace sw::cli {

// Installs the SIGINT handler: the signal only sets a flag, which ProcessEvents turns into Stop;
// a second one makes ProcessEvents end the run at once and the process with status 130.
void InstallStopSignal();
// True when SIGINT arrived and has not yet been turned into Stop.
bool StopSignalPending();

// The command line's window: status and progress on standard error (one line that rewrites
// itself on a terminal; otherwise a plain line now and then), messages as "Title: text" on
// standard error, the summary figures on standard output.
class CliWindow : public Window {
  public:
    CliWindow(bool answerYes, bool terminal, std::FILE* err = stderr, std::FILE* out = stdout);

    // The controller that SIGINT stops.
    void SetController(Controller* controller) { controller_ = controller; }
    // True when a warning was answered Cancel (no --yes).
    bool Declined() const { return declined_; }

    void SetStatus(const std::string& text) override;
    void SetupProgress(int total) override;
    void StepProgress() override;
    void ClearProgress() override;
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;
    void ProcessEvents() override;
    void ControlsChanged() override {}
    void ShowFreeSpace(const std::string&) override {}
    void ShowSummary(const SummaryFigures& figures) override;
    // One "Warning: cannot read "PATH": cause" line each, on standard error.
    void ShowReadWarnings(const std::vector<std::string>& lines) override;

    // "Title: text" with each "\r" shown as a line break.
    static std::string MessageLine(const std::string& title, const std::string& text);
    // The summary figures as the command line prints them.
    static std::string SummaryText(const SummaryFigures& figures);
    // The terminal's progress line: a bar, the counts, the share done and the time left once
    // some sets are done ("[#####-------------------] 1234/45000   2%  3:05 left"); then the
    // status text after two blanks.
    static std::string ProgressLine(int done, int total, double elapsedSeconds,
                                    const std::string& status);

  private:
    std::string EmptyingText(const std::string& text) const;
    void Redraw(bool force);
    void EraseLine();
    void PlainProgress();

    bool answerYes_;
    bool terminal_;
    std::FILE* err_;
    std::FILE* out_;
    Controller* controller_ = nullptr;
    bool declined_ = false;

    std::string status_;
    int done_ = 0, total_ = 0;
    bool progressShown_ = false;
    bool lineDrawn_ = false;
    int lastTenth_ = 0;
    std::chrono::steady_clock::time_point progressStart_{};
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace sw::cli
