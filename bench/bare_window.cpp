// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a bare Qt widgets window of the
// program's size, shown at once. What it takes from exec to being mapped is
// what any Qt widgets program pays before doing anything of its own.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}
