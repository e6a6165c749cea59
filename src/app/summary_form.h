#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

#include "base/window.h"

class QFrame;
class QLabel;
class QPushButton;

namespace sw {

// "Summary": the counts of a run per game group, the sets processed, the elapsed time, and a
// button that opens the report in the desktop's text viewer.
class TSummaryForm : public QDialog {
    Q_OBJECT

  public:
    explicit TSummaryForm(QWidget* parent = nullptr);

    // Fills every value label and enables "show missing game list" iff the report exists; the
    // buttons for New ROMs/, the fixdat and the list of unreadable files are shown when the run
    // made them (`unreadableList`: the list written beside the report, "" when none was).
    void Fill(const SummaryFigures& figures, const std::string& unreadableList = "");

    // How the report is opened; the desktop's viewer unless a test replaces it.
    std::function<void(const QUrl&)> OpenUrl;

    QLabel* Label7;   // "Games :"
    QLabel* Label14;  // "neogeo"
    QLabel* Label1;   // "classic"
    QLabel* Label8;   // "Total :"
    QLabel* Label13;
    QLabel* Label2;
    QLabel* Label9;  // "Found :"
    QLabel* Label5;
    QLabel* Label3;
    QLabel* Label10;  // "Missing :"
    QLabel* Label11;
    QLabel* Label4;
    QLabel* Label16;  // "Processed :"
    QLabel* Label15;
    QLabel* Label12;  // "Elapsed time :"
    QLabel* Label6;
    QLabel* ZipsLabel;  // "Zips written :", shown after a rebuild
    QLabel* ZipsValue;
    QLabel* FixdatLabel;  // where the fixdat was written, when one was
    QLabel* NoteLabel;    // sets that need BIOS or device sets not checked, when some do
    // "Already right :", shown after a rebuild of only what changed
    QLabel* AlreadyRightLabel;
    QLabel* AlreadyRightValue;
    QLabel* ElsewhereLabel;  // "ROMs from elsewhere :", shown after a rebuild
    QLabel* ElsewhereValue;
    QLabel* SampleSetsLabel;  // "Sample sets :", shown after a run that checks samples
    QLabel* SampleSetsValue;
    // "Software items :", shown after a run that checks software lists; each list's figure in
    // the value's tooltip.
    QLabel* SoftwareItemsLabel;
    QLabel* SoftwareItemsValue;
    QFrame* Bevel1;          // above the button
    QFrame* Bevel2;          // under the heading row
    QFrame* Bevel3;          // the sum line above the "Missing :" values
    QFrame* Bevel4;          // under the "Missing :" row
    QLabel* OwnedOnlyLabel;  // the sets "Report only sets of which a ROM was found" left out
    QPushButton* Button1;
    QPushButton* NewRomsButton;     // opens New ROMs/ in the file manager, after a rebuild
    QPushButton* FixdatButton;      // opens the fixdat, when one was written
    QPushButton* UnreadableButton;  // opens Unreadable Files.txt, when it was written

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private slots:
    void Button1Click();
    void NewRomsButtonClick();
    void FixdatButtonClick();
    void UnreadableButtonClick();

  private:
    void FormKeyPress(QKeyEvent* e);
    // Opens the file or folder unless it has gone since the run.
    void OpenIfThere(const std::string& path);

    std::string reportPath_;
    std::string newRomsPath_;
    std::string fixdatPath_;
    std::string unreadablePath_;
};

}  // namespace sw
