// The table of sets in the main window after a run: its states are the report's set by set, the
// filter and the search box pick the rows, Enter shows one set in full; the summary's buttons
// open what the run made; every button has its Alt letter and a grey control says why.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

#include "app/main_window.h"
#include "app/mnemonics.h"
#include "app/set_detail.h"
#include "app/set_table_model.h"
#include "app/sets_panel.h"
#include "app/summary_form.h"
#include "app_test_support.h"
#include "run/output_items.h"
#include "support/output_audit.h"

using namespace sw;
using namespace sw::apptest;

namespace {

// Runs with the summary closed as soon as it shows; `onSummary` looks at it first.
void RunAndCloseSummary(WindowFixture& w,
                        const std::function<void(TSummaryForm&)>& onSummary = nullptr) {
    // Set only by the summary itself, so a run that ends without one, or that opens some other
    // window, fails the check at the end.
    bool shown = false;
    // The handler has to be in place before the click: the check right after the click expects the
    // summary to have come and gone by then.
    WhenModal(
        [&](QWidget* modal) {
            if (modal == w.forms->SummaryForm) {
                shown = true;
                if (onSummary) {
                    onSummary(*w.forms->SummaryForm);
                }
                // Closing comes last because `onSummary` reads what is visible and presses
                // buttons, which needs the window still open.
                w.forms->SummaryForm->reject();
            }
        },
        20000, w.forms->Form1.get());
    QTest::mouseClick(w.Form1().Button5, Qt::LeftButton);
    QVERIFY(shown);
}

// The set names the table shows, from the top, with their status words.
QStringList Shown(const SetsPanel& panel, int column = SetTableModel::SetColumn) {
    QStringList names;
    // Read through the view's own model, so the rows are those the filter and the search leave, in
    // the order shown.
    const QAbstractItemModel* model = panel.Table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        names << model->index(r, column).data().toString();
    }
    return names;
}

// Gives -1 for a set that is not shown. The callers use the result as an index unchecked, so ask
// only for a set that the current filter lets through.
int RowShowing(const SetsPanel& panel, const QString& set) {
    return static_cast<int>(Shown(panel).indexOf(set));
}

// A report that cannot be opened reads as empty text. The failure then shows in the comparison
// with the table, where sets that are not complete have no entry to match.
std::string ReadReport(const WindowFixture& w) {
    QFile report(QString::fromStdString(w.home.Path("Missing Games.txt")));
    return report.open(QIODevice::ReadOnly) ? report.readAll().toStdString() : std::string();
}

}  // namespace

// Each test builds a WindowFixture of its own and runs afresh, so none depends on the order of the
// slots or on boxes another test ticked.
class SetTableTest : public QObject {
    Q_OBJECT

  private slots:
    void TableStatesAreTheReportsSetBySet_data();
    void TableStatesAreTheReportsSetBySet();
    void FilterAndSearchPickTheRows();
    void EnterShowsOneSetInFull();
    void SummaryButtonsOpenWhatTheRunMade();
    void EveryButtonHasItsOwnAltLetter();
    void GreyControlsSayWhy();
};

// QTest pairs this with the slot of the same name without "_data" and runs that slot once for each
// row, so the table is held to the report for all three outputs.
void SetTableTest::TableStatesAreTheReportsSetBySet_data() {
    QTest::addColumn<int>("output");
    QTest::newRow("scan") << int{kScanOnlyItem};
    QTest::newRow("split") << int{kSplitItem};
    QTest::newRow("merged") << int{kMergedItem};
}

void SetTableTest::TableStatesAreTheReportsSetBySet() {
    QFETCH(int, output);
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    ClickCheckBox(f.CheckBox2);  // both groups
    ClickRadioButton(f.RadioGroup1Items[output]);
    QCOMPARE(f.SetsBox->CountLabel->text(), QStringLiteral("no sets yet"));
    RunAndCloseSummary(w);
    const QStringList names = Shown(*f.SetsBox);
    const QStringList states = Shown(*f.SetsBox, SetTableModel::StatusColumn);
    // Ticking the second group adds its sets: 8 here, against 6 in the filter test, which leaves
    // that box alone.
    QCOMPARE(names.size(), 8);
    QCOMPARE(f.SetsBox->CountLabel->text(), QStringLiteral("8 of 8 sets"));
    std::vector<std::string> reported = support::ReportedMissingSets(ReadReport(w));
    for (int r = 0; r < names.size(); ++r) {
        // The match must hold both ways: a listed set may not be called complete, and an unlisted
        // one must be. "incomplete" and "missing" both count as listed.
        const bool listed =
            std::find(reported.begin(), reported.end(), names[r].toStdString()) != reported.end();
        QVERIFY2(listed == (states[r] != QStringLiteral("complete")), qPrintable(names[r]));
    }
    // One row number serves every column below, because Shown walks the same rows each time and
    // nothing changes the filter in between.
    const int bigbout = RowShowing(*f.SetsBox, "bigbout");
    const int rocketxj = RowShowing(*f.SetsBox, "rocketxj");
    QCOMPARE(states[bigbout], QStringLiteral("incomplete"));
    QCOMPARE(Shown(*f.SetsBox, SetTableModel::LackingColumn)[bigbout], QStringLiteral("1 ROM"));
    QCOMPARE(Shown(*f.SetsBox, SetTableModel::DescriptionColumn)[bigbout],
             QStringLiteral("Big Bout (set 2)"));
    QCOMPARE(states[rocketxj], QStringLiteral("missing"));
    QCOMPARE(Shown(*f.SetsBox, SetTableModel::ParentColumn)[rocketxj], QStringLiteral("rocketx"));
}

void SetTableTest::FilterAndSearchPickTheRows() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    RunAndCloseSummary(w);
    SetsPanel& panel = *f.SetsBox;
    // This choice takes in both states other than complete: bigbout is incomplete and rocketxj is
    // missing. The label still counts against all 6 sets, and the other 4 are what the Complete
    // choice shows.
    panel.ShownBox->setCurrentIndex(SetFilter::NotComplete);
    QCOMPARE(Shown(panel), (QStringList{"bigbout", "rocketxj"}));
    QCOMPARE(panel.CountLabel->text(), QStringLiteral("2 of 6 sets"));
    panel.ShownBox->setCurrentIndex(SetFilter::Complete);
    QVERIFY(!Shown(panel).contains("bigbout"));
    QCOMPARE(Shown(panel).size(), 4);
    // The search looks at the set, the parent and the description, in any letter case, within
    // the filter's rows.
    panel.ShownBox->setCurrentIndex(SetFilter::All);
    // Typed in capitals against lower-case names. rocketxj would match by its own name or by its
    // parent rocketx.
    QTest::keyClicks(panel.SearchBox, "ROCKET");
    QCOMPARE(Shown(panel), (QStringList{"rocketx", "rocketxj"}));
    // The text with its spaces is found only in the description "Big Bout (set 2)", not in the
    // name bigbout. The unclosed bracket must be taken literally; as a regular expression it would
    // be invalid.
    panel.SearchBox->setText("big bout (set");
    QCOMPARE(Shown(panel), QStringList{"bigbout"});
    // The search text stays in place while the filter changes, and a row has to pass both. bigbout
    // matches the text but is not complete, so nothing is left.
    panel.ShownBox->setCurrentIndex(SetFilter::Complete);
    QCOMPARE(Shown(panel), QStringList());
    QCOMPARE(panel.CountLabel->text(), QStringLiteral("0 of 6 sets"));
    // Ctrl+F goes to the search box.
    f.activateWindow();
    // Activation is up to the window system and may come late, and a widget has keyboard focus
    // only in the active window, so wait before testing focus.
    QTRY_VERIFY(QApplication::activeWindow() == &f);
    // Focus starts in the table, so that finding it in the search box afterwards is the shortcut's
    // doing.
    panel.Table->setFocus();
    QTest::keySequence(&f, QKeySequence::Find);
    QTRY_VERIFY(panel.SearchBox->hasFocus());
}

void SetTableTest::EnterShowsOneSetInFull() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    RunAndCloseSummary(w);
    SetsPanel& panel = *f.SetsBox;
    panel.Table->setFocus();
    panel.Table->setCurrentIndex(panel.Table->model()->index(RowShowing(panel, "bigbout"), 0));
    // Filled while the window is open and compared after it has closed. A failing QCOMPARE inside
    // the lambda would leave only the lambda, and the window would stay open.
    QStringList files, states, where, sums;
    QString title;
    WhenModal(
        [&](QWidget* modal) {
            if (modal != panel.Detail) {
                return;
            }
            title = modal->windowTitle();
            QTableWidget* table = panel.Detail->Files;
            for (int r = 0; r < table->rowCount(); ++r) {
                files << table->item(r, SetDetailDialog::FileColumn)->text();
                sums << table->item(r, SetDetailDialog::ChecksumColumn)->text();
                states << table->item(r, SetDetailDialog::StatusColumn)->text();
                where << table->item(r, SetDetailDialog::WhereColumn)->text();
            }
            // Closing the window from inside the handler is what lets the Return key press below
            // come back.
            QTest::keyClick(panel.Detail->CloseButton, Qt::Key_Space);
        },
        10000, &f);
    QTest::keyClick(panel.Table, Qt::Key_Return);
    QCOMPARE(title, QStringLiteral("Set bigbout"));
    QCOMPARE(files, (QStringList{"bb_1.bin", "bb_2.bin"}));
    // A missing file still shows the checksum it should have, so the lists stay the same length
    // and line up by row.
    QCOMPARE(sums, (QStringList{"11111111", "9f3b2a10"}));
    QCOMPARE(states, (QStringList{"good", "missing"}));
    const QString zip = QString::fromStdString(w.home.Path("roms/bigbout.zip"));
    QCOMPARE(where, (QStringList{"\"bb_1.bin\" in " + zip, "MAME finds no file for it"}));
}

void SetTableTest::SummaryButtonsOpenWhatTheRunMade() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    ClickRadioButton(f.RadioGroup1Items[kSplitItem]);
    ClickCheckBox(f.CheckBox8);  // the fixdat
    ClickCheckBox(f.CheckBox9);  // only sets of which a ROM was found
    QList<QUrl> opened;
    QString ownedOnly, fixdat;
    // Starts as true so that the last check fails if the summary was never looked at.
    bool unreadableShown = true;
    RunAndCloseSummary(w, [&](TSummaryForm& s) {
        // Takes the place of the real opening, so no outside program starts and the addresses are
        // kept in the order of the clicks.
        s.OpenUrl = [&](const QUrl& url) { opened << url; };
        // A label counts as visible only while its window is shown, so it is read here. A hidden
        // one gives an empty text, which fails the comparisons below.
        ownedOnly = s.OwnedOnlyLabel->isVisible() ? s.OwnedOnlyLabel->text() : QString();
        fixdat = s.FixdatLabel->isVisible() ? s.FixdatLabel->text() : QString();
        unreadableShown = s.UnreadableButton->isVisible();
        for (QPushButton* button : {s.Button1, s.NewRomsButton, s.FixdatButton}) {
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    const auto url = [&](const std::string& name) {
        return QUrl::fromLocalFile(QString::fromStdString(w.home.Path(name)));
    };
    QCOMPARE(opened,
             (QList<QUrl>{url("Missing Games.txt"), url("New ROMs"), url("Missing Games.dat")}));
    QCOMPARE(fixdat, "A fixdat of the missing ROMs was written: " +
                         QString::fromStdString(w.home.Path("Missing Games.dat")));
    // bigbout does not count here, since its bb_1.bin was found; rocketxj is the set that the
    // table calls missing.
    QVERIFY2(ownedOnly.startsWith("1 set of which nothing was found was"), qPrintable(ownedOnly));
    QVERIFY(!unreadableShown);
}

void SetTableTest::EveryButtonHasItsOwnAltLetter() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    QString letters;
    QStringList sharing;  // the captions whose letter an earlier button has
    for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) {
        if (button->window() != &f || button->text().isEmpty()) {
            continue;  // the set's own window has a button of its own
        }
        const QChar letter = MnemonicOf(button->text());
        QVERIFY2(!letter.isNull(), qPrintable(button->text()));
        // Sharing is only noted here and judged after the loop, because the letters a caption
        // could have used may belong to buttons that come later.
        if (letters.contains(letter)) {
            sharing += PlainCaption(button->text());
        }
        letters += letter;
    }
    // A letter is added for every button, shared ones too, so this counts the buttons examined and
    // keeps the loop from passing on a nearly empty window.
    QVERIFY(letters.size() >= 24);
    // A button shares a letter only when every letter of its caption is another's.
    for (const QString& caption : sharing) {
        for (const QChar c : caption) {
            QVERIFY2(!c.isLetter() || letters.contains(c.toUpper()), qPrintable(caption));
        }
    }
    // Alt and the letter presses the box.
    f.activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == &f);
    QVERIFY(!f.CheckBox6->isChecked());
    // The key goes to the window and not to the box, so only the box's Alt letter can tick it.
    QTest::keyClick(&f, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(f.CheckBox6->isChecked());  // a click shown pressed for a moment
    // Here each button only needs a letter; whether two share one is not checked.
    for (QWidget* dialog : std::initializer_list<QWidget*>{w.forms->SummaryForm}) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            QVERIFY2(!MnemonicOf(button->text()).isNull(), qPrintable(button->text()));
        }
    }
}

void SetTableTest::GreyControlsSayWhy() {
    WindowFixture w;
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    QVERIFY(!f.ComboBox1->isEnabled());
    QVERIFY(f.ComboBox1->toolTip().contains("rebuild only"));
    QVERIFY(f.Button3->toolTip().contains("Only during a run"));
    // Going from scan to rebuild turns the two controls round: CheckBox4 goes grey with its
    // reason, while ComboBox1 wakes and must lose the reason it gave before.
    ClickRadioButton(f.RadioGroup1Items[kMergedItem]);
    QVERIFY(!f.CheckBox4->isEnabled());
    QVERIFY(f.CheckBox4->toolTip().contains("scan only"));
    QVERIFY(f.ComboBox1->isEnabled());
    QCOMPARE(f.ComboBox1->toolTip(), QString());
    // An enabled box with a hint of its own shows it again.
    QVERIFY(f.LinkChdsBox->isEnabled());
    QVERIFY(f.LinkChdsBox->toolTip().startsWith("A rebuild puts each CHD"));
    // CheckBox1 starts ticked and the second group's box does not, so this one click leaves
    // nothing to run on.
    ClickCheckBox(f.CheckBox1);  // no group left
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(f.Button5->toolTip().contains("Tick Classic or NeoGeo"));
}

QTEST_MAIN(SetTableTest)
#include "set_table_test.moc"
