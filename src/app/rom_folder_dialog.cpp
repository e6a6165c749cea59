/*
 * Lets the user edit a list of source folders, one per row of ListBox1: SetLines fills the rows
 * and Lines reads them back. A folder comes in typed, through Button4Click, or picked in
 * addFolderDialog_, through Button1Click; both end it with a slash and pass it to AddFolder, which
 * turns duplicates away. FormActivate sets the selection, the Remove button and the focus when the
 * window becomes active, so SetLines leaves them alone. FormResize places the children, as there
 * is no Qt layout, and the dialog filters their events for Escape and for the focus of Edit1.
 */
#include "app/rom_folder_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/add_folder_dialog.h"
#include "app/message_box.h"
#include "folders/rom_paths.h"

namespace sw {

namespace {

constexpr int kDesignedClientWidth = 350;
constexpr int kDesignedListHeight = 96;
constexpr int kDesignedButtonWidth = 73;

std::string WithTrailingSlash(std::string folder) {
    // The test for empty comes first because back() on an empty string is undefined. An empty
    // folder would turn into "/", the root.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

namespace {

// The frame's width at each side of a window.
QMargins FrameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

}  // namespace

// Works on frames, not client areas. With an owner frame at left 100, 800 wide, and a dialog 350
// wide with its frame, left is 100 + 400 - 175 = 325, which puts both centres at 500.
void CentreOn(QWidget* dialog, const QWidget* owner) {
    dialog->ensurePolished();
    // A window that has never been shown has no frame yet: it will get the owner's.
    QMargins margins = FrameMargins(dialog);
    if (margins.isNull()) {
        margins = FrameMargins(owner);
    }
    const QRect o = owner->frameGeometry();
    const QSize d = dialog->size().grownBy(margins);
    const int top = o.top() - (d.height() - o.height()) / 2;
    const int left = o.left() + o.width() / 2 - d.width() / 2;
    // For a window, move() places the frame's top left corner.
    dialog->move(left, top);
}

TRomFolderDialog::TRomFolderDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RomFolderDialog"));
    setWindowTitle(QStringLiteral("Source folders"));
    // CustomizeWindowHint drops the default title bar hints, so only the title, the system menu
    // and the close button listed here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new QPushButton(QStringLiteral("&Browse..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Remove"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("&OK"), this);
    Button5 = new QPushButton(QStringLiteral("&Add"), this);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button5->setAutoDefault(false);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("Button4"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    // Button4 lies above the client area: it is never seen and never takes the focus; it only
    // serves as the default button while the edit box has the focus.
    Button4->setFocusPolicy(Qt::NoFocus);
    Button4->setAutoDefault(false);
    Button3->setDefault(true);

    // The buttons are created in another order than they appear on screen, so the Tab chain is set
    // by hand. Button4 is left out because it takes no focus.
    setTabOrder(ListBox1, Edit1);
    setTabOrder(Edit1, Button5);
    setTabOrder(Button5, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(Edit1),
                       static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                       static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4),
                       static_cast<QWidget*>(Button5)}) {
        w->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, &TRomFolderDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TRomFolderDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button4, &QPushButton::clicked, this, &TRomFolderDialog::Button4Click);
    // Button5, the visible Add button, shares its slot with the hidden Button4, so a click and
    // Enter in the edit box do the same.
    connect(Button5, &QPushButton::clicked, this, &TRomFolderDialog::Button4Click);

    // The designed layout, with heights and widths grown to fit the desktop font.
    const int buttonW =
        qMax(kDesignedButtonWidth, qMax(Button1->sizeHint().width(), Button2->sizeHint().width()));
    const int buttonH = qMax(21, Button1->sizeHint().height());
    const int editH = qMax(21, Edit1->sizeHint().height());
    ListBox1->setGeometry(0, 0, kDesignedClientWidth, kDesignedListHeight);
    Edit1->setGeometry(0, kDesignedListHeight + 2, kDesignedClientWidth, editH);
    Button1->setGeometry(0, 0, buttonW, buttonH);
    Button2->setGeometry(buttonW + 3, 0, buttonW, buttonH);
    Button3->setGeometry(0, 0, buttonW, buttonH);
    Button4->setGeometry(0, -50, 75, buttonH);
    Button5->setGeometry(0, 0, qMax(kDesignedButtonWidth, Button5->sizeHint().width()), editH);
    // Keeps the bottom row from overlapping: with buttons 73 wide the minimum is 231, so Button3
    // starts at 158, while Button2 ends at 149.
    setMinimumSize(3 * buttonW + 12, editH + buttonH + 40);
    resize(kDesignedClientWidth, kDesignedListHeight + 2 + editH + 2 + buttonH);
    // A resize of a hidden widget delivers its resize event only when it is about to be shown, so
    // the first layout is done directly.
    FormResize();
}

// Replaces the rows as given: no slash is added and duplicates are not looked for, unlike in
// AddFolder.
void TRomFolderDialog::SetLines(const StringList& lines) {
    ListBox1->clear();
    for (const std::string& line : lines) {
        ListBox1->addItem(QString::fromStdString(line));
    }
}

StringList TRomFolderDialog::Lines() const {
    StringList lines;
    for (int i = 0; i < ListBox1->count(); ++i) {
        lines.push_back(ListBox1->item(i)->text().toStdString());
    }
    return lines;
}

bool TRomFolderDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QDialog::event(e);
}

// Runs at each activation, so also when the window becomes active again after a message box or the
// browse dialog; the selection then goes back to the first row.
void TRomFolderDialog::FormActivate() {
    if (ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        Button2->setEnabled(true);
    } else {
        Button2->setEnabled(false);
    }
    Edit1->setFocus(Qt::ActiveWindowFocusReason);
}

// While the edit box has the focus, Enter must add the typed folder instead of closing the dialog,
// so the default passes from Button3 to Button4. Edit1Exit hands it back.
void TRomFolderDialog::Edit1Enter() {
    Button4->setDefault(true);
    Button3->setDefault(false);
}

void TRomFolderDialog::Edit1Exit() {
    Button4->setDefault(false);
    Button3->setDefault(true);
}

// Compares the whole text, case included, so "roms" and "roms/" count as two folders; callers
// therefore add the slash first. False means that nothing was added.
bool TRomFolderDialog::AddFolder(const std::string& folder) {
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i)->text().toStdString() == folder) {
            ShowMessageBox(this, "Information", "This folder has already been included.",
                           MessageIcon::Information, MessageButtons::Ok);
            return false;
        }
    }
    ListBox1->addItem(QString::fromStdString(folder));
    return true;
}

void TRomFolderDialog::Button4Click() {
    // Source folders keep the case in which they exist: lower-casing would name other folders.
    const std::string typed = Edit1->text().toStdString();
    // Enter in an empty or blank box does nothing. Blanks are trimmed for this test only; the text
    // goes on as typed.
    if (TrimBlanks(typed).empty()) {
        return;
    }
    const std::string folder = GetRelativePath(appDir_, typed);
    if (folder.empty()) {
        // No such folder: the text stays for correction.
        ShowMessageBox(this, "Information", "The folder \"" + typed + "\" does not exist.",
                       MessageIcon::Information, MessageButtons::Ok);
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    AddFolder(WithTrailingSlash(folder));
    // The box is cleared after a duplicate too, since the result of AddFolder is not used here.
    Edit1->clear();
}

void TRomFolderDialog::Button1Click() {
    if (addFolderDialog_ == nullptr) {
        return;
    }
    addFolderDialog_->StartAt(BrowseStart());
    CentreOn(addFolderDialog_, this);
    if (addFolderDialog_->exec() != QDialog::Accepted) {
        return;
    }
    if (AddFolder(WithTrailingSlash(addFolderDialog_->SelectedFolder))) {
        // If no row was current, as in a list that was empty, the first one is selected so that
        // Remove has a row to act on.
        if (ListBox1->currentRow() < 0) {
            ListBox1->setCurrentRow(0);
        }
        Button2->setEnabled(true);
    }
}

// Tries the selected folder first, then the rows from the top, and takes the first that exists as
// a directory. The home folder is the answer when none does.
QString TRomFolderDialog::BrowseStart() const {
    QStringList candidates;
    if (ListBox1->currentItem() != nullptr) {
        candidates << ListBox1->currentItem()->text();
    }
    for (int i = 0; i < ListBox1->count(); ++i) {
        candidates << ListBox1->item(i)->text();
    }
    for (const QString& folder : candidates) {
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::homePath();
}

void TRomFolderDialog::Button2Click() {
    const int p = ListBox1->currentRow();
    if (p < 0) {
        return;
    }
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(p);
    if (ListBox1->count() > 0) {
        // The selection stays at the same position, or moves to the new last row: removing row 2
        // of three leaves two rows, and min(2, 1) selects row 1.
        ListBox1->setCurrentRow(qMin(p, ListBox1->count() - 1));
    } else {
        Button2->setEnabled(false);
    }
}

void TRomFolderDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

// Works upwards from the bottom edge, and the list takes what is left. At a height of 142 with 21
// high controls, the buttons are at 121, the edit box at 98 and the list is 96 high, as designed.
// The edit box must be placed before the list is sized, which reads its y.
void TRomFolderDialog::FormResize() {
    const int w = width();
    const int h = height();
    const int buttonTop = h - Button1->height();
    Button1->move(Button1->x(), buttonTop);
    Button2->move(Button2->x(), buttonTop);
    Button3->move(w - Button3->width(), buttonTop);
    const int editTop = buttonTop - Edit1->height() - 2;
    Edit1->setGeometry(Edit1->x(), editTop, w - Button5->width() - 3, Edit1->height());
    Button5->setGeometry(w - Button5->width(), editTop, Button5->width(), Edit1->height());
    ListBox1->resize(w, Edit1->y() - 2);
}

bool TRomFolderDialog::eventFilter(QObject* watched, QEvent* e) {
    // The focus events are only observed: they go on to the edit box, which needs them for its
    // cursor.
    if (watched == Edit1) {
        if (e->type() == QEvent::FocusIn) {
            Edit1Enter();
        } else if (e->type() == QEvent::FocusOut) {
            Edit1Exit();
        }
    }
    // The type is tested before the cast, which is valid for key events only. Returning true keeps
    // Escape from the control that has the focus.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        FormKeyPress(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Serves keys that reach the dialog itself, which the filter on its children does not see.
void TRomFolderDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        FormKeyPress(e);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TRomFolderDialog::FormKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
    }
}

}  // namespace sw
