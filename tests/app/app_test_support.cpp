#include "app_test_support.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>

#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "support/small_collection.h"

#include "app/main_window.h"

namespace sw::apptest {

TempHome::TempHome() : temp_("sw-app"), dir_(temp_.Path()) {}

void TempHome::WriteResourceFile(const std::string& text) const {
    support::WriteFile(Path("Setwright.res"), text);
}

void TempHome::MakeMame(const std::string& listing) const {
    const std::string path = Path("mame");
    support::WriteFile(Path("listing.txt"), listing);
    support::WriteFile(path, "#!/bin/sh\ncat \"$(dirname \"$0\")/listing.txt\"\n");
    chmod(path.c_str(), 0755);
}

std::string TempHome::MakeFolder(const std::string& name) const {
    support::MakeFolders(Path(name));
    return Path(name) + "/";
}

void TempHome::WriteSetZip(const std::string& set, const std::vector<support::Rom>& roms) const {
    MakeFolder("roms");
    support::WriteRomZip(Path("roms/" + set + ".zip"), roms);
}

void TempHome::WriteSmallCollection() const {
    WriteResourceFile();
    support::SmallCollection::WriteZips(MakeFolder("roms"));
    WriteSetZip("spacecl", {support::SmallCollection::kSc1});
}

std::unique_ptr<Forms> TempHome::MakeForms() const {
    return std::make_unique<Forms>(dir_, "");
}

bool WindowFixture::Show() {
    if (!forms) {
        forms = home.MakeForms();
    }
    forms->Form1->show();
    return QTest::qWaitForWindowExposed(forms->Form1.get());
}

bool WindowFixture::ShowSmallCollection() {
    home.WriteSmallCollection();
    return Show();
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
        if (box != nullptr && box->isVisible() && !box->property("sw_answered").toBool()) {
            const Answer answer = left->front();
            left->erase(left->begin());
            box->setProperty("sw_answered", true);
            answer.seen->shown = true;
            answer.seen->title = box->windowTitle();
            answer.seen->text = box->text();
            answer.seen->icon = box->icon();
            answer.seen->buttons = box->standardButtons();
            if (QAbstractButton* b = box->button(answer.button)) {
                b->click();
            } else {
                box->reject();
            }
        }
        return left->empty();
    });
}

void ClickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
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
    return done();
}

}  // namespace sw::apptest
