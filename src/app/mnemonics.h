#pragma once

#include <QString>

class QWidget;

namespace sw {

// Gives every button and check box below `window` that has no Alt letter yet one of its own: the
// first letter of its caption that no other control there takes, else its first letter.
void GiveMnemonics(QWidget* window);

// The Alt letter of a caption ("&Start" gives 'S'); a null character when it has none.
QChar MnemonicOf(const QString& caption);

// The caption as it reads on screen, without the "&" that marks its Alt letter.
QString PlainCaption(QString caption);

}  // namespace sw
