// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a Qt hello world, a main window with a list of seven
// items, built by the same CMake with the same flags as the program.

#include <QApplication>
#include <QListWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QListWidget lista;
    for (int i = 1; i <= 7; ++i) {
        lista.addItem(QStringLiteral("Voce %1").arg(i));
    }
    lista.show();
    return QApplication::exec();
}
