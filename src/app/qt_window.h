#pragma once

#include <chrono>
#include <string>

#include "base/window.h"

namespace sw {

class TForm1;

// The core's view of the main window: the status line, the progress counter and bar, message
// boxes, the free-space panel and the summary dialog. Every status text and progress step lets
// Qt handle pending input, so Stop, Pause and the close box work during a run. A run sets texts
// and steps far faster than anyone can read them: the status line and the progress display are
// repainted at most about 30 times a second, and pending input is handled at most every 20 ms;
// whatever is shown or asked for next (a message box, the summary, the controls) first brings
// the display up to date.
class QtWindow : public Window {
  public:
    explicit QtWindow(TForm1& form) : form_(form) {}

    void SetStatus(const std::string& text) override;
    void SetupProgress(int total) override;
    void StepProgress() override;
    void ClearProgress() override;
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;
    void ProcessEvents() override;
    void ControlsChanged() override;
    void ShowFreeSpace(const std::string& text) override;
    void ShowSummary(const SummaryFigures& figures) override;
    void ShowSets(const std::shared_ptr<const SetTable>& table) override;
    // The box names the first files; when there are more, all of them are written to the list
    // beside the report, and the box says where it is.
    void ShowReadWarnings(const std::vector<std::string>& lines) override;

  private:
    using Clock = std::chrono::steady_clock;
    // Writes the list of the files the run could not read beside the report, when the box
    // cannot name them all; the path written, or "" (with `listFailure_` set when it failed).
    std::string SaveUnreadableList(const std::vector<std::string>& lines);
    // Paints the status text and the progress that are not on screen yet.
    void Flush();
    // Paints them when the last paint is old enough.
    void PaintSoon();

    TForm1& form_;
    std::string status_;
    bool statusDirty_ = false;
    int progress_ = 0;
    bool progressDirty_ = false;
    Clock::time_point lastPaint_{};
    bool paintedSinceEvents_ = false;
    Clock::time_point lastEvents_{};
    // The lines SaveUnreadableList last saved, and what came of it.
    std::vector<std::string> savedLines_;
    std::string savedList_;
    std::string listFailure_;
};

}  // namespace sw
