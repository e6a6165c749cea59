// A whole run of the window, unattended: makes the main window over the program folder DIR
// (as the program does), presses Start and waits for the summary dialog, then closes it and
// exits. Prints how long the window took to be made and shown, and how long from the press of
// Start to the summary; compare with `setwright-cli --home DIR` on the same folder.
//
//   QT_QPA_PLATFORM=offscreen window_run DIR

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/forms.h"
#include "app/main_window.h"
#include "app/summary_form.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_run DIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    if (dir.back() != '/')
        dir += '/';
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QElapsedTimer clock;
    clock.start();
    sw::Forms forms(dir, "");
    forms.Form1->show();
    QCoreApplication::processEvents();
    const double madeSeconds = clock.nsecsElapsed() / 1e9;

    double runSeconds = -1;
    QElapsedTimer runClock;
    // The summary is modal: poll for it from a timer, which runs inside its event loop too.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        if (modal == forms.SummaryForm) {
            runSeconds = runClock.nsecsElapsed() / 1e9;
            poll.stop();
            modal->close();
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        } else {
            std::fprintf(stderr, "window_run: an unexpected modal window: %s\n",
                         qPrintable(modal->windowTitle()));
            poll.stop();
            QCoreApplication::exit(1);
        }
    });
    QTimer::singleShot(0, [&] {
        poll.start(1);
        runClock.start();
        forms.Form1->Button5->click();
    });
    const int status = app.exec();
    std::printf("window made and shown: %.3f s\n", madeSeconds);
    std::printf("Start to summary: %.3f s\n", runSeconds);
    return status;
}
