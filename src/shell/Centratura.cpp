#include "shell/Centratura.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

Centratura::Centratura(QWidget* finestra) : QObject(finestra), mFinestra(finestra) {
    finestra->installEventFilter(this);
}

bool Centratura::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto != mFinestra) {
        return false;
    }
    switch (evento->type()) {
    case QEvent::Show:
        mIncorniciata = false;
        centra();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint:
        // By its first paint the window has the frame the window manager drew: centred again
        // with it, once.
        if (!mIncorniciata && mFinestra->frameGeometry().size() - mFinestra->size() != mCornice) {
            mIncorniciata = true;
            centra();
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
    mCornice = esterno - mFinestra->size();
    mFinestra->move(area.center() - QPoint(esterno.width() / 2, esterno.height() / 2));
}
