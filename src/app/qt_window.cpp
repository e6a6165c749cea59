#include "app/qt_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/rom_folder_dialog.h"
#include "app/summary_form.h"

namespace sw {

void QtWindow::SetStatus(const std::string& text) {
    form_.Label5->setText(QString::fromStdString(text));
    ProcessEvents();
}

void QtWindow::SetupProgress(int total) {
    form_.Label4->setText(QStringLiteral("/") + QString::number(total));
    form_.Label6->setText(QStringLiteral("0"));
    // A range of 0 to 0 would make the bar a busy indicator.
    form_.ProgressBar1->setRange(0, qMax(total, 1));
    form_.ProgressBar1->setValue(0);
}

void QtWindow::StepProgress() {
    QProgressBar* bar = form_.ProgressBar1;
    bar->setValue(qMin(bar->value() + 1, bar->maximum()));
    // The counter shows the bar's position as read back from the bar.
    form_.Label6->setText(QString::number(bar->value()));
    ProcessEvents();
}

void QtWindow::ClearProgress() {
    form_.ProgressBar1->setValue(0);
    form_.Label4->clear();
    form_.Label6->clear();
}

MessageAnswer QtWindow::ShowMessage(const std::string& title, const std::string& text,
                                    MessageIcon icon, MessageButtons buttons) {
    QWidget* parent = QApplication::activeModalWidget();
    return ShowMessageBox(parent != nullptr ? parent : &form_, title, text, icon, buttons);
}

void QtWindow::ProcessEvents() {
    QCoreApplication::processEvents();
}

void QtWindow::ControlsChanged() {
    form_.ApplyControls();
}

void QtWindow::ShowFreeSpace(const std::string& text) {
    form_.Panel2Text->setText(QString::fromStdString(text));
}

void QtWindow::ShowSummary(const SummaryFigures& figures) {
    TSummaryForm* summary = form_.summaryForm_;
    if (summary == nullptr) {
        return;
    }
    summary->Fill(figures);
    CentreOn(summary, &form_);
    summary->exec();
}

}  // namespace sw
