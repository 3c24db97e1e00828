// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/Tasti.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

void Digita(QWidget* w, const QString& testo) {
    for (const QChar c : testo) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(w, Qt::Key_Return);
        } else if (c == QLatin1Char('\b')) {
            QTest::keyClick(w, Qt::Key_Backspace);
        } else if (c.unicode() < 128 && c.isPrint()) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            // Other characters send the upper case as key code with the character itself as text:
            // 'è' sends the key 'È' with text "è".
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        }
    }
}

void QuandoModale(std::function<void(QWidget*)> passo) {
    // A zero timer checks once per pass of the event loop and schedules itself again until a modal
    // window is open and active.
    QTimer::singleShot(0, qApp, [passo] {
        QWidget* modale = QApplication::activeModalWidget();
        // Once it is the active window, keys typed reach its focused control.
        if (modale && QApplication::activeWindow() == modale) {
            passo(modale);
        } else {
            QuandoModale(passo);
        }
    });
}
