/*
 * Lets the user walk the mounted file systems and hand one folder back to the caller. The first
 * activation opens the starting folder; a choice in the drive list or an opened line of the folder
 * list leads to OpenFolderAt as well, which sets openFolder_ and rebuilds the list from it.
 * driveRoot_ is the top line of that list and must contain openFolder_, so it is set before
 * OpenFolderAt is called. Each folder opened also becomes the working directory of the whole
 * process. SelectedFolder is written only when the user presses Add.
 */
#include "app/add_folder_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/message_box.h"

namespace sw {

namespace {

// Designed measures; heights grow to fit the desktop font.
constexpr int kDesignedWidth = 329;
constexpr int kDesignedTreeHeight = 197;
constexpr int kLineHeight = 16;

constexpr int kIndent = 14;
// Qt::UserRole itself holds the full path of a line, so the depth takes the next role.
constexpr int kDepthRole = Qt::UserRole + 1;

// Draws each line of the folder list indented by its depth, icon and name together, as a
// folder tree shows the path down to the open folder.
class IndentDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class paints from the shifted left edge only, so the strip to the left of a
    // selected line is filled here first. At depth 2 the icon starts 28 pixels in, while the
    // highlight still begins at the edge.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The highlight spans the whole line; the icon and name move right.
        if (option.state & QStyle::State_Selected) {
            const QPalette::ColorGroup group =
                option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        }
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    // Widens the hint by the same shift that paint applies; the height stays as the style gives
    // it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
    }

  private:
    // An item without a depth yields an empty variant, which reads as 0 and so as no indent.
    static int Indent(const QModelIndex& index) { return index.data(kDepthRole).toInt() * kIndent; }
};

// "/mnt/a//" becomes "/mnt/a", but "/" stays as it is, since the loop stops at one character.
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

// The slash is added before comparing so that "/mnt/ab" does not count as inside "/mnt/a". The
// root "/" needs its own case, because adding a slash would look for "//".
bool IsInside(const QString& folder, const QString& root) {
    if (root == QLatin1String("/")) {
        return folder.startsWith('/');
    }
    return folder == root || folder.startsWith(root + '/');
}

}  // namespace

// The folder must be both readable, to be listed, and executable, to be entered. A path for which
// Qt finds no valid volume still passes; only a valid volume that reports itself not ready is
// refused.
bool DriveIsReady(const QString& root) {
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        return false;
    }
    const QStorageInfo storage(root);
    return !storage.isValid() || storage.isReady();
}

TAddFolderDialog::TAddFolderDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddFolderDialog"));
    setWindowTitle(QStringLiteral("Add folder"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setUniformItemSizes(true);
    DirectoryListBox1->setItemDelegate(new IndentDelegate(DirectoryListBox1));
    Button1 = new QPushButton(QStringLiteral("&Add"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter opens a folder in the folder list; only a click on "Add" (or Enter on it) adds.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The key presses of the child widgets pass through eventFilter first, which handles Escape
    // for all four and Enter for the folder list.
    DriveComboBox1->installEventFilter(this);
    DirectoryListBox1->installEventFilter(this);
    Button1->installEventFilter(this);
    Button2->installEventFilter(this);

    // activated is emitted only for a choice made by the user, so the setCurrentIndex calls in
    // this class do not start DriveComboBox1Click.
    connect(DriveComboBox1, &QComboBox::activated, this, &TAddFolderDialog::DriveComboBox1Click);
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
            &TAddFolderDialog::DirectoryListBox1Open);
    connect(Button1, &QPushButton::clicked, this, &TAddFolderDialog::Button1Click);

    SetDrives(MountedDrives());

    const int comboH = DriveComboBox1->sizeHint().height();
    const int buttonH = qMax(21, Button1->sizeHint().height());
    const int lineH = qMax(kLineHeight, DirectoryListBox1->fontMetrics().height() + 2);
    // Room for twelve lines at least: with 16-pixel lines that is 192, so the designed 197 holds;
    // with 20-pixel lines the list grows to 240.
    const int treeH = qMax(kDesignedTreeHeight, lineH * 12);
    DriveComboBox1->setGeometry(0, 0, kDesignedWidth, comboH);
    DirectoryListBox1->setGeometry(0, comboH + 1, kDesignedWidth, treeH);
    Button1->setGeometry(0, comboH + 1 + treeH, kDesignedWidth / 2, buttonH);
    Button2->setGeometry(kDesignedWidth / 2, comboH + 1 + treeH, kDesignedWidth / 2, buttonH);
    setMinimumSize(160, comboH + buttonH + 3 * lineH);
    resize(kDesignedWidth, comboH + 1 + treeH + buttonH);
}

// "/" comes first whatever the system reports, and a mount point reported more than once is listed
// once.
QStringList TAddFolderDialog::MountedDrives() {
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = WithoutTrailingSlash(volume.rootPath());
        if (!root.isEmpty() && !roots.contains(root)) {
            roots.append(root);
        }
    }
    return roots;
}

void TAddFolderDialog::SetDrives(const QStringList& roots) {
    DriveComboBox1->clear();
    DriveComboBox1->addItems(roots);
    LastDriveIndex = 0;
    DriveComboBox1->setCurrentIndex(roots.isEmpty() ? -1 : 0);
}

bool TAddFolderDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QDialog::event(e);
}

// Runs each time the window becomes active, but clearing startFolder_ makes it null, so the
// starting folder is opened once and later activations only repaint, keeping the user's place.
void TAddFolderDialog::FormActivate() {
    // The list starts at the folder it was told to (the source folder selected), else the
    // home folder, with the file system that holds it chosen in the drive list.
    if (!startFolder_.isNull()) {
        QString start = WithoutTrailingSlash(QDir::cleanPath(startFolder_));
        startFolder_.clear();
        if (!QFileInfo(start).isDir()) {
            start = QDir::homePath();
        }
        QString root = WithoutTrailingSlash(QStorageInfo(start).rootPath());
        // The volume's root may not be a prefix of the path, as when the path goes through a
        // symbolic link; the tree then starts at "/".
        if (root.isEmpty() || !IsInside(start, root)) {
            root = QStringLiteral("/");
        }
        SelectDriveOf(root);
        driveRoot_ = root;
        OpenFolderAt(start);
    }
    DirectoryListBox1->update();
}

// A folder that is not in the drive list leaves the current choice alone.
void TAddFolderDialog::SelectDriveOf(const QString& folder) {
    const int index = DriveComboBox1->findText(folder);
    if (index >= 0) {
        DriveComboBox1->setCurrentIndex(index);
    }
}

// Asks again for as long as the user answers Retry. Any other answer leaves the open folder and
// driveRoot_ untouched and moves only the choice in the drive list.
void TAddFolderDialog::DriveComboBox1Click(int index) {
    const QString root = DriveComboBox1->itemText(index);
    for (;;) {
        if (DriveIsReady(root)) {
            LastDriveIndex = index;
            driveRoot_ = root;
            OpenFolderAt(root);
            return;
        }
        const std::string text =
            root.toStdString() + " is not accessible.\r\rThe device is not ready.";
        if (ShowMessageBox(this, "Error", text, MessageIcon::Error, MessageButtons::RetryCancel) !=
            MessageAnswer::Retry) {
            DriveComboBox1->setCurrentIndex(LastDriveIndex);
            return;
        }
    }
}

void TAddFolderDialog::OpenFolderAt(const QString& folder) {
    const QString path = WithoutTrailingSlash(QDir::cleanPath(folder));
    // A folder removed since the list was filled is ignored, and the list stays as it was.
    if (!QFileInfo(path).isDir()) {
        return;
    }
    // FillFolderList cuts driveRoot_ off the front of openFolder_ by length alone, so the one must
    // contain the other.
    if (!IsInside(path, driveRoot_)) {
        driveRoot_ = QStringLiteral("/");
    }
    openFolder_ = path;
    // The free-space text of the main window follows the folder the user browses.
    QDir::setCurrent(path);
    FillFolderList();
}

void TAddFolderDialog::FillFolderList() {
    DirectoryListBox1->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The path from the drive's root down to the open folder, one line per level.
    QStringList levels{driveRoot_};
    // With the root "/mnt/a" and "/mnt/a/b/c" open, this leaves "b/c", and the loop makes the
    // levels "/mnt/a", "/mnt/a/b" and "/mnt/a/b/c". When the root itself is open nothing is left,
    // and the root is the only level.
    const QString below =
        openFolder_.mid(driveRoot_ == QLatin1String("/") ? 1 : driveRoot_.size() + 1);
    QString path = driveRoot_;
    for (const QString& name : below.split('/', Qt::SkipEmptyParts)) {
        path = path == QLatin1String("/") ? '/' + name : path + '/' + name;
        levels.append(path);
    }
    int depth = 0;
    QListWidgetItem* open = nullptr;
    for (const QString& level : levels) {
        // The top line shows its full path, the lines below only their last name.
        const QString name = depth == 0 ? level : level.section('/', -1);
        auto* item = new QListWidgetItem(openIcon, name);
        item->setData(Qt::UserRole, level);
        item->setData(kDepthRole, depth);
        DirectoryListBox1->addItem(item);
        open = item;
        ++depth;
    }
    // The open folder's sub-folders, those whose names begin with "." too: MAME's own
    // ~/.mame/roms is one.
    const QStringList subFolders = QDir(openFolder_)
                                       .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    // depth now equals the number of levels, so the sub-folders stand one step to the right of the
    // open folder.
    for (const QString& name : subFolders) {
        auto* item = new QListWidgetItem(closedIcon, name);
        item->setData(kDepthRole, depth);
        const QString child =
            openFolder_ == QLatin1String("/") ? '/' + name : openFolder_ + '/' + name;
        item->setData(Qt::UserRole, child);
        DirectoryListBox1->addItem(item);
    }
    // open is never null here, because levels holds at least the root.
    DirectoryListBox1->setCurrentItem(open);
}

// The path is copied out of the item before OpenFolderAt runs, since refilling the list deletes
// the item. A null item, as when Enter is pressed with no current line, does nothing.
void TAddFolderDialog::DirectoryListBox1Open(QListWidgetItem* item) {
    if (item != nullptr) {
        OpenFolderAt(item->data(Qt::UserRole).toString());
    }
}

void TAddFolderDialog::Button1Click() {
    // The folder that is open, not merely the highlighted line.
    SelectedFolder = openFolder_.toStdString();
    accept();
}

void TAddFolderDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

// The drive list and buttons keep their heights and the folder list takes the rest, less the
// one-pixel gap below the drive list. Button2 gets the odd pixel: a width of 329 splits into 164
// and 165.
void TAddFolderDialog::FormResize() {
    const int w = width();
    const int h = height();
    DriveComboBox1->resize(w, DriveComboBox1->height());
    DirectoryListBox1->resize(w, h - DriveComboBox1->height() - Button1->height() - 1);
    const int top = DirectoryListBox1->y() + DirectoryListBox1->height();
    Button1->setGeometry(0, top, w / 2, Button1->height());
    Button2->setGeometry(w / 2, top, w - w / 2, Button1->height());
}

// Returning true ends the key press here, so neither the child widget nor the dialog acts on it a
// second time.
bool TAddFolderDialog::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape) {
            FormKeyPress(key);
            return true;
        }
        if (watched == DirectoryListBox1 &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            DirectoryListBox1Open(DirectoryListBox1->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Covers Escape when it reaches the dialog itself, which the filter on the child widgets does not
// see.
void TAddFolderDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        FormKeyPress(e);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TAddFolderDialog::FormKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
    }
}

}  // namespace sw
