#pragma once

#include <string>
#include <vector>

#include "run/window.h"

namespace sw::test {

// A Window that records what the core shows, in order, as "status:TEXT" and
// "message:TITLE|TEXT|ICON|BUTTONS" entries.
class RecordingWindow : public Window {
  public:
    std::vector<std::string> events;

    void SetStatus(const std::string& text) override { events.push_back("status:" + text); }
    void SetupProgress(int) override {}
    void StepProgress() override {}
    void ClearProgress() override {}
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        events.push_back("message:" + title + "|" + text + "|" +
                         std::to_string(static_cast<int>(icon)) + "|" +
                         std::to_string(static_cast<int>(buttons)));
        return MessageAnswer::Ok;
    }
    void ProcessEvents() override {}
    void ControlsChanged() override {}
    void ShowFreeSpace(const std::string&) override {}
    void ShowSummary(const SummaryFigures&) override {}
};

}  // namespace sw::test
