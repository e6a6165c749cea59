// Runs started by clicking "Start" on a small generated collection: the summary dialog's values
// and the report on disk, Stop, Pause and the close box clicked while the run works, and the
// "New ROMs" warning answered Cancel. Also the summary dialog on its own.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/mnemonics.h"
#include "app/qt_window.h"
#include "app/summary_form.h"
#include "app_test_support.h"

using namespace sw;
using namespace sw::apptest;

namespace {

// The summary dialog's labels as they were when it was shown.
struct SeenSummary {
    // Stays false when no summary came up, so the Stop and close tests check it to prove that a
    // run ended without one.
    bool shown = false;
    QString classicTotal, classicFound, classicMissing;
    QString neoGeoTotal, neoGeoFound, neoGeoMissing;
    QString processed, elapsed;
    bool reportButton = false;
    // True when Start was already enabled and Stop disabled while the summary was still open, not
    // merely after it closed.
    bool mainWindowGivenBack = false;
};

// Reads the summary dialog when it appears, then closes it with Escape.
void ReadAndCloseSummary(Forms& forms, std::shared_ptr<SeenSummary> seen) {
    // Has to be armed before the click that starts or resumes the run: that click returns only
    // once the summary has closed, so nothing after it could answer the dialog. The callback holds
    // its own share of `seen`, while `forms` is taken by reference and must outlive it.
    WhenModal(
        [&forms, seen](QWidget* modal) {
            TSummaryForm* s = forms.SummaryForm;
            // Another modal, such as a message box, is left unanswered here and `shown` stays
            // false, so the test fails at its own check of `shown`.
            if (modal != s) {
                qWarning("the modal widget is not the summary dialog");
                return;
            }
            seen->shown = true;
            seen->classicTotal = s->Label2->text();
            seen->classicFound = s->Label3->text();
            seen->classicMissing = s->Label4->text();
            seen->neoGeoTotal = s->Label13->text();
            seen->neoGeoFound = s->Label5->text();
            seen->neoGeoMissing = s->Label11->text();
            seen->processed = s->Label15->text();
            seen->elapsed = s->Label6->text();
            seen->reportButton = s->Button1->isEnabled();
            seen->mainWindowGivenBack =
                forms.Form1->Button5->isEnabled() && !forms.Form1->Button3->isEnabled();
            // Comes last because the labels and the main window's buttons must be read while the
            // dialog is still up.
            QTest::keyClick(s, Qt::Key_Escape);
        },
        10000, forms.Form1.get());
}

// Clicks `button` from inside the run when the progress reaches `step`, as a user would: the
// click is queued and handled while the run lets the window handle input.
void ClickAtStep(TForm1& f, QPushButton* button, int step) {
    // The button is the connection's context object, which is what lets the pause test remove this
    // connection by naming Button4 as the receiver.
    QObject::connect(
        f.ProgressBar1, &QProgressBar::valueChanged, button, [button, step](int value) {
            if (value == step) {
                // A zero timer puts the click in the event queue, so it is not delivered inside
                // the valueChanged signal but when the run next handles events.
                QTimer::singleShot(0, button,
                                   [button] { QTest::mouseClick(button, Qt::LeftButton); });
            }
        });
}

// A failing check in here marks the test as failed but returns only from this helper, so the
// caller carries on with its next line.
void ExpectIdleControls(TForm1& f) {
    QVERIFY(f.Button5->isEnabled());
    QVERIFY(!f.Button3->isEnabled());
    QVERIFY(!f.Button4->isEnabled());
    // A paused run shows "Resume" on this button, so this also proves that the caption was put
    // back.
    QCOMPARE(PlainCaption(f.Button4->text()), QStringLiteral("Pause"));
    QVERIFY(f.CheckBox1->isEnabled());
    QVERIFY(f.RadioGroup1->isEnabled());
    QVERIFY(f.Button6->isEnabled());
    // The timer is stopped during a run, so finding it active shows that the end of the run
    // started it again.
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.Label4->text(), QString());
    QCOMPARE(f.Label6->text(), QString());
    QCOMPARE(f.ProgressBar1->value(), 0);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name. The class has no fields: each test builds its own window or
// dialog, so no test relies on what another left behind.
class RunTest : public QObject {
    Q_OBJECT

  private slots:
    void WholeRunEndsWithTheSummaryAndTheReport();
    void ControlsAreHeldDuringARun();
    void StopClickedDuringARun();
    void PauseClickedDuringARunThenResume();
    void ClosingTheWindowDuringARunEndsItWithoutAReport();
    void NewRomsWarningAnsweredCancel();
    void SummaryClosesWithEscapeFromAnyFocus_data();
    void SummaryClosesWithEscapeFromAnyFocus();
    void SummaryOpensTheReportOnlyWhenItExists();
    void UnreadableFilesBeyondTheBoxAreListedInAFile();
    void AStartRefusedByTheDatabaseGetsOneBoxKeptInTheStatusLine_data();
    void AStartRefusedByTheDatabaseGetsOneBoxKeptInTheStatusLine();
};

// Covers both groups, so the figures must add up: Classic 4 found + 2 missing = 6, NeoGeo 1 + 1 =
// 2, and 6 + 2 = 8 processed.
void RunTest::WholeRunEndsWithTheSummaryAndTheReport() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    ClickCheckBox(f.CheckBox2);  // both groups
    ClickCheckBox(f.CheckBox6);  // with the missing ROMs
    auto seen = std::make_shared<SeenSummary>();
    ReadAndCloseSummary(*w.forms, seen);
    QTest::mouseClick(f.Button5, Qt::LeftButton);

    QVERIFY(seen->shown);
    QCOMPARE(seen->classicTotal, QStringLiteral("6"));
    QCOMPARE(seen->classicFound, QStringLiteral("4"));
    QCOMPARE(seen->classicMissing, QStringLiteral("2"));
    QCOMPARE(seen->neoGeoTotal, QStringLiteral("2"));
    QCOMPARE(seen->neoGeoFound, QStringLiteral("1"));
    QCOMPARE(seen->neoGeoMissing, QStringLiteral("1"));
    QCOMPARE(seen->processed, QStringLiteral("8"));
    // The time taken varies from run to run, so only its form is checked: "0:00:01" passes, "0:1"
    // does not.
    QVERIFY2(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d$").match(seen->elapsed).hasMatch(),
             qPrintable(seen->elapsed));
    QVERIFY(seen->reportButton);
    QVERIFY(seen->mainWindowGivenBack);

    QFile report(QString::fromStdString(w.home.Path("Missing Games.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    for (const char* missing : {"bigbout", "rocketxj", "fightx", "bb_2.bin"}) {
        QVERIFY2(text.contains(missing), missing);
    }
    // A set that is not missing must stay out; without this check a report listing every set would
    // pass too.
    QVERIFY(!text.contains("spacecl"));
    ExpectIdleControls(f);
    // The 3 is the sum over both groups: 2 Classic sets and 1 NeoGeo set.
    QCOMPARE(f.Label5->text(), QStringLiteral("done: 3 sets missing, listed in Missing Games.txt"));
}

void RunTest::ControlsAreHeldDuringARun() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    QStringList counters;
    QString total;
    // These start true and are only ever and-ed with new readings, so a single wrong step leaves
    // the flag false for good.
    bool optionsHeld = true, stopPauseOn = true, timerStopped = true;
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, &f, [&](int) {
        // Read once the step has been shown.
        QTimer::singleShot(0, &f, [&] {
            // The bar also changes when it goes back to 0, and a queued read can come after the
            // run has ended. The controls are rightly released by then, so such a reading must not
            // count.
            if (f.Core().State() != RunState::Running) {
                return;
            }
            counters << f.Label6->text();
            total = f.Label4->text();
            optionsHeld = optionsHeld && !f.CheckBox1->isEnabled() && !f.RadioGroup1->isEnabled() &&
                          !f.Button5->isEnabled() && !f.Button6->isEnabled() &&
                          !f.CheckBox4->isEnabled() && !f.ComboBox1->isEnabled();
            stopPauseOn = stopPauseOn && f.Button3->isEnabled() && f.Button4->isEnabled();
            timerStopped = timerStopped && !f.Timer1->isActive();
        });
    });
    auto seen = std::make_shared<SeenSummary>();
    ReadAndCloseSummary(*w.forms, seen);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QVERIFY(seen->shown);
    // Also guards the lines below: had no step been read, `total` would be empty and the test
    // would stop here, before first() is called on an empty list and before the untouched flags
    // could pass.
    QCOMPARE(total, QStringLiteral("/6"));
    QCOMPARE(counters.first(), QStringLiteral("1"));
    QVERIFY(counters.contains(QStringLiteral("6")));
    QVERIFY(optionsHeld);
    QVERIFY(stopPauseOn);
    QVERIFY(timerStopped);
    // The counter's right edge meets the total's left edge.
    f.Label4->setText("/6");
    // Both labels are empty once the run is over, so they are filled by hand, then given a moment
    // for the layout to settle before they are measured.
    f.Label6->setText("6");
    QTest::qWait(20);
    // QRect::right() is left + width - 1, hence the + 1: a counter at x = 100 that is 10 wide has
    // right() 109, and the total must start at 110.
    QCOMPARE(f.Label6->geometry().right() + 1, f.Label4->geometry().left());
    QCOMPARE(f.Label4->geometry().right(), f.Panel1->contentsRect().right() - 4);
}

// Stop is clicked at step 1 of 6. The summary reader is armed only to notice a summary that should
// not come.
void RunTest::StopClickedDuringARun() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    ClickAtStep(f, f.Button3, 1);
    auto seen = std::make_shared<SeenSummary>();
    ReadAndCloseSummary(*w.forms, seen);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    // Gives a late summary the chance to appear before its absence is checked.
    Pump(100);
    QVERIFY(!seen->shown);
    QVERIFY(!QFile::exists(QString::fromStdString(w.home.Path("Missing Games.txt"))));
    QCOMPARE(f.Core().State(), RunState::Idle);
    // The status line tells that no report was written.
    QCOMPARE(f.Label5->text(), QStringLiteral("stopped: no report written"));
    ExpectIdleControls(f);
    // A modal other than the summary would leave `shown` false, so any still open is closed here
    // and cannot linger into the next test.
    if (QApplication::activeModalWidget() != nullptr) {
        QApplication::activeModalWidget()->close();
    }
}

void RunTest::PauseClickedDuringARunThenResume() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    ClickAtStep(f, f.Button4, 1);
    QTest::mouseClick(f.Button5, Qt::LeftButton);

    // Paused between blocks: Start returned, the run waits for Resume.
    QCOMPARE(f.Core().State(), RunState::Paused);
    QCOMPARE(f.Label5->text(), QStringLiteral("paused"));
    QCOMPARE(PlainCaption(f.Button4->text()), QStringLiteral("Resume"));
    QVERIFY(f.Button4->isEnabled());
    QVERIFY(f.Button3->isEnabled());
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.CheckBox1->isEnabled());
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.Label4->text(), QStringLiteral("/6"));
    // The click is queued at step 1 but handled only when the run next takes input, so the exact
    // step is not fixed. It must be below 6, or there would be nothing left to resume.
    const int pausedAt = f.Label6->text().toInt();
    QVERIFY(pausedAt >= 1 && pausedAt < 6);

    // Without this, the bar reaching 1 again would queue another click on the same button and
    // pause the resumed run.
    QObject::disconnect(f.ProgressBar1, &QProgressBar::valueChanged, f.Button4, nullptr);
    auto seen = std::make_shared<SeenSummary>();
    ReadAndCloseSummary(*w.forms, seen);
    // The same button now resumes, and this click, unlike the Start click above, returns only
    // after the run has finished and the summary has closed.
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QVERIFY(seen->shown);
    QCOMPARE(seen->classicTotal, QStringLiteral("6"));
    QCOMPARE(seen->classicMissing, QStringLiteral("2"));
    // NeoGeo was not part of the run.
    QCOMPARE(seen->neoGeoTotal, QStringLiteral("n/a"));
    QCOMPARE(seen->neoGeoFound, QStringLiteral("n/a"));
    QCOMPARE(seen->neoGeoMissing, QStringLiteral("n/a"));
    // All 6 sets are counted once: the pause neither dropped nor repeated any.
    QCOMPARE(seen->processed, QStringLiteral("6"));
    QVERIFY(QFile::exists(QString::fromStdString(w.home.Path("Missing Games.txt"))));
    ExpectIdleControls(f);
}

void RunTest::ClosingTheWindowDuringARunEndsItWithoutAReport() {
    WindowFixture w;
    // Closing the last window would otherwise make Qt quit the application, while this process
    // still has tests to run.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, &f, [&f](int value) {
        if (value == 1) {
            // Queued like the button clicks, so the close arrives while the run is handling
            // events, not from inside the progress signal.
            QTimer::singleShot(0, &f, [&f] { f.close(); });
        }
    });
    auto seen = std::make_shared<SeenSummary>();
    ReadAndCloseSummary(*w.forms, seen);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    Pump(100);
    QVERIFY(!f.isVisible());
    QVERIFY(!seen->shown);
    QCOMPARE(f.Core().State(), RunState::Idle);
    QVERIFY(!QFile::exists(QString::fromStdString(w.home.Path("Missing Games.txt"))));
    QApplication::setQuitOnLastWindowClosed(true);
}

void RunTest::NewRomsWarningAnsweredCancel() {
    WindowFixture w;
    w.home.WriteSmallCollection();
    w.home.MakeFolder("New ROMs");
    // This is the "1 file" of the warning's text, and its content is read back at the end to prove
    // that Cancel left the folder alone.
    support::WriteFile(w.home.Path("New ROMs/keep.zip"), "mine");
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    ClickRadioButton(f.RadioGroup1Items[kMergedItem]);
    auto seen = std::make_shared<SeenMessage>();
    AnswerMessageBox(QMessageBox::Cancel, seen);
    QTest::mouseClick(f.Button5, Qt::LeftButton);

    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Warning"));
    QCOMPARE(seen->text, "The folder \"" + QString::fromStdString(w.home.Path("New ROMs/")) +
                             "\" already exists and holds 1 file: its current contents will be "
                             "lost if you proceed!");
    QCOMPARE(seen->icon, QMessageBox::Warning);
    QCOMPARE(seen->buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(support::ReadFile(w.home.Path("New ROMs/keep.zip")), std::string("mine"));
    QVERIFY(!QFile::exists(QString::fromStdString(w.home.Path("Missing Games.txt"))));
    QCOMPARE(f.Core().State(), RunState::Idle);
    // A cancelled warning leaves the status line empty, unlike Stop, which reports that no report
    // was written.
    QCOMPARE(f.Label5->text(), QString());
    QVERIFY(f.Button5->isEnabled());
    QVERIFY(f.ComboBox1->isEnabled());
    QVERIFY(f.Timer1->isActive());
}

void RunTest::SummaryClosesWithEscapeFromAnyFocus_data() {
    QTest::addColumn<bool>("focusOnButton");
    QTest::newRow("dialog") << false;
    QTest::newRow("button") << true;
}

void RunTest::SummaryClosesWithEscapeFromAnyFocus() {
    QFETCH(bool, focusOnButton);
    TSummaryForm summary;
    SummaryFigures figures;
    // Button1 is enabled only when the report exists, and a disabled button could not take the
    // focus that the "button" row needs.
    figures.reportExists = true;
    summary.Fill(figures);
    bool closed = false;
    // Armed first because exec() below blocks until the dialog closes.
    WhenModal([&](QWidget*) {
        QWidget* target = focusOnButton ? static_cast<QWidget*>(summary.Button1) : &summary;
        if (focusOnButton) {
            summary.Button1->setFocus();
        } else {
            summary.setFocus();
        }
        QTest::keyClick(target, Qt::Key_Escape);
        closed = !summary.isVisible();
        if (!closed) {
            // Ends exec() when Escape did not work, so the test fails instead of hanging; the
            // result is then Accepted, which the comparison below rejects.
            summary.accept();
        }
    });
    QCOMPARE(summary.exec(), int(QDialog::Rejected));
    QVERIFY(closed);
}

void RunTest::SummaryOpensTheReportOnlyWhenItExists() {
    TempHome home;
    TSummaryForm summary;
    QList<QUrl> opened;
    // Replaces the opening of the report with a list, so the test sees which URL was asked for and
    // no outside program starts.
    summary.OpenUrl = [&](const QUrl& url) { opened << url; };
    SummaryFigures figures;
    figures.reportPath = home.Path("Missing Games.txt");
    figures.reportExists = false;
    summary.Fill(figures);
    QVERIFY(!summary.Button1->isEnabled());

    support::WriteFile(figures.reportPath, "report\r\n");
    figures.reportExists = true;
    summary.Fill(figures);
    QVERIFY(summary.Button1->isEnabled());
    // Shown with show(), not exec(), so that the test keeps control and can click while the dialog
    // is open.
    summary.show();
    QTest::mouseClick(summary.Button1, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(figures.reportPath))});
    QVERIFY(summary.isVisible());  // the summary stays open

    // Deleted while the summary is open: nothing happens.
    QFile::remove(QString::fromStdString(figures.reportPath));
    QTest::mouseClick(summary.Button1, Qt::LeftButton);
    // Fill() was told that the report exists, so the size staying at 1 shows that the file is
    // looked for again at each click.
    QCOMPARE(opened.size(), 1);
}

// The box names the first unreadable files; all of them go to a file beside the report, which
// the box names.
void RunTest::UnreadableFilesBeyondTheBoxAreListedInAFile() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    const QString listPath = QString::fromStdString(f.Core().UnreadableListPath());
    QtWindow window(f);
    std::vector<std::string> lines;
    // Exactly as many lines as the box can show, the largest count that needs no file.
    for (std::size_t i = 0; i < kReadWarningsShown; ++i) {
        lines.push_back("cannot read \"z" + std::to_string(i) + ".zip\": damaged");
    }
    auto seen = std::make_shared<SeenMessage>();
    AnswerMessageBox(QMessageBox::Ok, seen);
    window.ShowReadWarnings(lines);
    QVERIFY(seen->shown);
    QVERIFY(!seen->text.contains(listPath));
    QVERIFY(!QFile::exists(listPath));  // the box shows them all

    // One line over the limit, hence "and 1 more" in the box.
    lines.push_back("cannot read \"last.zip\": damaged");
    // A fresh record, so that the first box's `shown` cannot pass for the second's.
    seen = std::make_shared<SeenMessage>();
    AnswerMessageBox(QMessageBox::Ok, seen);
    window.ShowReadWarnings(lines);
    QVERIFY(seen->shown);
    QVERIFY2(seen->text.endsWith(QStringLiteral("and 1 more, all listed in \"") + listPath + "\""),
             qPrintable(seen->text));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray text = list.readAll();
    // The first and the last line are both looked for: the file holds the whole list, not just
    // what the box left out.
    QVERIFY(text.contains("z0.zip"));
    QVERIFY(text.contains("last.zip"));
}

void RunTest::AStartRefusedByTheDatabaseGetsOneBoxKeptInTheStatusLine_data() {
    QTest::addColumn<bool>("zipped");
    QTest::newRow("a zipped Setwright.res") << true;
    QTest::newRow("NeoGeo games alone, checked as Classic") << false;
}

// One box names the fault; once it is closed, the status line still says it.
void RunTest::AStartRefusedByTheDatabaseGetsOneBoxKeptInTheStatusLine() {
    QFETCH(bool, zipped);
    WindowFixture w;
    w.home.WriteSmallCollection();
    const std::string& text = support::SmallCollection::kResourceText;
    if (zipped) {
        // Takes the place of the plain resource file just written, under the same name.
        support::WriteZip(w.home.Path("Setwright.res"), {{"mame.dat", text}}, 5);
    } else {
        // Drops everything before the fightx entry, which leaves the 2 NeoGeo games that the
        // message counts. The search text must match the resource text exactly, since substr()
        // throws when find() comes back with npos.
        w.home.WriteResourceFile(text.substr(text.find("game (\n\tname fightx")));
    }
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    const QString expected =
        zipped ? "\"" + QString::fromStdString(w.home.Path("Setwright.res")) +
                     "\" is a zip archive, not a game database: unpack it first."
               : QStringLiteral(
                     "No Classic games were found in the resource file, but 2 NeoGeo "
                     "games: tick \"NeoGeo\" to check the NeoGeo group (--neogeo).");
    auto first = std::make_shared<SeenMessage>();
    auto second = std::make_shared<SeenMessage>();
    // The second answer is there only to catch a box that should not come; `second` must stay
    // unshown.
    AnswerMessageBoxes({{QMessageBox::Ok, first}, {QMessageBox::Ok, second}}, 2000);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QVERIFY(first->shown);
    QCOMPARE(first->title, QStringLiteral("Error"));
    QCOMPARE(first->text, expected);
    Pump(2200);  // a second box would have come by now; the answers are given up
    QVERIFY(!second->shown);
    QCOMPARE(f.Label5->text(), expected);
    QCOMPARE(f.Core().LastOutcome(), RunOutcome::NotStarted);
    ExpectIdleControls(f);
    QVERIFY(!QFile::exists(QString::fromStdString(w.home.Path("Missing Games.txt"))));
}

QTEST_MAIN(RunTest)
#include "run/output_items.h"
#include "run_test.moc"
