#pragma once

// A Window that records everything the core shows, for the tests of the core.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/window.h"

namespace sw::support {

// A message box the core asked for.
struct ShownMessage {
    std::string title, text;
    MessageIcon icon;
    MessageButtons buttons;
};

// Records everything the core shows. OK boxes are answered OK, OK/Cancel boxes with `answer`.
// Scripted actions run inside ProcessEvents, as the handlers of Stop and Pause run nested in a
// real window's event processing.
class RecordingWindow : public Window {
  public:
    struct Action {
        int atCall = -1;       // the Nth call of ProcessEvents (1-based), or
        std::string atStatus;  // the first call after this status text was set
        std::function<void()> run;
        bool done = false;
    };

    // Status texts and message boxes in the order shown, as "status:TEXT" and
    // "message:TITLE|TEXT|ICON|BUTTONS".
    std::vector<std::string> events;
    std::vector<std::string> statuses;
    std::vector<ShownMessage> messages;
    std::vector<SummaryFigures> summaries;
    std::vector<std::string> freeSpace;
    int progressTotal = -1;
    int progress = 0;  // the counter as shown (0 after clearing)
    int steps = 0;     // every step of every run
    int setups = 0, clears = 0, controlsChanged = 0;
    int eventCalls = 0;
    std::string status;
    // The answer to OK/Cancel boxes.
    MessageAnswer answer = MessageAnswer::Ok;
    std::vector<Action> actions;
    // Called at every ControlsChanged (to check the controls against the state).
    std::function<void()> onControlsChanged;

    void At(int call, std::function<void()> run) { actions.push_back({call, "", std::move(run)}); }
    void AtStatus(std::string text, std::function<void()> run) {
        actions.push_back({-1, std::move(text), std::move(run)});
    }

    void SetStatus(const std::string& text) override {
        status = text;
        statuses.push_back(text);
        events.push_back("status:" + text);
    }
    void SetupProgress(int total) override {
        ++setups;
        progressTotal = total;
        progress = 0;
    }
    void StepProgress() override {
        ++progress;
        ++steps;
    }
    void ClearProgress() override {
        ++clears;
        progressTotal = -1;
        progress = 0;
    }
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({title, text, icon, buttons});
        events.push_back("message:" + title + "|" + text + "|" +
                         std::to_string(static_cast<int>(icon)) + "|" +
                         std::to_string(static_cast<int>(buttons)));
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : answer;
    }
    void ProcessEvents() override {
        ++eventCalls;
        for (Action& action : actions) {
            if (action.done) {
                continue;
            }
            if (action.atCall == eventCalls ||
                (!action.atStatus.empty() && action.atStatus == status)) {
                action.done = true;
                action.run();
            }
        }
    }
    void ControlsChanged() override {
        ++controlsChanged;
        if (onControlsChanged) {
            onControlsChanged();
        }
    }
    void ShowFreeSpace(const std::string& text) override { freeSpace.push_back(text); }
    void ShowSummary(const SummaryFigures& figures) override { summaries.push_back(figures); }

    bool SawStatus(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
};

}  // namespace sw::support
