/*
 * Finds, strips and hands out the "&" marks by which Qt ties a caption to an Alt letter.
 * GiveMnemonics asks MnemonicOf which captions already have one, so a second call leaves marked
 * captions as they are.
 */
#include "app/mnemonics.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace sw {

QChar MnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toUpper();
            }
            ++i;  // "&&" is an ampersand
        }
    }
    return QChar();
}

QString PlainCaption(QString caption) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // After the removal the kept character sits at i and ++i steps over it, so "A && B"
            // gives "A & B".
            caption.remove(i, 1);  // the next character stays, an ampersand of "&&" too
        }
    }
    return caption;
}

void GiveMnemonics(QWidget* window) {
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    QSet<QChar> taken;
    // Letters already set are gathered first, so that an early button cannot take one from a later
    // button. With "&Start" present, "Stop" finds S taken and becomes "S&top".
    for (const QAbstractButton* button : buttons) {
        if (const QChar letter = MnemonicOf(button->text()); !letter.isNull()) {
            taken.insert(letter);
        }
    }
    for (QAbstractButton* button : buttons) {
        const QString caption = button->text();
        if (caption.isEmpty() || !MnemonicOf(caption).isNull()) {
            continue;
        }
        qsizetype at = -1;
        for (qsizetype i = 0; i < caption.size() && at < 0; ++i) {
            if (caption[i].isLetter() && !taken.contains(caption[i].toUpper())) {
                at = i;
            }
        }
        if (at < 0) {
            at = caption.indexOf(QRegularExpression(QStringLiteral("[A-Za-z]")));
        }
        if (at < 0) {
            continue;
        }
        taken.insert(caption[at].toUpper());
        button->setText(QString(caption).insert(at, QLatin1Char('&')));
    }
}

}  // namespace sw
