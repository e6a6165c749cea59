#pragma once

#include <string>

#include "base/window.h"

namespace sw::support {

// A Window that shows nothing and answers every box with OK. Tests derive from it to record
// only what they look at; benchmarks use it as it is.
class QuietWindow : public Window {
  public:
    void SetStatus(const std::string&) override {}
    void SetupProgress(int) override {}
    void StepProgress() override {}
    void ClearProgress() override {}
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void ProcessEvents() override {}
    void ControlsChanged() override {}
    void ShowFreeSpace(const std::string&) override {}
    void ShowSummary(const SummaryFigures&) override {}
};

}  // namespace sw::support
