// The main window: its controls as the program creates them, the start-up states with and
// without a resource file and MAME, the rules of "Start", and the output choice switching the
// scan options and the compression hint.

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/mnemonics.h"
#include "app/rom_folder_dialog.h"
#include "app/sets_panel.h"
#include "app_test_support.h"
#include "setwright_version.h"

using namespace sw;
using namespace sw::apptest;

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void ControlsHaveTheirCaptionsNamesAndOrder();
    void CompressionListHoldsTenLevels();
    void StartUpStates_data();
    void StartUpStates();
    void TimerFollowsTheResourceFileAndMame();
    void CreateResourceFileRunsMameIntoTheResourceFile();
    void CreateResourceFileSaysWhenMameFellBackToListXml();
    void StartWaitsWhileMameWritesTheResourceFile();
    void StartNeedsAGameGroup();
    void StartNeedsASourceFolder();
    void OutputChoiceSwitchesScanOptionsAndHint();
    void ComboBoxChoiceIsTheRunsLevel();
    void OptionsKeepTheirSizeAndFitTheirTexts();
};

void MainWindowTest::ControlsHaveTheirCaptionsNamesAndOrder() {
    WindowFixture w;
    w.forms = w.home.MakeForms();  // looked at before it is shown
    TForm1& f = w.Form1();
    QCOMPARE(f.windowTitle(), QStringLiteral("Setwright " SETWRIGHT_VERSION));
    QCOMPARE(f.findChild<QGroupBox*>("GroupBox1")->title(), QStringLiteral("Games"));
    QCOMPARE(PlainCaption(f.findChild<QCheckBox*>("CheckBox1")->text()), QStringLiteral("Classic"));
    QCOMPARE(PlainCaption(f.findChild<QCheckBox*>("CheckBox2")->text()), QStringLiteral("NeoGeo"));
    QCOMPARE(PlainCaption(f.findChild<QPushButton*>("Button1")->text()),
             QStringLiteral("create resource file"));
    QCOMPARE(f.findChild<QLabel*>("Label3")->text(), QStringLiteral(SETWRIGHT_VERSION));
    QCOMPARE(f.Label1->text() + f.Label2->text(), QStringLiteral("Setwright"));
    QVERIFY(!f.Image1->pixmap().isNull());
    QCOMPARE(f.findChild<QGroupBox*>("RadioGroup1")->title(), QStringLiteral("Output"));
    const QStringList items = {"NONE (scan only)", "Merged Split", "Merged", "Split",
                               "Split with BIOS and devices"};
    for (int i = 0; i < kOutputItemCount; ++i) {
        QCOMPARE(PlainCaption(f.RadioGroup1Items[i]->text()), items[i]);
    }
    QVERIFY(f.RadioGroup1Items[kScanOnlyItem]->isChecked());
    QCOMPARE(f.findChild<QGroupBox*>("GroupBox2")->title(), QStringLiteral("Compression"));
    QCOMPARE(f.Label8->text(), QStringLiteral("0=store / 9=max"));
    QCOMPARE(f.Label7->text(), f.Label8->text());
    QCOMPARE(PlainCaption(f.KeepDeflatedBox->text()),
             QStringLiteral("Keep the compressed data of ROMs already deflated"));
    QVERIFY(f.KeepDeflatedBox->isChecked());
    QCOMPARE(PlainCaption(f.ChangedOnlyBox->text()),
             QStringLiteral("Write only the sets whose zips change"));
    QVERIFY(!f.ChangedOnlyBox->isChecked());
    QCOMPARE(f.findChild<QGroupBox*>("GroupBox5")->title(), QStringLiteral("Source folders"));
    QCOMPARE(PlainCaption(f.findChild<QPushButton*>("Button6")->text()),
             QStringLiteral("add / remove"));
    QCOMPARE(f.findChild<QGroupBox*>("GroupBox3")->title(), QStringLiteral("Miscellaneous"));
    QCOMPARE(f.findChild<QGroupBox*>("GroupBox4")->title(), QStringLiteral("Progress"));
    QCOMPARE(PlainCaption(f.findChild<QPushButton*>("Button3")->text()), QStringLiteral("Stop"));
    QCOMPARE(PlainCaption(f.findChild<QPushButton*>("Button4")->text()), QStringLiteral("Pause"));
    QCOMPARE(PlainCaption(f.findChild<QPushButton*>("Button5")->text()), QStringLiteral("Start"));
    QVERIFY(f.findChild<QProgressBar*>("ProgressBar1") != nullptr);
    QCOMPARE(f.ProgressBar1->value(), 0);

    // The "Miscellaneous" boxes from the top, with their captions.
    const std::vector<std::pair<const char*, QString>> misc = {
        {"CheckBox3", "Bad dumps must exist (required for earlier MAME builds)"},
        {"CheckBox6", "Save the list of missing ROMs to 'Missing Games.txt'"},
        {"CheckBox5", "Scan searches for missing split sets (not merged)"},
        {"CheckBox4", "Quick scan (check zip headers only)"},
        {"CheckBox7", "Check BIOS and device sets"},
        {"CheckBox10", "Check CHDs"},
        {"LinkChdsBox", "Link CHDs: they stay one file with the source"},
        {"SamplesBox", "Check samples"},
        {"CheckBox8", "Save a fixdat of the missing ROMs to 'Missing Games.dat'"},
        {"CheckBox9", "Report only sets of which a ROM was found"},
    };
    QVERIFY(w.Show());
    int lastTop = -1;
    for (const auto& [name, caption] : misc) {
        auto* box = f.findChild<QCheckBox*>(name);
        QVERIFY2(box != nullptr, name);
        QCOMPARE(PlainCaption(box->text()), caption);
        QVERIFY2(box->y() > lastTop, name);
        lastTop = box->y();
    }
    QVERIFY(f.CheckBox1->isChecked());
    QVERIFY(!f.CheckBox2->isChecked());
    QVERIFY(f.CheckBox4->isChecked());
    QVERIFY(!f.CheckBox3->isChecked() && !f.CheckBox5->isChecked() && !f.CheckBox6->isChecked());
    QVERIFY(!f.CheckBox7->isChecked() && !f.CheckBox8->isChecked() && !f.CheckBox9->isChecked());
    QVERIFY(f.CheckBox10->isChecked());
    // Linking is the default, and its hint (shown while it applies) says what a link means.
    QVERIFY(f.LinkChdsBox->isChecked());
    QCOMPARE(f.LinkChdsBox->property("ownToolTip").toString(),
             QStringLiteral("A rebuild puts each CHD into New ROMs/ by a hard link to the source "
                            "where it can: the two names are then one file, so a tool that writes "
                            "into one changes the other. Untick to copy each CHD instead (a "
                            "reflink where the file system offers one)."));
    // The free space is shown from the start.
    QVERIFY(f.Panel2Text->text().endsWith(" MB free"));
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.Timer1->interval(), 1000);
}

void MainWindowTest::CompressionListHoldsTenLevels() {
    TempHome home;
    auto forms = home.MakeForms();
    QComboBox* combo = forms->Form1->ComboBox1;
    QCOMPARE(combo->count(), 10);
    const QString pad(15, ' ');
    QCOMPARE(combo->itemText(0), "0" + pad + "(store)");
    QCOMPARE(combo->itemText(5), "5" + pad + "(default)");
    QCOMPARE(combo->itemText(9), "9" + pad + "(max)");
    for (int i : {1, 2, 3, 4, 6, 7, 8}) {
        QCOMPARE(combo->itemText(i), QString::number(i));
    }
    QCOMPARE(combo->currentIndex(), 5);
    QCOMPARE(forms->Form1->ReadOptions().compressionLevel, 5);
    QVERIFY(!forms->Form1->ReadOptions().biosSets);
    forms->Form1->CheckBox7->setChecked(true);
    QVERIFY(forms->Form1->ReadOptions().biosSets);
    forms->Form1->CheckBox7->setChecked(false);
    QVERIFY(forms->Form1->ReadOptions().checkChds);
    forms->Form1->CheckBox10->setChecked(false);
    QVERIFY(!forms->Form1->ReadOptions().checkChds);
    QVERIFY(forms->Form1->ReadOptions().linkChds);
    forms->Form1->LinkChdsBox->setChecked(false);
    QVERIFY(!forms->Form1->ReadOptions().linkChds);
    // Samples are checked only when asked for.
    QVERIFY(!forms->Form1->SamplesBox->isChecked());
    QVERIFY(!forms->Form1->ReadOptions().checkSamples);
    forms->Form1->SamplesBox->setChecked(true);
    QVERIFY(forms->Form1->ReadOptions().checkSamples);
    forms->Form1->CheckBox8->setChecked(true);
    forms->Form1->CheckBox9->setChecked(true);
    QVERIFY(forms->Form1->ReadOptions().saveFixdat && forms->Form1->ReadOptions().ownedOnly);
}

// All four combinations, because Button1 depends on MAME alone while the options and "Start"
// depend on the resource file alone.
void MainWindowTest::StartUpStates_data() {
    QTest::addColumn<bool>("resourceFile");
    QTest::addColumn<bool>("mame");
    QTest::newRow("neither") << false << false;
    QTest::newRow("MAME only") << false << true;
    QTest::newRow("resource file only") << true << false;
    QTest::newRow("both") << true << true;
}

void MainWindowTest::StartUpStates() {
    QFETCH(bool, resourceFile);
    QFETCH(bool, mame);
    TempHome home;
    if (resourceFile) {
        home.WriteResourceFile();
    }
    if (mame) {
        home.MakeMame();
    }
    auto forms = home.MakeForms();
    TForm1& f = *forms->Form1;

    QCOMPARE(f.Button1->isEnabled(), mame);
    // Without a resource file every option is off; with one, the scan-only options apply.
    QCOMPARE(f.CheckBox1->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox2->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox3->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox6->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox7->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox10->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox8->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox9->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox4->isEnabled(), resourceFile);
    QCOMPARE(f.CheckBox5->isEnabled(), resourceFile);
    QCOMPARE(f.RadioGroup1->isEnabled(), resourceFile);
    QCOMPARE(f.Button6->isEnabled(), resourceFile);
    // The default source folder (roms/ beside the program) is always there.
    QCOMPARE(f.Button5->isEnabled(), resourceFile);
    QVERIFY(!f.ComboBox1->isEnabled());
    QVERIFY(!f.Label7->isHidden());  // the hint engraved
    QVERIFY(!f.Button3->isEnabled());
    QVERIFY(!f.Button4->isEnabled());
    QCOMPARE(PlainCaption(f.Button4->text()), QStringLiteral("Pause"));
    // Without a database the status line says what to do first.
    const QString firstStep =
        !resourceFile
            ? mame ? QStringLiteral("No database yet: press \"create resource file\"")
                   : QStringLiteral("Put MAME's listing in Setwright.res or MAME in this folder")
            : QString();
    QCOMPARE(f.Label5->text(), firstStep);
}

void MainWindowTest::TimerFollowsTheResourceFileAndMame() {
    TempHome home;
    auto forms = home.MakeForms();
    TForm1& f = *forms->Form1;
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.Label5->text().isEmpty());  // what to do first
    home.WriteResourceFile();
    home.MakeMame();
    // Within a second of the files' appearance.
    QVERIFY(WaitFor([&] { return f.Button5->isEnabled() && f.Button1->isEnabled(); }));
    QCOMPARE(f.Label5->text(), QString());
    QVERIFY(f.CheckBox1->isEnabled());
    QVERIFY(f.Button6->isEnabled());
}

void MainWindowTest::CreateResourceFileRunsMameIntoTheResourceFile() {
    WindowFixture w;
    w.home.WriteResourceFile("old contents\n");
    w.home.MakeMame(support::SmallCollection::kResourceText);
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    QVERIFY(f.Button1->isEnabled());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    // MAME runs beside the program; the timer sees its listing arrive.
    const std::string path = w.home.Path("Setwright.res");
    QVERIFY(WaitFor([&] {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) &&
               file.readAll() == QByteArray::fromStdString(support::SmallCollection::kResourceText);
    }));
    QVERIFY(WaitFor([&] { return f.Button5->isEnabled(); }));
}

// Today's MAME refuses -listinfo: the listing is -listxml's, and the status line says so.
void MainWindowTest::CreateResourceFileSaysWhenMameFellBackToListXml() {
    WindowFixture w;
    w.home.WriteResourceFile("old contents\n");
    const std::string listing =
        "<?xml version=\"1.0\"?>\n<mame build=\"0.251\">\n<machine name=\"pacman\">\n"
        "<description>Pac-Man</description>\n"
        "<rom name=\"pacman.6e\" size=\"4096\" crc=\"c1e6ab10\"/>\n</machine>\n</mame>\n";
    support::WriteFile(w.home.Path("listing.txt"), listing);
    support::WriteFile(w.home.Path("mame"),
                       "#!/bin/sh\n[ \"$1\" = -listxml ] && exec cat listing.txt\n"
                       "echo 'Error: unknown option: -listinfo' >&2\nexit 6\n");
    chmod(w.home.Path("mame").c_str(), 0755);
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(WaitFor([&] { return f.Button5->isEnabled() && f.Button1->isEnabled(); }));
    QCOMPARE(f.Label5->text(), "resource file made by MAME \"" +
                                   QString::fromStdString(w.home.Path("mame")) +
                                   "\" -listxml (it refused -listinfo)");
    QCOMPARE(QString::fromStdString(support::ReadFile(w.home.Path("Setwright.res"))),
             QString::fromStdString(listing));
}

void MainWindowTest::StartWaitsWhileMameWritesTheResourceFile() {
    WindowFixture w;
    w.home.WriteResourceFile();
    support::WriteFile(w.home.Path("listing.txt"), support::SmallCollection::kResourceText);
    // A MAME that writes half of its listing, then waits for the file "go".
    support::WriteFile(w.home.Path("mame"),
                       "#!/bin/sh\nhead -c 40 listing.txt\n"
                       "while [ ! -e go ]; do sleep 0.02; done\ntail -c +41 listing.txt\n");
    chmod(w.home.Path("mame").c_str(), 0755);
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    QVERIFY(f.Button5->isEnabled());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.Button1->isEnabled());
    const QString mame = QString::fromStdString(w.home.Path("mame"));
    QCOMPARE(f.Label5->text(), "creating resource file with " + mame);
    Pump(1500);  // the one-second timer runs meanwhile and keeps them so
    QVERIFY(!f.Button5->isEnabled());
    QCOMPARE(f.Label5->text(), "creating resource file with " + mame);

    support::WriteFile(w.home.Path("go"), "");
    QVERIFY(WaitFor([&] { return f.Button5->isEnabled(); }));
    QVERIFY(f.Button1->isEnabled());
    // The status line keeps which MAME made the listing, and how.
    QCOMPARE(f.Label5->text(), "resource file made by MAME \"" + mame + "\" -listinfo");
    QCOMPARE(QString::fromStdString(support::ReadFile(w.home.Path("Setwright.res"))),
             QString::fromStdString(support::SmallCollection::kResourceText));
}

void MainWindowTest::StartNeedsAGameGroup() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    QVERIFY(f.Button5->isEnabled());
    // "Start" has the focus when the window comes up.
    QVERIFY(WaitFor([&] { return f.Button5->hasFocus(); }));
    ClickCheckBox(f.CheckBox1);
    QVERIFY(!f.CheckBox1->isChecked());
    QVERIFY(!f.Button5->isEnabled());
    ClickCheckBox(f.CheckBox2);
    QVERIFY(f.CheckBox2->isChecked());
    QVERIFY(f.Button5->isEnabled());
    ClickCheckBox(f.CheckBox2);
    QVERIFY(!f.Button5->isEnabled());
    ClickCheckBox(f.CheckBox1);
    QVERIFY(f.Button5->isEnabled());
}

// A source folder and a game group are both needed. The test takes away the folder, then the
// group, and gives them back in that order, so that neither alone turns "Start" on.
void MainWindowTest::StartNeedsASourceFolder() {
    WindowFixture w;
    w.home.WriteResourceFile();
    const std::string extra = w.home.MakeFolder("more roms");
    QVERIFY(w.Show());
    TForm1& f = w.Form1();

    // Emptying the list: "Start" off.
    WhenModal([&](QWidget*) {
        // This runs while the click on Button6 further down is still waiting inside the modal
        // dialog, which is why the handler is armed before that click.
        auto* d = w.forms->RomFolderDialog;
        // Each round selects the first row and removes it; selecting anew is needed because
        // removal shifts the rows. The loop relies on every click making the list shorter.
        while (d->ListBox1->count() > 0) {
            d->ListBox1->setCurrentRow(0);
            QTest::mouseClick(d->Button2, Qt::LeftButton);
        }
        // The dialog has to be closed from in here, or the click that opened it would never
        // return.
        QTest::mouseClick(d->Button3, Qt::LeftButton);
    });
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    // Asks the program's own list, not the list box, so the dialog's edits are known to have been
    // taken over.
    QVERIFY(f.Core().RomPaths.empty());
    QVERIFY(!f.Button5->isEnabled());

    // Adding one back with no game group checked leaves it off.
    ClickCheckBox(f.CheckBox1);
    WhenModal([&](QWidget*) {
        auto* d = w.forms->RomFolderDialog;
        QTest::keyClicks(d->Edit1, QString::fromStdString(extra));
        // Return adds the typed path and leaves the dialog open, so Button3 is still needed to
        // close it.
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        QTest::mouseClick(d->Button3, Qt::LeftButton);
    });
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    // The typed folder must be the only entry and must be stored exactly as typed.
    QCOMPARE(f.Core().RomPaths, StringList{extra});
    QVERIFY(!f.Button5->isEnabled());
    ClickCheckBox(f.CheckBox1);
    QVERIFY(f.Button5->isEnabled());
}

void MainWindowTest::OutputChoiceSwitchesScanOptionsAndHint() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    const QPalette& p = f.palette();

    // Scan only: the scan options on, the combo box off and grey, the hint engraved.
    QVERIFY(f.CheckBox4->isEnabled() && f.CheckBox5->isEnabled());
    QVERIFY(!f.ComboBox1->isEnabled() && !f.KeepDeflatedBox->isEnabled());
    QVERIFY(!f.LinkChdsBox->isEnabled() && !f.ChangedOnlyBox->isEnabled());
    QCOMPARE(f.ComboBox1->palette().color(QPalette::Button), p.color(QPalette::Button));
    QVERIFY(f.Label7->isVisible());
    QCOMPARE(f.Label8->palette().color(QPalette::WindowText), p.color(QPalette::Dark));
    QCOMPARE(f.Label7->palette().color(QPalette::WindowText), p.color(QPalette::Light));
    QCOMPARE(f.Label7->geometry().topLeft(), f.Label8->geometry().topLeft() + QPoint(1, 1));

    for (int item : {kMergedSplitItem, kMergedItem, kSplitItem, kFullSplitItem}) {
        ClickRadioButton(f.RadioGroup1Items[item]);
        QCOMPARE(f.RadioGroup1ItemIndex(), item);
        QVERIFY(!f.CheckBox4->isEnabled() && !f.CheckBox5->isEnabled());
        QVERIFY(f.CheckBox3->isEnabled() && f.CheckBox6->isEnabled() && f.CheckBox7->isEnabled());
        QVERIFY(f.ComboBox1->isEnabled() && f.KeepDeflatedBox->isEnabled());
        QVERIFY(f.LinkChdsBox->isEnabled() && f.ChangedOnlyBox->isEnabled());
        QCOMPARE(f.ComboBox1->palette().color(QPalette::Button), p.color(QPalette::Base));
        QVERIFY(!f.Label7->isVisible());
        QCOMPARE(f.Label8->palette().color(QPalette::WindowText), p.color(QPalette::WindowText));
        QCOMPARE(f.ReadOptions().outputItem, item);
    }
    ClickRadioButton(f.RadioGroup1Items[kScanOnlyItem]);
    QVERIFY(f.CheckBox4->isEnabled() && f.CheckBox5->isEnabled());
    QVERIFY(!f.ComboBox1->isEnabled() && !f.LinkChdsBox->isEnabled());
    QVERIFY(f.Label7->isVisible());
}

void MainWindowTest::ComboBoxChoiceIsTheRunsLevel() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    ClickRadioButton(f.RadioGroup1Items[kMergedItem]);
    f.ComboBox1->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(f.ComboBox1, Qt::Key_Down);
    }
    QCOMPARE(f.ComboBox1->currentIndex(), 9);
    QCOMPARE(f.ReadOptions().compressionLevel, 9);
    QVERIFY(f.ReadOptions().keepDeflated);
    f.KeepDeflatedBox->setChecked(false);
    QVERIFY(!f.ReadOptions().keepDeflated);
    QVERIFY(!f.ReadOptions().changedOnly);
    f.ChangedOnlyBox->setChecked(true);
    QVERIFY(f.ReadOptions().changedOnly);
}

void MainWindowTest::OptionsKeepTheirSizeAndFitTheirTexts() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    // A larger window gives its room to the table of sets; the options stay as they are.
    const QRect options = f.GroupBox3->geometry();
    const int tableWidth = f.SetsBox->width();
    f.resize(f.width() + 200, f.height() + 100);
    QVERIFY(WaitFor([&] { return f.SetsBox->width() == tableWidth + 200; }, 5000));
    QCOMPARE(f.GroupBox3->geometry(), options);
    QVERIFY(f.SetsBox->geometry().left() > f.GroupBox3->geometry().right());
    QVERIFY(f.windowFlags() & Qt::WindowCloseButtonHint);
    // Nothing clipped: every caption gets at least the room it asks for.
    for (QWidget* widget : std::initializer_list<QWidget*>{f.CheckBox1,
                                                           f.CheckBox2,
                                                           f.Button1,
                                                           f.CheckBox3,
                                                           f.CheckBox4,
                                                           f.CheckBox5,
                                                           f.CheckBox6,
                                                           f.CheckBox7,
                                                           f.CheckBox10,
                                                           f.LinkChdsBox,
                                                           f.ChangedOnlyBox,
                                                           f.CheckBox8,
                                                           f.CheckBox9,
                                                           f.Button6,
                                                           f.Button3,
                                                           f.Button4,
                                                           f.Button5,
                                                           f.RadioGroup1Items[kScanOnlyItem],
                                                           f.RadioGroup1Items[kMergedSplitItem],
                                                           f.Label8,
                                                           f.Label3}) {
        QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(widget->objectName()));
        QVERIFY2(widget->height() >= widget->sizeHint().height(), qPrintable(widget->objectName()));
    }
    // The group boxes line up: left edges of the left column, right edges of the right one.
    QCOMPARE(f.GroupBox1->geometry().left(), f.GroupBox2->geometry().left());
    QCOMPARE(f.RadioGroup1->geometry().left(), f.GroupBox5->geometry().left());
    QCOMPARE(f.RadioGroup1->geometry().right(), f.GroupBox3->geometry().right());
    QCOMPARE(f.GroupBox3->geometry().left(), f.GroupBox1->geometry().left());
    QCOMPARE(f.GroupBox4->geometry().right(), f.GroupBox3->geometry().right());
    // The longest status texts of the program's own fit the status line.
    for (const char* text : {"Put MAME's listing in Setwright.res or MAME in this folder",
                             "No database yet: press \"create resource file\"",
                             "stopped: no report written, 9999 zips in New ROMs/",
                             "done: 9999 sets missing, listed in Missing Games.txt"}) {
        QVERIFY2(
            f.Label5->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) <= f.Label5->width(),
            text);
    }
    // "Resume" fits the pause button as well.
    f.Button4->setText("Res&ume");
    QVERIFY(f.Button4->width() >= f.Button4->sizeHint().width());
}

// Supplies main with a QApplication and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
#include "run/output_items.h"
