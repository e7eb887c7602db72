// pelorin-ui-screengrab: writes what an X display shows as a PNG file, for
// tests that check a real window under a virtual display.
//
//     pelorin-ui-screengrab OUTPUT.png
//
// Takes the display from DISPLAY; exits 1 when it cannot grab or write.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelorin-ui-screengrab OUTPUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "pelorin-ui-screengrab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "pelorin-ui-screengrab: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
