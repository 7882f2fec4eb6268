// Saves what an X display shows as a PNG, for looking at the desk and its windows by hand:
//   DISPLAY=:77 build/tools/quillory-screen-grab desk.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillory-screen-grab <file.png>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "quillory-screen-grab: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
