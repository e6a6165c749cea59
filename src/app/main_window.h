#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/qt_window.h"
#include "run/controller.h"
#include "run/output_items.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace sw {

class SetsPanel;
class SoftwareListsBox;
class TRomFolderDialog;
class TSummaryForm;

// The main window: the options, the source-folder button, Start, Stop and Pause, the free
// space and the progress of a run. Every decision is the controller's; the window applies the
// control states it computes and turns clicks into calls on it.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // `appDir` and `homeDir` end in "/" (homeDir may be empty).
    TForm1(const std::string& appDir, const std::string& homeDir);
    ~TForm1() override;

    // The dialogs this window opens; created by the program after the window.
    void SetDialogs(TRomFolderDialog* romFolderDialog, TSummaryForm* summaryForm);

    Controller& Core() { return *controller_; }
    // The controls as they stand, read into the options the controller takes.
    Options ReadOptions() const;
    // Applies the controller's control states for the controls as they stand.
    void ApplyControls();
    // Centres the window on the screen that holds it.
    void CentreOnScreen();

    QGroupBox* GroupBox1;  // "Games"
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* Button1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Image1;
    QLabel* Label3;
    QGroupBox* RadioGroup1;  // "Output"
    QRadioButton* RadioGroup1Items[kOutputItemCount];
    QGroupBox* GroupBox2;  // "Compression"
    QComboBox* ComboBox1;
    QLabel* Label7;        // the hint's light copy, behind Label8: shown when the hint is engraved
    QLabel* Label8;        // the hint "0=store / 9=max"
    QGroupBox* GroupBox5;  // "Source folders"
    QPushButton* Button6;
    QGroupBox* GroupBox3;  // "Miscellaneous"
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox10;     // "Check CHDs"
    QCheckBox* LinkChdsBox;    // "Link CHDs: they stay one file with the source", rebuilds'
    QCheckBox* SamplesBox;     // "Check samples"
    QCheckBox* CheckBox8;      // "Save a fixdat of the missing ROMs"
    QCheckBox* CheckBox9;      // "Report only sets of which a ROM was found"
    QCheckBox* TorrentZipBox;  // "TorrentZip", in the Compression group
    // "Keep the compressed data of ROMs already deflated", in the Compression group
    QCheckBox* KeepDeflatedBox;
    // "Write only the sets whose zips change", in the Compression group
    QCheckBox* ChangedOnlyBox;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox4;
    QPushButton* PutButton;      // "Put into collection…", after a rebuild that ended well
    QPushButton* UndoPutButton;  // "Undo the last put into collection…"
    QCheckBox* RescanBox;        // "Read every file again": the scan cache is not read
    QGroupBox* GroupBox4;        // "Progress"
    QFrame* Panel1;
    QLabel* Label5;  // status line
    QLabel* Label6;  // counter
    QLabel* Label4;  // "/" + total
    QProgressBar* ProgressBar1;
    QFrame* Panel2;
    QLabel* Panel2Text;    // the free-space text inside Panel2
    QPushButton* Button3;  // "Stop"
    QPushButton* Button4;  // "Pause" / "Resume"
    QPushButton* Button5;  // "Start"
    QTimer* Timer1;
    SetsPanel* SetsBox;  // "Sets": the table of the last run's sets, right of the options
    SoftwareListsBox* SoftwareBox;  // "Software lists", below "Miscellaneous"

    // The selected item of RadioGroup1 (0 "NONE (scan only)" … 3 "Split", 4 "Split with BIOS
    // and devices").
    int RadioGroup1ItemIndex() const;

  public slots:
    void Timer1Timer();
    void RadioGroup1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void ComboBox1Change(int index);
    void Button6Click();
    void Button1Click();
    void Button5Click();
    void Button3Click();
    void PutButtonClick();      // "Put into collection…"
    void UndoPutButtonClick();  // "Undo the last put into collection…"
    void Button4Click();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    friend class QtWindow;

    void BuildControls();
    // The options, the progress and the buttons: the column left of the table of sets.
    QWidget* BuildOptionsScroll();
    QWidget* BuildOptionsColumn();
    QGridLayout* BuildTopRows();
    void BuildGamesBox();
    void BuildOutputBox();
    void BuildCompressionBox();
    void BuildSourceFoldersBox();
    void BuildMiscellaneousBox();
    void BuildProgressBox();
    QHBoxLayout* BuildBottomRow();
    QWidget* BuildLogoColumn();
    QWidget* BuildHint();
    void FixSize();
    void FormCreate(const std::string& appDir, const std::string& homeDir);
    void FormCloseQuery(QCloseEvent* e);
    void ShowHint(bool engraved);
    void PaintComboBox(bool enabled);
    // Each disabled control's tooltip says why it is grey; an enabled one shows its own.
    void ExplainDisabled(const ControlReasons& reasons);
    void ReportRomPathsReadError();
    // Without a game database nothing can start: the status line says what to do first.
    void ShowWhatToDoFirst();

    QtWindow window_;
    std::unique_ptr<Controller> controller_;
    Options options_;
    TRomFolderDialog* romFolderDialog_ = nullptr;
    TSummaryForm* summaryForm_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace sw
