// The floor of the start-up measure: the least Qt program that shows one tray icon, started and
// timed the same way as the application.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TrayFloor"));
    QPixmap square(22, 22);
    square.fill(Qt::black);
    QSystemTrayIcon icon{QIcon(square)};
    icon.show();
    return QApplication::exec();
}
