#pragma once

#include <string>
#include <vector>

#include "support/quiet_window.h"

namespace sw::test {

// A Window that records what the core shows, in order, as "status:TEXT" and
// "message:TITLE|TEXT|ICON|BUTTONS" entries.
class RecordingWindow : public QuietWindow {
  public:
    std::vector<std::string> events;

    void SetStatus(const std::string& text) override { events.push_back("status:" + text); }
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        events.push_back("message:" + title + "|" + text + "|" +
                         std::to_string(static_cast<int>(icon)) + "|" +
                         std::to_string(static_cast<int>(buttons)));
        return MessageAnswer::Ok;
    }
};

}  // namespace sw::test
