// The source-folder dialogs: adding a typed folder with Enter, refusing a duplicate, removing,
// Escape and OK, "Browse..." through the add-folder dialog, the drive that is not ready, and the
// placement and resize arithmetic.

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/add_folder_dialog.h"
#include "app/main_window.h"
#include "app/rom_folder_dialog.h"
#include "app_test_support.h"

using namespace sw;
using namespace sw::apptest;

namespace {

// Reads the text shown on the lines, while FolderLine() goes by the path kept in their
// Qt::UserRole data.
QStringList ListLines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The line of the folder list that opens `path`, or nullptr.
QListWidgetItem* FolderLine(QListWidget* list, const QString& path) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == path) {
            return list->item(i);
        }
    }
    return nullptr;
}

}  // namespace

class FolderDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void OpeningSelectsTheFirstLineAndFocusesTheEditBox();
    void OpeningAnEmptyListDisablesRemove();
    void EnterInTheEditBoxAddsATypedFolder();
    void TypedFolderThatDoesNotExistStays();
    void DuplicateFolderIsRefused();
    void EnterInAnEmptyEditBoxDoesNothing();
    void EnterInTheListAcceptsTheDialog();
    void RemoveSelectsTheNextLine();
    void EscapeLeavesTheSourceFoldersAsTheyWere_data();
    void EscapeLeavesTheSourceFoldersAsTheyWere();
    void OkReplacesTheSourceFolders();
    void BrowseAddsTheOpenFolder();
    void BrowseStartsAtTheSelectedFolderAndCancelAddsNothing();
    void BrowseRefusesADuplicate();
    void DriveThatIsNotReadyAsksRetryOrCancel();
    void EscapeClosesTheAddFolderDialog();
    void DialogsAreCentredOnTheirOwner();
    void ResizeKeepsTheDesignedArithmetic();
};

void FolderDialogsTest::OpeningSelectsTheFirstLineAndFocusesTheEditBox() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({home.Dir(), home.MakeFolder("b")});
    int row = -1;
    bool removeEnabled = false;
    bool editFocused = false;
    WhenModal([&](QWidget*) {
        QVERIFY(WaitFor([&] { return d->Edit1->hasFocus(); }));
        row = d->ListBox1->currentRow();
        removeEnabled = d->Button2->isEnabled();
        editFocused = d->Edit1->hasFocus();
        QTest::keyClick(d->Edit1, Qt::Key_Escape);
    });
    QCOMPARE(d->exec(), int(QDialog::Rejected));
    QCOMPARE(row, 0);
    QVERIFY(removeEnabled);
    QVERIFY(editFocused);
}

void FolderDialogsTest::OpeningAnEmptyListDisablesRemove() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({});
    bool removeEnabled = true;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        removeEnabled = d->Button2->isEnabled();
        d->reject();
    });
    d->exec();
    QVERIFY(!removeEnabled);
}

void FolderDialogsTest::EnterInTheEditBoxAddsATypedFolder() {
    TempHome home;
    const std::string first = home.MakeFolder("first");
    const std::string typed = home.MakeFolder("Mixed Case/roms");
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({first});
    QStringList lines;
    QString editText = "not emptied";
    bool stillOpen = false;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        // Relative to the program's folder, with "." and ".." steps, "\" as a separator.
        QTest::keyClicks(d->Edit1, "./first/..\\Mixed Case/roms");
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        lines = ListLines(d->ListBox1);
        editText = d->Edit1->text();
        stillOpen = d->isVisible();
        d->reject();
    });
    d->exec();
    QVERIFY(stillOpen);
    // Folders keep their case and end in "/".
    QCOMPARE(lines, (QStringList{Q(first), Q(typed)}));
    QCOMPARE(editText, QString());
}

void FolderDialogsTest::TypedFolderThatDoesNotExistStays() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({home.Dir()});
    QStringList lines;
    QString editText;
    auto seen = std::make_shared<SeenMessage>();
    auto seenOnAdd = std::make_shared<SeenMessage>();
    QStringList linesAfterAdd;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        QTest::keyClicks(d->Edit1, "no such folder");
        AnswerMessageBox(QMessageBox::Ok, seen);
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        lines = ListLines(d->ListBox1);
        editText = d->Edit1->text();
        // The "Add" button beside the box says the same, then adds a folder that exists.
        AnswerMessageBox(QMessageBox::Ok, seenOnAdd);
        QTest::mouseClick(d->Button5, Qt::LeftButton);
        d->Edit1->setText(Q(home.MakeFolder("there")));
        QTest::mouseClick(d->Button5, Qt::LeftButton);
        linesAfterAdd = ListLines(d->ListBox1);
        d->reject();
    });
    d->exec();
    QCOMPARE(lines, QStringList{Q(home.Dir())});
    QCOMPARE(editText, QStringLiteral("no such folder"));
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("The folder \"no such folder\" does not exist."));
    QVERIFY(seenOnAdd->shown);
    QCOMPARE(linesAfterAdd, (QStringList{Q(home.Dir()), Q(home.Dir() + "there/")}));
}

void FolderDialogsTest::DuplicateFolderIsRefused() {
    TempHome home;
    const std::string roms = home.MakeFolder("roms");
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({roms});
    auto seen = std::make_shared<SeenMessage>();
    QStringList lines;
    QString editText = "not emptied";
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        QTest::keyClicks(d->Edit1, "roms/");
        AnswerMessageBox(QMessageBox::Ok, seen);
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        lines = ListLines(d->ListBox1);
        editText = d->Edit1->text();
        d->reject();
    });
    d->exec();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Information"));
    QCOMPARE(seen->text, QStringLiteral("This folder has already been included."));
    QCOMPARE(seen->icon, QMessageBox::Information);
    QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(lines, QStringList{Q(roms)});
    QCOMPARE(editText, QString());
}

void FolderDialogsTest::EnterInAnEmptyEditBoxDoesNothing() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({home.Dir()});
    bool stillOpen = false;
    QStringList lines;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        stillOpen = d->isVisible();
        lines = ListLines(d->ListBox1);
        d->reject();
    });
    d->exec();
    QVERIFY(stillOpen);
    QCOMPARE(lines, QStringList{Q(home.Dir())});
}

void FolderDialogsTest::EnterInTheListAcceptsTheDialog() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({home.Dir()});
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        d->ListBox1->setFocus();
        QTest::keyClick(d->ListBox1, Qt::Key_Return);
        if (d->isVisible()) {
            d->reject();
        }
    });
    QCOMPARE(d->exec(), int(QDialog::Accepted));
}

void FolderDialogsTest::RemoveSelectsTheNextLine() {
    TempHome home;
    const std::string a = home.MakeFolder("a"), b = home.MakeFolder("b"), c = home.MakeFolder("c");
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->SetLines({a, b, c});
    QStringList afterMiddle, afterLast;
    int rowAfterMiddle = -1, rowAfterLast = -1;
    bool removeAfterAll = true;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        d->ListBox1->setCurrentRow(1);
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        afterMiddle = ListLines(d->ListBox1);
        rowAfterMiddle = d->ListBox1->currentRow();
        d->ListBox1->setCurrentRow(1);
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        afterLast = ListLines(d->ListBox1);
        rowAfterLast = d->ListBox1->currentRow();
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        removeAfterAll = d->Button2->isEnabled();
        d->reject();
    });
    d->exec();
    QCOMPARE(afterMiddle, (QStringList{Q(a), Q(c)}));
    QCOMPARE(rowAfterMiddle, 1);
    QCOMPARE(afterLast, QStringList{Q(a)});
    QCOMPARE(rowAfterLast, 0);  // the new last line
    QVERIFY(!removeAfterAll);
}

// Qt Test calls this function first and then runs the test of the same name once for each row,
// here three times, with a new folder and new forms each time.
void FolderDialogsTest::EscapeLeavesTheSourceFoldersAsTheyWere_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("edit box") << "Edit1";
    // The values are object names, which the test hands to findChild(); they have to match the
    // names set on the dialog's widgets.
    QTest::newRow("list") << "ListBox1";
    QTest::newRow("OK button") << "Button3";
}

void FolderDialogsTest::EscapeLeavesTheSourceFoldersAsTheyWere() {
    QFETCH(QString, focus);
    TempHome home;
    home.WriteResourceFile();
    home.MakeFolder("roms");
    const std::string other = home.MakeFolder("other");
    auto forms = home.MakeForms();
    TForm1& f = *forms->Form1;
    const StringList before = f.Core().RomPaths;
    WhenModal([&](QWidget*) {
        TRomFolderDialog* d = forms->RomFolderDialog;
        WaitFor([&] { return d->Edit1->hasFocus(); });
        QTest::keyClicks(d->Edit1, Q(other));
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        auto* target = d->findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        if (d->isVisible()) {
            d->accept();  // Escape failed: the comparison below shows it
        }
    });
    f.Button6Click();
    QCOMPARE(f.Core().RomPaths, before);
}

void FolderDialogsTest::OkReplacesTheSourceFolders() {
    TempHome home;
    home.WriteResourceFile();
    // Named in mame.cfg, so that a mame.ini of an installed MAME (/etc/mame/) is not taken.
    support::WriteFile(home.Path("mame.cfg"), "rompath roms\n");
    const std::string roms = home.MakeFolder("roms");
    const std::string other = home.MakeFolder("other");
    auto forms = home.MakeForms();
    TForm1& f = *forms->Form1;
    QCOMPARE(f.Core().RomPaths, StringList{roms});
    WhenModal([&](QWidget*) {
        TRomFolderDialog* d = forms->RomFolderDialog;
        WaitFor([&] { return d->Edit1->hasFocus(); });
        QTest::keyClicks(d->Edit1, "other");
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        QTest::mouseClick(d->Button3, Qt::LeftButton);
    });
    f.Button6Click();
    QCOMPARE(f.Core().RomPaths, (StringList{roms, other}));
}

void FolderDialogsTest::BrowseAddsTheOpenFolder() {
    TempHome home;
    const std::string picked = home.MakeFolder("collection/Arcade");
    home.MakeFolder("collection/Other");
    home.MakeFolder("collection/.mame");  // MAME's own folder must be listed to be picked
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    TAddFolderDialog* add = forms->AddFolderDialog;
    d->SetLines({});
    QStringList lines;
    int row = -1;
    bool removeEnabled = false;
    QString openAfterDoubleClick, openAfterEnter;
    QString openAtFirst;
    bool hiddenListed = false;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        WhenModal([&](QWidget*) {
            // Without a source folder it starts at the home folder.
            WaitFor([&] { return add->isActiveWindow(); });
            openAtFirst = add->OpenFolder();
            add->OpenFolderAt(Q(home.Dir()) + "collection");
            QListWidget* tree = add->DirectoryListBox1;
            tree->doItemsLayout();
            QListWidgetItem* arcade = FolderLine(tree, Q(home.Dir()) + "collection/Arcade");
            QVERIFY(arcade != nullptr);
            hiddenListed = FolderLine(tree, Q(home.Dir()) + "collection/.mame") != nullptr;
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              tree->visualItemRect(arcade).center());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                               tree->visualItemRect(arcade).center());
            openAfterDoubleClick = add->OpenFolder();
            // Up one level with Enter on the parent's line, and down again.
            tree->setFocus();
            tree->setCurrentItem(FolderLine(tree, Q(home.Dir()) + "collection"));
            QTest::keyClick(tree, Qt::Key_Return);
            openAfterEnter = add->OpenFolder();
            tree->setCurrentItem(FolderLine(tree, Q(home.Dir()) + "collection/Arcade"));
            QTest::keyClick(tree, Qt::Key_Return);
            QTest::mouseClick(add->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        lines = ListLines(d->ListBox1);
        row = d->ListBox1->currentRow();
        removeEnabled = d->Button2->isEnabled();
        d->reject();
    });
    d->exec();
    QCOMPARE(openAtFirst, QDir::homePath());
    QVERIFY(hiddenListed);
    QCOMPARE(openAfterDoubleClick, Q(home.Dir()) + "collection/Arcade");
    QCOMPARE(openAfterEnter, Q(home.Dir()) + "collection");
    QCOMPARE(lines, QStringList{Q(picked)});
    QCOMPARE(row, 0);
    QVERIFY(removeEnabled);
    QCOMPARE(add->SelectedFolder, home.Dir() + "collection/Arcade");
    QDir::setCurrent(QDir::tempPath());
}

// "Browse..." starts at the source folder selected in the list; "Cancel" beside "Add" adds
// nothing.
void FolderDialogsTest::BrowseStartsAtTheSelectedFolderAndCancelAddsNothing() {
    TempHome home;
    const std::string first = home.MakeFolder("first");
    const std::string second = home.MakeFolder("second");
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    TAddFolderDialog* add = forms->AddFolderDialog;
    d->SetLines({first, home.Dir() + "gone/", second});
    QString openAt;
    QStringList lines;
    bool cancelBeside = false;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        d->ListBox1->setCurrentRow(2);
        WhenModal([&](QWidget*) {
            WaitFor([&] { return add->isActiveWindow(); });
            openAt = add->OpenFolder();
            cancelBeside = add->Button2->y() == add->Button1->y() &&
                           add->Button2->x() == add->Button1->x() + add->Button1->width();
            QTest::mouseClick(add->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        lines = ListLines(d->ListBox1);
        d->reject();
    });
    d->exec();
    QCOMPARE(openAt, Q(second).chopped(1));
    QVERIFY(cancelBeside);
    QCOMPARE(lines, (QStringList{Q(first), Q(home.Dir() + "gone/"), Q(second)}));
    QDir::setCurrent(QDir::tempPath());
}

void FolderDialogsTest::BrowseRefusesADuplicate() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    TAddFolderDialog* add = forms->AddFolderDialog;
    d->SetLines({"/"});
    auto seen = std::make_shared<SeenMessage>();
    QStringList lines;
    WhenModal([&](QWidget*) {
        WaitFor([&] { return d->Edit1->hasFocus(); });
        WhenModal([&](QWidget*) {
            add->OpenFolderAt("/");
            AnswerMessageBox(QMessageBox::Ok, seen);
            QTest::mouseClick(add->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        lines = ListLines(d->ListBox1);
        d->reject();
    });
    d->exec();
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("This folder has already been included."));
    QCOMPARE(lines, QStringList{"/"});
    QDir::setCurrent(QDir::tempPath());
}

void FolderDialogsTest::DriveThatIsNotReadyAsksRetryOrCancel() {
    TempHome home;
    auto forms = home.MakeForms();
    TAddFolderDialog* add = forms->AddFolderDialog;
    // This folder is never made, which is what makes the drive count as not ready.
    const QString gone = Q(home.Dir()) + "media/cd";
    add->SetDrives({"/", Q(home.Dir()), gone});
    auto first = std::make_shared<SeenMessage>();
    auto second = std::make_shared<SeenMessage>();
    int indexAfterCancel = -1;
    int lastDrive = -1;
    QString openAfterReady;
    WhenModal([&](QWidget*) {
        add->DriveComboBox1->setFocus();
        // The second drive is ready: it becomes the last ready one.
        QTest::keyClick(add->DriveComboBox1, Qt::Key_Down);
        openAfterReady = add->OpenFolder();
        // The third is not: Retry asks again, Cancel goes back to the last ready drive.
        AnswerMessageBoxes({{QMessageBox::Retry, first}, {QMessageBox::Cancel, second}});
        // One key press goes from drive 1 to drive 2 and stays inside both message boxes: Retry
        // finds the folder still missing and asks again, then Cancel puts the index back to 1.
        QTest::keyClick(add->DriveComboBox1, Qt::Key_Down);
        indexAfterCancel = add->DriveComboBox1->currentIndex();
        lastDrive = add->LastDriveIndex;
        add->reject();
    });
    add->exec();
    QVERIFY(first->shown);
    QCOMPARE(first->title, QStringLiteral("Error"));
    QCOMPARE(first->text, gone + " is not accessible.\n\nThe device is not ready.");
    QCOMPARE(first->icon, QMessageBox::Critical);
    QCOMPARE(first->buttons, QMessageBox::Retry | QMessageBox::Cancel);
    QVERIFY(second->shown);
    QCOMPARE(second->text, first->text);
    // Dir() ends in "/" and OpenFolder() does not, so the last character is cut off.
    QCOMPARE(openAfterReady, Q(home.Dir()).chopped(1));
    QCOMPARE(indexAfterCancel, 1);
    QCOMPARE(lastDrive, 1);
    QDir::setCurrent(QDir::tempPath());
}

void FolderDialogsTest::EscapeClosesTheAddFolderDialog() {
    TempHome home;
    auto forms = home.MakeForms();
    TAddFolderDialog* add = forms->AddFolderDialog;
    // The list type is spelled out because the three pointers are of different classes, from which
    // the loop could not work out a common type.
    for (QWidget* target : std::initializer_list<QWidget*>{add->DirectoryListBox1,
                                                           add->DriveComboBox1, add->Button1}) {
        WhenModal([&](QWidget*) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            if (add->isVisible()) {
                // Accepting gives exec() the wrong result, so an Escape that did nothing fails the
                // comparison and does not leave the dialog open.
                add->accept();
            }
        });
        QCOMPARE(add->exec(), int(QDialog::Rejected));
    }
    QVERIFY(add->SelectedFolder.empty());
    QDir::setCurrent(QDir::tempPath());
}

void FolderDialogsTest::DialogsAreCentredOnTheirOwner() {
    WindowFixture w;
    w.home.WriteResourceFile();
    QVERIFY(w.Show());
    TForm1& f = w.Form1();
    QRect dialog, owner;
    WhenModal([&](QWidget*) {
        // Both frames are read while the dialog is still open, at the place where it was shown.
        dialog = w.forms->RomFolderDialog->frameGeometry();
        owner = f.frameGeometry();
        w.forms->RomFolderDialog->reject();
    });
    f.Button6Click();
    // The two directions round differently, so the order of the operations matters. For an owner
    // of 800 and a dialog of 401, this form moves the dialog by 199, since (401 - 800) / 2 is
    // -199; the form used for the left edge gives 400 - 200 = 200.
    QCOMPARE(dialog.top(), owner.top() - (dialog.height() - owner.height()) / 2);
    QCOMPARE(dialog.left(), owner.left() + owner.width() / 2 - dialog.width() / 2);
}

void FolderDialogsTest::ResizeKeepsTheDesignedArithmetic() {
    TempHome home;
    auto forms = home.MakeForms();
    TRomFolderDialog* d = forms->RomFolderDialog;
    d->show();
    d->resize(520, 330);
    QVERIFY(WaitFor([&] { return d->width() == 520; }));
    const int w = d->width(), h = d->height();
    QCOMPARE(d->Button1->y(), h - d->Button1->height());
    QCOMPARE(d->Button2->y(), d->Button1->y());
    QCOMPARE(d->Button3->y(), d->Button1->y());
    QCOMPARE(d->Button3->x() + d->Button3->width(), w);
    QCOMPARE(d->Edit1->width(), w - d->Button5->width() - 3);
    QCOMPARE(d->Button5->x() + d->Button5->width(), w);
    QCOMPARE(d->Button5->y(), d->Edit1->y());
    QCOMPARE(d->Edit1->y(), d->Button1->y() - d->Edit1->height() - 2);
    QCOMPARE(d->ListBox1->width(), w);
    QCOMPARE(d->ListBox1->height(), d->Edit1->y() - 2);
    QVERIFY(d->Button4->geometry().bottom() < 0);  // never seen
    d->hide();

    TAddFolderDialog* add = forms->AddFolderDialog;
    add->show();
    add->resize(400, 380);
    QVERIFY(WaitFor([&] { return add->width() == 400; }));
    QCOMPARE(add->DriveComboBox1->width(), 400);
    QCOMPARE(add->DirectoryListBox1->width(), 400);
    QCOMPARE(add->Button1->width() + add->Button2->width(), 400);
    QCOMPARE(add->Button2->y(), add->Button1->y());
    QCOMPARE(add->DirectoryListBox1->height(),
             add->height() - add->DriveComboBox1->height() - add->Button1->height() - 1);
    QCOMPARE(add->Button1->y(), add->DirectoryListBox1->y() + add->DirectoryListBox1->height());
    add->hide();
    QDir::setCurrent(QDir::tempPath());
}

// Makes the QApplication the widgets need and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FolderDialogsTest)
#include "folder_dialogs_test.moc"
