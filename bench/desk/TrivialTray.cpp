// The yardstick for the desk's start-up and footprint: the least a Qt program needs to show one icon
// in the tray. bench/measure-desk runs it beside Quillory and states Quillory's figures as ratios.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(240, 120, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(4, 4, 24, 24);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    return app.exec();
}
