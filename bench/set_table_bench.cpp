// The window's table of sets after a whole run: makes the main window over the program folder
// DIR, ticks both game groups and "Check BIOS and device sets", presses Start and closes the
// summary when it shows. Prints the time of the run (Start to summary), then the time to fill
// the table with the run's sets again and have it painted, each filter and a search answered
// and painted, opening the first set in full, and the bytes the table holds.
//
//   QT_QPA_PLATFORM=offscreen set_table_bench DIR

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "app/forms.h"
#include "app/main_window.h"
#include "app/set_detail.h"
#include "app/set_table_model.h"
#include "app/sets_panel.h"
#include "app/summary_form.h"

namespace {

// Runs `step`, lets the view paint what it changed, and returns the seconds taken.
double Timed(const std::function<void()>& step, QWidget* view) {
    QElapsedTimer clock;
    clock.start();
    step();
    view->repaint();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

std::size_t TableBytes(const sw::SetTable& table) {
    std::size_t bytes = table.rows.capacity() * sizeof(sw::SetRow);
    for (const sw::SetRow& row : table.rows) {
        bytes += row.name.capacity() + row.parent.capacity() + row.description.capacity() +
                 row.lacking.capacity() + row.files.capacity() * sizeof(sw::SetFile) +
                 row.texts.capacity() * sizeof(std::string);
        for (const sw::SetFile& file : row.files) {
            bytes += file.name.capacity() > 15 ? file.name.capacity() : 0;
            bytes += file.entry.capacity() > 15 ? file.entry.capacity() : 0;
        }
        for (const std::string& text : row.texts) {
            bytes += text.capacity() > 15 ? text.capacity() : 0;
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: set_table_bench DIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    if (dir.back() != '/') {
        dir += '/';
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    sw::Forms forms(dir, "");
    sw::TForm1& form = *forms.Form1;
    form.show();
    QCoreApplication::processEvents();
    form.CheckBox2->setChecked(true);
    form.CheckBox7->setChecked(true);

    QElapsedTimer clock;
    double runSeconds = -1;
    QTimer poll;
    // The summary ends the run's time; every box (a warning at Start, the files that could not
    // be read after the summary) is answered OK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (forms.SummaryForm->isVisible()) {
            runSeconds = clock.nsecsElapsed() / 1e9;
            forms.SummaryForm->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    poll.start(5);
    clock.start();
    form.Button5->click();
    poll.stop();
    if (runSeconds < 0) {
        std::fprintf(stderr, "the run ended without a summary: %s\n",
                     form.Core().LastError().c_str());
        return 1;
    }
    sw::SetsPanel& panel = *form.SetsBox;
    const auto table = std::make_shared<const sw::SetTable>(form.Core().Sets());
    std::size_t files = 0;
    for (const sw::SetRow& row : table->rows) {
        files += row.files.size();
    }
    std::printf("run (Start to summary)        %8.3f s  %zu sets, %zu ROMs and disks\n", runSeconds,
                table->rows.size(), files);
    const auto rows = [&] { return panel.Table->model()->rowCount(); };
    const double filled = Timed([&] { panel.Show(table); }, panel.Table);
    std::printf("table filled and painted      %8.3f s  %d rows\n", filled, rows());
    {
        const double t = Timed([&] { panel.ShownBox->setCurrentIndex(1); }, panel.Table);
        std::printf("filter: missing and incomplete%8.3f s  %d rows\n", t, rows());
    }
    {
        const double t = Timed([&] { panel.ShownBox->setCurrentIndex(2); }, panel.Table);
        std::printf("filter: complete              %8.3f s  %d rows\n", t, rows());
    }
    {
        const double t = Timed([&] { panel.ShownBox->setCurrentIndex(0); }, panel.Table);
        std::printf("filter: all                   %8.3f s  %d rows\n", t, rows());
    }
    {
        const double t =
            Timed([&] { panel.SearchBox->setText(QStringLiteral("pac")); }, panel.Table);
        std::printf("search \"pac\"                  %8.3f s  %d rows\n", t, rows());
    }
    {
        const double t = Timed([&] { panel.SearchBox->clear(); }, panel.Table);
        std::printf("search cleared                %8.3f s  %d rows\n", t, rows());
    }
    std::printf(
        "sorted by status              %8.3f s\n",
        Timed(
            [&] { panel.Table->sortByColumn(sw::SetTableModel::StatusColumn, Qt::AscendingOrder); },
            panel.Table));
    std::printf(
        "one set in full (first row)   %8.3f s\n",
        Timed([&] { panel.Detail->Show(panel.Model().Row(0), table->rebuild); }, panel.Detail));
    std::printf("table's bytes                 %8.1f MB\n", TableBytes(*table) / 1048576.0);
    return 0;
}
