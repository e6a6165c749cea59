// setwright: the Qt window program.
//   setwright [--home DIR] [--screenshot FILE]

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/forms.h"
#include "app/main_window.h"
#include "folders/rom_paths.h"
#include "setwright_version.h"

namespace {

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The folder of the running program file.
std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return WithTrailingSlash(QCoreApplication::applicationDirPath().toStdString());
    }
    return WithTrailingSlash(exe.parent_path().string());
}

// Shows the window, renders it into `file` and reports whether that worked.
bool SaveScreenshot(sw::TForm1& form, const QString& file) {
    form.show();
    // Posted events only (layout, polish): no timer runs, so no box can stop the picture.
    QCoreApplication::sendPostedEvents();
    const QPixmap shot = form.grab();
    if (!shot.save(file)) {
        std::fprintf(stderr, "setwright: cannot write the screenshot %s\n", qPrintable(file));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setwright"));
    QApplication::setApplicationVersion(QStringLiteral(SETWRIGHT_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks MAME ROM sets and rebuilds complete ones."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(
        QStringLiteral("home"),
        QStringLiteral(
            "Use DIR as the program's folder (resource file, mame.cfg, New ROMs, Temp)."),
        QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window as FILE and exit."), QStringLiteral("FILE"));
    parser.addOption(homeOption);
    parser.addOption(screenshotOption);
    parser.process(app);

    std::string appDir = ProgramFolder();
    if (parser.isSet(homeOption)) {
        const QFileInfo home(parser.value(homeOption));
        if (!home.isDir()) {
            std::fprintf(stderr, "setwright: --home %s: no such folder\n",
                         qPrintable(parser.value(homeOption)));
            return 1;
        }
        appDir = WithTrailingSlash(home.absoluteFilePath().toStdString());
    }

    sw::Forms forms(appDir, sw::HomeFolder());
    forms.Form1->CentreOnScreen();
    if (parser.isSet(screenshotOption)) {
        return SaveScreenshot(*forms.Form1, parser.value(screenshotOption)) ? 0 : 1;
    }
    forms.Form1->show();
    return app.exec();
}
