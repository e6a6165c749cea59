#pragma once

#include <QDialog>
#include <string>

#include "base/text.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace sw {

class TAddFolderDialog;

// "Source folders": the working copy of the source folders, a typed folder added with Enter,
// "Browse..." through the add-folder dialog, "Remove" and "OK".
class TRomFolderDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TRomFolderDialog(QWidget* parent = nullptr);

    // The folder that typed folders are taken relative to (the program's folder).
    void SetAppDir(const std::string& appDir) { appDir_ = appDir; }
    void SetAddFolderDialog(TAddFolderDialog* dialog) { addFolderDialog_ = dialog; }

    // The list box's lines: filled by the caller before showing, read back after OK.
    void SetLines(const StringList& lines);
    StringList Lines() const;

    QListWidget* ListBox1;
    QLineEdit* Edit1;
    QPushButton* Button1;  // "Browse..."
    QPushButton* Button2;  // "Remove"
    QPushButton* Button3;  // "OK"
    QPushButton* Button4;  // never seen: the default button while the edit box has the focus
    QPushButton* Button5;  // "Add", beside the edit box: adds the folder typed there

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private slots:
    void Button1Click();
    void Button2Click();
    void Button4Click();

  private:
    void FormActivate();
    void FormResize();
    void FormKeyPress(QKeyEvent* e);
    void Edit1Enter();
    void Edit1Exit();
    // Appends a folder unless the list already holds it; false (after the message) if it did.
    bool AddFolder(const std::string& folder);
    // Where "Browse..." starts: the selected source folder, else the first that exists, else
    // the home folder.
    QString BrowseStart() const;

    std::string appDir_;
    TAddFolderDialog* addFolderDialog_ = nullptr;
};

// Places `dialog` centred on `owner` by the program's arithmetic on outer window measures:
// top := owner top - (dialog height - owner height) div 2,
// left := owner left + owner width div 2 - dialog width div 2.
void CentreOn(QWidget* dialog, const QWidget* owner);

}  // namespace sw
