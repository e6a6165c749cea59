#pragma once

#include <QDialog>
#include <QStringList>
#include <string>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace sw {

// "Add folder": a list of the mounted file systems and a folder list that shows the path from
// the file system's root down to the open folder and the open folder's sub-folders. "Add"
// hands back the open folder.
class TAddFolderDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TAddFolderDialog(QWidget* parent = nullptr);

    // Replaces the drive list (the mount points, "/" first). The program uses the mounted file
    // systems; tests give their own.
    void SetDrives(const QStringList& roots);
    // The mounted file systems, "/" first.
    static QStringList MountedDrives();

    // The folder open in the folder list: absolute, without a trailing "/" except at "/".
    QString OpenFolder() const { return openFolder_; }
    // Opens a folder in the folder list and makes it the process's current folder.
    void OpenFolderAt(const QString& folder);
    // The folder the list opens at when the dialog is next shown (the home folder when it does
    // not exist).
    void StartAt(const QString& folder) { startFolder_ = folder; }

    QComboBox* DriveComboBox1;
    QListWidget* DirectoryListBox1;
    QPushButton* Button1;  // "Add"
    QPushButton* Button2;  // "Cancel", beside it

    // The folder open when "Add" was last pressed; empty until then.
    std::string SelectedFolder;
    // The drive list's entry of the last drive that passed the readiness check.
    int LastDriveIndex = 0;

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private slots:
    void DriveComboBox1Click(int index);
    void Button1Click();
    void DirectoryListBox1Open(QListWidgetItem* item);

  private:
    void FormActivate();
    void FormResize();
    void FormKeyPress(QKeyEvent* e);
    void FillFolderList();
    void SelectDriveOf(const QString& folder);

    QString driveRoot_ = QStringLiteral("/");
    QString openFolder_ = QStringLiteral("/");
    QString startFolder_ = QStringLiteral("");  // null once opened: the home folder at first
};

// Whether a mount point can be listed now (a drive with no medium cannot).
bool DriveIsReady(const QString& root);

}  // namespace sw
