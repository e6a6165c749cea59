#pragma once

// Helpers of the window tests: a program folder made to order, modal boxes answered by a timer
// that finds the active modal widget, and clicks where a user would make them.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms.h"
#include "support/collection_builder.h"
#include "support/small_collection.h"
#include "support/temp_folder.h"

class QCheckBox;
class QRadioButton;
class QWidget;

namespace sw::apptest {

// A program folder in a fresh temporary folder, removed at the end.
class TempHome {
  public:
    TempHome();
    // The folder, ending in "/".
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }

    void WriteResourceFile(const std::string& text = support::SmallCollection::kResourceText) const;
    // An executable "mame" that prints `listing` on its standard output.
    void MakeMame(const std::string& listing = "") const;
    // A sub-folder (and its parents); returns its path ending in "/".
    std::string MakeFolder(const std::string& name) const;
    // A zip of the ROMs in roms/ named after the set.
    void WriteSetZip(const std::string& set, const std::vector<support::Rom>& roms) const;
    // The resource file and the zips of support::SmallCollection in roms/, and spacecl's zip
    // too: of the six Classic sets, bigbout lacks a ROM and rocketxj is found nowhere; of the
    // two NeoGeo sets, fightx is found nowhere.
    void WriteSmallCollection() const;

    // The four forms over this folder, as the program makes them.
    std::unique_ptr<Forms> MakeForms() const;

  private:
    support::TempFolder temp_;
    std::string dir_;
};

// The set-up of the window tests that show the main window: a program folder and the program's
// forms over it. Write to `home` first, then call Show().
struct WindowFixture {
    TempHome home;
    std::unique_ptr<Forms> forms;

    // Makes the forms (if not made yet) and shows the main window; false when the window was
    // never exposed.
    [[nodiscard]] bool Show();
    // Writes the small collection (TempHome::WriteSmallCollection) and shows the window.
    [[nodiscard]] bool ShowSmallCollection();
    TForm1& Form1() const { return *forms->Form1; }
};

// What a message box showed.
struct SeenMessage {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Runs `action` on the next modal widget that becomes active on top of the one active now,
// found by a timer polling QApplication::activeModalWidget(). Gives up after `timeoutMs`, or
// when `context` (if given) is destroyed.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 60000,
               QObject* context = nullptr);

// Answers the next message box with `button`, recording what it showed in `seen`. The answer
// is given only to a QMessageBox not answered before; other modal widgets are left alone and
// the wait goes on.
void AnswerMessageBox(QMessageBox::StandardButton button, std::shared_ptr<SeenMessage> seen,
                      int timeoutMs = 60000);

// Answers the next message boxes, one after the other, in this order.
struct Answer {
    QMessageBox::StandardButton button;
    std::shared_ptr<SeenMessage> seen;
};
void AnswerMessageBoxes(std::vector<Answer> answers, int timeoutMs = 60000);

// Clicks a check box or a radio button at its indicator, where a user would click.
void ClickCheckBox(QCheckBox* box);
void ClickRadioButton(QRadioButton* button);

// Lets queued events and timers run for `ms` milliseconds.
void Pump(int ms = 50);

// Waits until `done` holds or `timeoutMs` has passed, letting events run; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000);

}  // namespace sw::apptest
