/*
 * Builds a program folder on disk for a test and drives the windows opened over it. The helpers
 * that wait for a modal widget share one poll: a 10 ms single-shot timer runs a check and sets
 * itself again, so it goes on inside the event loop of an exec(). They return at once and have to
 * be called before the call that opens the widget. Pump and WaitFor work the other way round: they
 * run the events themselves and return when the time is up or a condition holds.
 */
#include "app_test_support.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>

#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include "support/worked_examples.h"

#include "app/main_window.h"

namespace sw::apptest {

namespace {

const support::Rom kA{"a.rom", 1024, 0xa1a1a1a1};
const support::Rom kB{"b.rom", 2048, 0xb2b2b2b2};
const support::Rom kD{"d.rom", 1024, 0xd4d4d4d4};
// From here on, size and crc repeat the rom lines of SmallCollectionText(): rx_1.bin has 16384
// bytes and crc 22222222 in both.
const support::Rom kBb1{"bb_1.bin", 4096, 0x11111111};
const support::Rom kRx1{"rx_1.bin", 16384, 0x22222222};
const support::Rom kSc1{"sc_1.bin", 256, 0x33333333};
const support::Rom kNw1{"nw_p1.rom", 2048, 0x55555555};

}  // namespace

TempHome::TempHome() {
    if (!temp_.isValid()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    // Links in the temporary path are resolved, or a path the program has resolved would not
    // compare equal to one made by Path(). The "/" lets Path() just append a name.
    dir_ = QDir(temp_.path()).canonicalPath().toStdString() + "/";
}

std::string TempHome::SmallCollectionText() {
    return std::string(support::kAlphaFamily) +
           "game (\n"
           "\tname bigbout\n"
           "\tdescription \"Big Bout\"\n"
           "\trom ( name bb_1.bin size 4096 crc 11111111 )\n"
           "\trom ( name bb_2.bin size 8192 crc 9f3b2a10 )\n"
           ")\n"
           "game (\n"
           "\tname rocketx\n"
           "\tdescription \"Rocket X\"\n"
           "\trom ( name rx_1.bin size 16384 crc 22222222 )\n"
           ")\n"
           "game (\n"
           "\tname rocketxj\n"
           "\tdescription \"Rocket X (Japan)\"\n"
           "\tromof rocketx\n"
           "\trom ( name rx_j1.bin size 16384 crc 5e0a1c77 )\n"
           ")\n"
           "game (\n"
           "\tname spacer\n"
           "\tdescription \"Spacer\"\n"
           "\trom ( name sc_1.bin size 256 crc 33333333 )\n"
           ")\n"
           "game (\n"
           "\tname fightx\n"
           "\tdescription \"Fight X\"\n"
           "\tromof neogeo\n"
           "\trom ( name fx_p1.rom size 1024 crc 44444444 )\n"
           ")\n"
           "game (\n"
           "\tname ngwin\n"
           "\tdescription \"NG Win\"\n"
           "\tromof neogeo\n"
           "\trom ( name nw_p1.rom size 2048 crc 55555555 )\n"
           ")\n";
}

void TempHome::WriteResourceFile(const std::string& text) const {
    support::WriteFile(Path("Setwright.res"), text);
}

void TempHome::MakeMame(const std::string& listing) const {
    const std::string path = Path("mame");
    support::WriteFile(Path("listing.txt"), listing);
    // The script finds listing.txt beside itself, whatever the current folder is; keeping the text
    // in a file spares it any quoting for the shell.
    support::WriteFile(path, "#!/bin/sh\ncat \"$(dirname \"$0\")/listing.txt\"\n");
    chmod(path.c_str(), 0755);
}

std::string TempHome::MakeFolder(const std::string& name) const {
    support::MakeFolders(Path(name));
    return Path(name) + "/";
}

void TempHome::WriteSetZip(const std::string& set, const std::vector<support::Rom>& roms) const {
    // WriteSmallCollection() comes through here six times, so roms/ may already exist.
    MakeFolder("roms");
    support::WriteRomZip(Path("roms/" + set + ".zip"), roms);
}

void TempHome::WriteSmallCollection() const {
    WriteResourceFile();
    // The folder's own roms/, named in mame.cfg: a machine with MAME installed has a mame.ini
    // in /etc/mame/ or ~/.mame/ whose rompath would be taken otherwise.
    support::WriteFile(Path("mame.cfg"), "rompath roms\n");
    WriteSetZip("alpha", {kA, kB});
    WriteSetZip("alphaj", {kD});
    WriteSetZip("bigbout", {kBb1});  // bb_2.bin missing
    WriteSetZip("rocketx", {kRx1});  // rocketxj has no zip
    WriteSetZip("spacer", {kSc1});
    WriteSetZip("ngwin", {kNw1});  // fightx has no zip
}

std::unique_ptr<Forms> TempHome::MakeForms() const {
    return std::make_unique<Forms>(dir_, "");
}

namespace {

// Calls `step` every 10 ms until it returns true, `timeoutMs` pass or `receiver` is destroyed.
// Each pending timer holds the state; nothing holds the timer, so nothing is left behind.
struct Poller {
    std::function<bool()> step;
    QDeadlineTimer deadline;
    const char* what;
};

void Schedule(QObject* receiver, std::shared_ptr<Poller> poller) {
    QTimer::singleShot(10, receiver, [receiver, poller] {
        // The step runs before the deadline is looked at, so it gets at least one try. The next
        // timer is set only after it returns: a step that runs events itself, as an action of
        // WhenModal may, is not entered twice.
        if (poller->step()) {
            return;
        }
        if (poller->deadline.hasExpired()) {
            qWarning("%s: timed out", poller->what);
            return;
        }
        Schedule(receiver, poller);
    });
}

void Poll(QObject* context, int timeoutMs, const char* what, std::function<bool()> step) {
    auto poller =
        std::make_shared<Poller>(Poller{std::move(step), QDeadlineTimer(timeoutMs), what});
    Schedule(context != nullptr ? context : qApp, std::move(poller));
}

}  // namespace

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs, QObject* context) {
    // A modal widget already open when the wait starts does not count, so a call made inside
    // another action waits for the next dialog. QPointer turns null if that widget is deleted
    // meanwhile.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    Poll(context, timeoutMs, "WhenModal", [before, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != before.data() && modal->isVisible()) {
            action(modal);
            return true;
        }
        return false;
    });
}

void AnswerMessageBox(QMessageBox::StandardButton button, std::shared_ptr<SeenMessage> seen,
                      int timeoutMs) {
    AnswerMessageBoxes({{button, std::move(seen)}}, timeoutMs);
}

void AnswerMessageBoxes(std::vector<Answer> answers, int timeoutMs) {
    auto left = std::make_shared<std::vector<Answer>>(std::move(answers));
    Poll(nullptr, timeoutMs, "AnswerMessageBoxes", [left] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An answered box can stay the active modal widget for a while; the mark keeps the next
        // answer for the next box.
        if (box != nullptr && box->isVisible() && !box->property("sw_answered").toBool()) {
            const Answer answer = left->front();
            left->erase(left->begin());
            box->setProperty("sw_answered", true);
            answer.seen->shown = true;
            answer.seen->title = box->windowTitle();
            answer.seen->text = box->text();
            answer.seen->icon = box->icon();
            answer.seen->buttons = box->standardButtons();
            // A box without the asked button is rejected, so that its exec() ends and the test can
            // fail on what was recorded.
            if (QAbstractButton* b = box->button(answer.button)) {
                b->click();
            } else {
                box->reject();
            }
        }
        // One deadline covers all the answers together.
        return left->empty();
    });
}

void ClickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    // The click goes to the indicator's centre because a box stretched wider than its label does
    // not react to clicks beyond it.
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void ClickRadioButton(QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    // The first pass comes before the time check, so pending events run even for 0 ms.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more, so that a condition met by the last events counts even when the time is up.
    return done();
}

}  // namespace sw::apptest
