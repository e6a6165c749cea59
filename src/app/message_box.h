#pragma once

#include <QString>
#include <string>

#include "base/window.h"

class QWidget;

namespace sw {

// A text of the program as the window shows it: each "\r" (or "\r\n") becomes a line break.
QString DisplayText(const std::string& text);

// A modal message box with the program's title, text, icon and buttons. Closing the box
// without a button (Escape, the close box) answers Cancel when the box has one, else OK.
MessageAnswer ShowMessageBox(QWidget* parent, const std::string& title, const std::string& text,
                             MessageIcon icon, MessageButtons buttons);

}  // namespace sw
