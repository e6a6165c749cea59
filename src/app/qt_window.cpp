#include "app/qt_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/rom_folder_dialog.h"
#include "app/sets_panel.h"
#include "app/summary_form.h"
#include "base/atomic_write.h"

namespace sw {

namespace {

constexpr auto kPaintInterval = std::chrono::milliseconds(33);
constexpr auto kEventInterval = std::chrono::milliseconds(20);

}  // namespace

void QtWindow::Flush() {
    if (statusDirty_) {
        const QString text = QString::fromStdString(status_);
        form_.Label5->setText(text);
        // A text longer than the line (a long path) can be read whole by pointing at it.
        const bool cut =
            form_.Label5->fontMetrics().horizontalAdvance(text) > form_.Label5->width();
        form_.Label5->setToolTip(cut ? text : QString());
        statusDirty_ = false;
    }
    if (progressDirty_) {
        form_.ProgressBar1->setValue(progress_);
        form_.Label6->setText(QString::number(progress_));
        progressDirty_ = false;
    }
    lastPaint_ = Clock::now();
    paintedSinceEvents_ = true;
}

void QtWindow::PaintSoon() {
    // The last step of a run is always shown: a full bar says the work is done.
    const bool lastStep = progressDirty_ && progress_ == form_.ProgressBar1->maximum();
    if (lastStep || Clock::now() - lastPaint_ >= kPaintInterval) {
        Flush();
    }
}

void QtWindow::SetStatus(const std::string& text) {
    status_ = text;
    statusDirty_ = true;
    PaintSoon();
    ProcessEvents();
}

void QtWindow::SetupProgress(int total) {
    Flush();
    form_.Label4->setText(QStringLiteral("/") + QString::number(total));
    form_.Label6->setText(QStringLiteral("0"));
    // A range of 0 to 0 would make the bar a busy indicator.
    form_.ProgressBar1->setRange(0, qMax(total, 1));
    form_.ProgressBar1->setValue(0);
    progress_ = 0;
}

void QtWindow::StepProgress() {
    // The counter shows the bar's position, which stops at its end.
    progress_ = qMin(progress_ + 1, form_.ProgressBar1->maximum());
    progressDirty_ = true;
    PaintSoon();
    ProcessEvents();
}

void QtWindow::ClearProgress() {
    Flush();
    form_.ProgressBar1->setValue(0);
    form_.Label4->clear();
    form_.Label6->clear();
    progress_ = 0;
}

MessageAnswer QtWindow::ShowMessage(const std::string& title, const std::string& text,
                                    MessageIcon icon, MessageButtons buttons) {
    Flush();
    QWidget* parent = QApplication::activeModalWidget();
    const MessageAnswer answer =
        ShowMessageBox(parent != nullptr ? parent : &form_, title, text, icon, buttons);
    if (icon == MessageIcon::Error) {
        // The fault stays in view once its box is closed, until the next run or status.
        status_ = text.substr(0, text.find_first_of("\r\n"));
        statusDirty_ = true;
        Flush();
    }
    return answer;
}

void QtWindow::ProcessEvents() {
    // Input is handled when it has waited long enough, and after each paint, so that what was
    // just shown is on screen and a click on it is answered.
    const Clock::time_point now = Clock::now();
    if (!paintedSinceEvents_ && now - lastEvents_ < kEventInterval) {
        return;
    }
    paintedSinceEvents_ = false;
    // Whatever runs in the handlers (a click on Stop, a test's look at the window) sees the
    // texts as they stand.
    if (statusDirty_ || progressDirty_) {
        Flush();
        paintedSinceEvents_ = false;
    }
    QCoreApplication::processEvents();
    lastEvents_ = Clock::now();
}

void QtWindow::ControlsChanged() {
    Flush();
    form_.ApplyControls();
}

void QtWindow::ShowFreeSpace(const std::string& text) {
    form_.Panel2Text->setText(QString::fromStdString(text));
}

void QtWindow::ShowSummary(const SummaryFigures& figures) {
    Flush();
    TSummaryForm* summary = form_.summaryForm_;
    if (summary == nullptr) {
        return;
    }
    // The list is written before the summary shows, so that the summary can open it.
    summary->Fill(figures, SaveUnreadableList(form_.Core().Warnings().Lines()));
    CentreOn(summary, &form_);
    summary->exec();
}

void QtWindow::ShowSets(const std::shared_ptr<const SetTable>& table) {
    Flush();
    form_.SetsBox->Show(table);
}

std::string QtWindow::SaveUnreadableList(const std::vector<std::string>& lines) {
    if (lines.size() <= kReadWarningsShown) {
        return "";
    }
    if (lines != savedLines_ || (savedList_.empty() && listFailure_.empty())) {
        savedLines_ = lines;
        savedList_.clear();
        listFailure_.clear();
        const std::string path = form_.Core().UnreadableListPath();
        if (const Result<void> saved = SaveLinesAtomically(path, lines); saved) {
            savedList_ = path;
        } else {
            listFailure_ = saved.error();
        }
    }
    return savedList_;
}

void QtWindow::ShowReadWarnings(const std::vector<std::string>& lines) {
    std::string text = ReadWarningsText(lines);
    if (lines.size() > kReadWarningsShown) {
        const std::string path = SaveUnreadableList(lines);
        text = path.empty() ? text + "\r(the full list could not be written: " + listFailure_ + ")"
                            : ReadWarningsText(lines, path);
    }
    savedLines_.clear();  // the next run writes its own list
    ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
}

}  // namespace sw
