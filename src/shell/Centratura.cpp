// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Centratura.h"

#include "shell/FinestraX.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace {

// How long a window waits, as it shows, for the window manager to tell its frame.
constexpr int AttesaCornice = 250;
// Placements after the first, for a window manager that does not keep the first.
constexpr int CorrezioniMassime = 5;
constexpr int RiletturaDopoCorrezione = 100; // milliseconds

qreal rapporto(const QWidget* finestra) {
    const QWindow* w = finestra->windowHandle();
    return w ? w->devicePixelRatio() : 1.0;
}

QRect inPixelDelServer(const QRect& r, qreal k) {
    return QRect(qRound(r.x() * k), qRound(r.y() * k), qRound(r.width() * k),
                 qRound(r.height() * k));
}

} // namespace

Centratura::Centratura(QWidget* finestra, Posto posto)
    : QObject(finestra), mFinestra(finestra), mPosto(posto) {
    finestra->installEventFilter(this);
}

Centratura::~Centratura() {
    smetti();
}

// Where the inside goes, in the X server's pixels, for its frame to stand in place on the screen.
QPoint Centratura::internoAtteso(const QMargins& cornice) const {
    const qreal k = rapporto(mFinestra);
    const QRect area = inPixelDelServer(mFinestra->screen()->availableGeometry(), k);
    const QSize interno = inPixelDelServer(QRect(QPoint(), mFinestra->size()), k).size();
    const int larghezza = cornice.left() + interno.width() + cornice.right();
    const int altezza = cornice.top() + interno.height() + cornice.bottom();
    const int x = area.x() + (area.width() - larghezza) / 2;
    const int y = mPosto == Posto::InAlto ? area.y() : area.y() + (area.height() - altezza) / 2;
    return QPoint(x + cornice.left(), y + cornice.top());
}

bool Centratura::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto != mFinestra || evento->type() != QEvent::Show) {
        return false;
    }
    mCorrezioni = 0;
    const QWindow* w = mFinestra->windowHandle();
    if (!FinestraX::Connessione() || !w) {
        // No X server: the frame is what the toolkit knows of it.
        const QRect esterno = mFinestra->frameGeometry();
        const QRect interno = mFinestra->geometry();
        colloca(QMargins(interno.left() - esterno.left(), interno.top() - esterno.top(),
                         esterno.right() - interno.right(), esterno.bottom() - interno.bottom()));
        return false;
    }
    // Before the window is mapped: the window manager reads its place as it frames it.
    colloca(FinestraX::ChiediCornice(*w, AttesaCornice).value_or(QMargins()));
    if (!mInAttesa) {
        mInAttesa = true;
        mAtomoCornice = FinestraX::Atomo("_NET_FRAME_EXTENTS");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    return false;
}

// The inside put where the frame stands in place, in the toolkit's own pixels.
void Centratura::colloca(const QMargins& cornice) {
    const QScreen* schermo = mFinestra->screen();
    if (!schermo) {
        return;
    }
    const qreal k = rapporto(mFinestra);
    const QPoint interno = internoAtteso(cornice);
    mFinestra->setGeometry(
        QRect(QPoint(qRound(interno.x() / k), qRound(interno.y() / k)), mFinestra->size()));
}

// What the window manager did with the window, once it has mapped and framed it.
void Centratura::verifica() {
    mVerificaChiesta = false;
    const QWindow* w = mFinestra->windowHandle();
    if (!mInAttesa || !w || !FinestraX::Mappata(*w)) {
        return;
    }
    const std::optional<QMargins> cornice = FinestraX::Cornice(*w);
    const std::optional<QPoint> interno = FinestraX::PosizioneInterna(*w);
    if (!cornice || !interno) {
        return; // not framed yet: its frame comes as a property of the window
    }
    const qreal k = rapporto(mFinestra);
    const QPoint atteso = internoAtteso(*cornice);
    // A pixel of the toolkit's own is as near as its scaled coordinates can come.
    const int tolleranza = static_cast<int>(std::ceil(k));
    if (std::abs(interno->x() - atteso.x()) <= tolleranza &&
        std::abs(interno->y() - atteso.y()) <= tolleranza) {
        smetti();
        emit vistaInPosto();
        return;
    }
    if (mCorrezioni < CorrezioniMassime) {
        ++mCorrezioni;
        colloca(*cornice);
        // The window manager does not always tell a move it was asked for: seen again shortly.
        QTimer::singleShot(RiletturaDopoCorrezione, this, [this] { verifica(); });
    }
}

bool Centratura::nativeEventFilter(const QByteArray& tipo, void* messaggio, qintptr*) {
    if (tipo != "xcb_generic_event_t" || !mFinestra->windowHandle()) {
        return false;
    }
    const auto* evento = static_cast<const xcb_generic_event_t*>(messaggio);
    const auto nostra = static_cast<xcb_window_t>(mFinestra->windowHandle()->winId());
    bool conta = false;
    switch (evento->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        conta = reinterpret_cast<const xcb_configure_notify_event_t*>(evento)->window == nostra;
        break;
    case XCB_MAP_NOTIFY:
        conta = reinterpret_cast<const xcb_map_notify_event_t*>(evento)->window == nostra;
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(evento);
        conta = p->window == nostra && p->atom == mAtomoCornice;
        break;
    }
    default:
        break;
    }
    // After the toolkit has taken the event in: a move of ours waits for what it knows.
    if (conta && !mVerificaChiesta) {
        mVerificaChiesta = true;
        QMetaObject::invokeMethod(this, &Centratura::verifica, Qt::QueuedConnection);
    }
    return false;
}

void Centratura::smetti() {
    if (mInAttesa) {
        mInAttesa = false;
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
}
