#include "shell/Centratura.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

Centratura::Centratura(QWidget* finestra) : QObject(finestra), mFinestra(finestra) {
    finestra->installEventFilter(this);
}

bool Centratura::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto != mFinestra) {
        return false;
    }
    switch (evento->type()) {
    case QEvent::Show:
        mSistemata = false;
        mCorrezioni = 0;
        centra();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint:
        if (mSistemata) {
            break;
        }
        if (!centrata()) {
            if (mCorrezioni < 5) {
                ++mCorrezioni;
                centra();
            }
        } else if (mFinestra->frameGeometry().size() != mFinestra->size()) {
            mSistemata = true; // framed and centred: from here on the window is the user's
        }
        break;
    default:
        break;
    }
    return false;
}

void Centratura::centra() {
    const QScreen* schermo = mFinestra->screen();
    if (!schermo) {
        return;
    }
    const QRect area = schermo->availableGeometry();
    const QSize esterno = mFinestra->frameGeometry().size();
    mFinestra->move(area.center() - QPoint(esterno.width() / 2, esterno.height() / 2));
}

bool Centratura::centrata() const {
    const QScreen* schermo = mFinestra->screen();
    if (!schermo) {
        return true;
    }
    // Centres doubled, so that half pixels count; a pixel of rounding is centred.
    const QRect area = schermo->availableGeometry();
    const QRect esterno = mFinestra->frameGeometry();
    return std::abs(2 * esterno.x() + esterno.width() - 2 * area.x() - area.width()) <= 2 &&
           std::abs(2 * esterno.y() + esterno.height() - 2 * area.y() - area.height()) <= 2;
}
