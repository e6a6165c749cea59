// The window's "Software lists" group: the lists of the hash folder offered, filtered and
// picked, and what a run is then told to check.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <fstream>

#include "app/main_window.h"
#include "app/software_lists_box.h"
#include "app_test_support.h"

namespace sw {

class SoftwareListsTest : public QObject {
    Q_OBJECT

  private slots:
    void OffersTheHashFoldersListsAndReadsThePick();
};

void SoftwareListsTest::OffersTheHashFoldersListsAndReadsThePick() {
    using apptest::WindowFixture;
    WindowFixture w;
    w.home.MakeFolder("hash");
    std::ofstream(w.home.Path("hash/nes.xml"))
        << "<softwarelist name=\"nes\" description=\"Nintendo Entertainment System\"/>";
    std::ofstream(w.home.Path("hash/snes.xml"))
        << "<softwarelist name=\"snes\" description=\"Super Nintendo\"/>";
    QVERIFY(w.ShowSmallCollection());
    TForm1& f = w.Form1();
    SoftwareListsBox& box = *f.SoftwareBox;
    QCOMPARE(box.Lists->count(), 2);
    QCOMPARE(box.Lists->item(1)->text(), QStringLiteral("snes - Super Nintendo"));
    QVERIFY(!f.ReadOptions().softlists);  // unticked until the user ticks it
    box.setChecked(true);
    QVERIFY(f.ReadOptions().softlists);
    QVERIFY(f.ReadOptions().softlistNames.empty());  // none picked: every list
    QCOMPARE(box.PickedLabel->text(), QStringLiteral("all 2 lists"));
    box.FilterEdit->setText(QStringLiteral("SUPER"));
    QVERIFY(box.Lists->item(0)->isHidden());
    QVERIFY(!box.Lists->item(1)->isHidden());
    box.Lists->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(f.ReadOptions().softlistNames, StringList{"snes"});
    QCOMPARE(box.PickedLabel->text(), QStringLiteral("1 of 2 lists picked"));
}

}  // namespace sw

QTEST_MAIN(sw::SoftwareListsTest)
#include "software_lists_test.moc"
