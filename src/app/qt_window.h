#pragma once

#include "run/window.h"

namespace sw {

class TForm1;

// The core's view of the main window: the status line, the progress counter and bar, message
// boxes, the free-space panel and the summary dialog. Every status text and progress step lets
// Qt handle pending input, so Stop, Pause and the close box work during a run.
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

  private:
    TForm1& form_;
};

}  // namespace sw
