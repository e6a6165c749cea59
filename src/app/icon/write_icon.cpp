// setwright-icon: writes the program's logo as a PNG file, for the desktop entry's icon.
//   setwright-icon FILE SIZE
// Built and run during the build; never installed.

#include <QGuiApplication>
#include <QPixmap>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/logo.h"

int main(int argc, char* argv[]) {
    int size = 0;
    const char* end = argc == 3 ? argv[2] + std::strlen(argv[2]) : nullptr;
    if (argc != 3 || std::from_chars(argv[2], end, size).ptr != end || size < 16 || size > 1024) {
        std::fputs("usage: setwright-icon FILE SIZE (SIZE from 16 to 1024 pixels)\n", stderr);
        return 2;
    }
    // The picture is drawn off screen: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QPixmap logo = sw::DrawLogo(size);
    if (!logo.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "setwright-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
