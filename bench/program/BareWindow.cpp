// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the program's start: the barest Qt program that puts a translucent tool
// window with a drawn shape on the screen, as a character window is. Arguments: x y width height.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Shape : public QWidget {
public:
    Shape() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 120, 40));
        p.drawEllipse(rect().adjusted(4, 4, -4, -4));
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 5)
        return 2;
    Shape window;
    window.setGeometry(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
    window.show();
    return QApplication::exec();
}
