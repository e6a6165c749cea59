// setwright: the Qt window program.
//   setwright [--home DIR] [--screenshot FILE] [--help] [--version]

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/forms.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "folders/program_folder.h"
#include "folders/rom_paths.h"
#include "setwright_version.h"

namespace {

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The command line of the window program.
struct Options {
    QCommandLineParser parser;
    const QCommandLineOption home{
        QStringLiteral("home"),
        QStringLiteral(
            "Use DIR as the program's folder (resource file, mame.cfg, New ROMs, Temp)."),
        QStringLiteral("DIR")};
    const QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window as FILE and exit."), QStringLiteral("FILE")};

    Options() {
        parser.setApplicationDescription(
            QStringLiteral("Checks MAME ROM sets and rebuilds complete ones."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(home);
        parser.addOption(screenshot);
    }
};

// Whether the command line asks only for the help or the version text, which need no display.
bool AsksForHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        if (arg == "--home" || arg == "-home" || arg == "--screenshot" || arg == "-screenshot") {
            ++i;  // the value, whatever it looks like
        } else if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" ||
                   arg == "-v" || arg == "--version") {
            return true;
        }
    }
    return false;
}

// Whether Qt has a display to open the window on: without one it aborts.
bool HasDisplay(int argc, char* argv[]) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") {
            return true;
        }
    }
    return false;
}

// Prints the help or the version text without opening a display, and exits.
[[noreturn]] void ShowHelpOrVersion(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    // A display option of Qt's (-platform and the like) is no reason to refuse the help.
    options.parser.parse(QCoreApplication::arguments());
    if (options.parser.isSet(QStringLiteral("version"))) {
        options.parser.showVersion();
    }
    options.parser.showHelp(0);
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

// The program cannot start: the line on standard error is for a terminal, the box for a
// start from the desktop menu, where standard error goes nowhere to be seen.
int RefuseToStart(const std::string& text) {
    std::fprintf(stderr, "setwright: %s\n", text.c_str());
    sw::ShowMessageBox(nullptr, "Error", text, sw::MessageIcon::Error, sw::MessageButtons::Ok);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("Setwright"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SETWRIGHT_VERSION));
    if (AsksForHelpOrVersion(argc, argv)) {
        ShowHelpOrVersion(argc, argv);
    }

    if (!HasDisplay(argc, argv)) {
        std::fputs(
            "setwright: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
            "is set); setwright-cli runs without one\n",
            stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Options options;
    options.parser.process(app);

    std::string appDir;
    if (options.parser.isSet(options.home)) {
        const QFileInfo home(options.parser.value(options.home));
        if (!home.isDir()) {
            return RefuseToStart("--home " + options.parser.value(options.home).toStdString() +
                                 ": no such folder");
        }
        appDir = WithTrailingSlash(home.absoluteFilePath().toStdString());
    } else {
        const sw::ProgramFolder folder = sw::FindProgramFolder(
            sw::RunningProgramFolder(), std::getenv("XDG_DATA_HOME"), sw::HomeFolder());
        if (folder.path.empty()) {
            return RefuseToStart(folder.error);
        }
        if (folder.created) {
            std::fprintf(stderr, "setwright: created the program folder %s\n", folder.path.c_str());
        }
        appDir = folder.path;
    }

    sw::Forms forms(appDir, sw::HomeFolder());
    forms.Form1->CentreOnScreen();
    if (options.parser.isSet(options.screenshot)) {
        return SaveScreenshot(*forms.Form1, options.parser.value(options.screenshot)) ? 0 : 1;
    }
    forms.Form1->show();
    return app.exec();
}
