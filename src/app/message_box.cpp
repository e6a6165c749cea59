/*
 * Shows a program message as a Qt box and translates the button pressed into a MessageAnswer. The
 * text first passes through DisplayText, the icon through BoxIcon, and the button set decides
 * which keys answer what.
 */
#include "app/message_box.h"

#include <QMessageBox>

namespace sw {

QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // The pair must go first: otherwise "a\r\nb" would turn into "a\n\nb" and show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    return shown;
}

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text,
                             MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(BoxIcon(icon), QString::fromStdString(title), DisplayText(text),
                    QMessageBox::NoButton, parent);
    // Qt would otherwise guess the format, and a text that looks like markup would lose its line
    // breaks.
    box.setTextFormat(Qt::PlainText);
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MessageButtons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Retry);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // button() returns null for a standard button the box lacks, so without the null check a box
    // closed with no clicked button could match a missing one.
    if (clicked != nullptr && clicked == box.button(QMessageBox::Ok)) {
        return MessageAnswer::Ok;
    }
    if (clicked != nullptr && clicked == box.button(QMessageBox::Retry)) {
        return MessageAnswer::Retry;
    }
    // Reached for Cancel and when no button is recorded; a box with OK alone can only answer Ok.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

}  // namespace sw
