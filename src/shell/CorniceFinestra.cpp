// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CorniceFinestra.h"

#include "shell/FinestraX.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// Motif window-manager hints, as window managers read them.
enum : quint32 {
    // Flag bits of the first Motif word; they say which of the next two words the window manager
    // must heed.
    FlagFunzioni = 1u << 0,
    FlagDecorazioni = 1u << 1,
    // Function bits, which go in the second word.
    FunzioneSposta = 1u << 2,
    FunzioneChiudi = 1u << 5,
    // Decoration bits, which go in the third word.
    DecorazioneBordo = 1u << 1,
    DecorazioneTitolo = 1u << 3,
    DecorazioneMenu = 1u << 4,
};

} // namespace

// Clears the Qt title and gives the QWindow a single-space title. On X11 it then writes WM_NAME,
// and _NET_WM_NAME where that atom exists, with zero-length values and flushes them. A widget with
// no native window yet stops after the Qt title.
void SvuotaDidascalia(QWidget* finestra) {
    finestra->setWindowTitle(QString());
    QWindow* w = finestra->windowHandle();
    if (!w) {
        return;
    }
    w->setTitle(QStringLiteral(" "));
    xcb_connection_t* connessione = FinestraX::Connessione();
    if (!connessione) {
        return;
    }
    // On the xcb platform, winId is the X window id, hence the cast.
    const auto finestraX = static_cast<xcb_window_t>(w->winId());
    xcb_change_property(connessione, XCB_PROP_MODE_REPLACE, finestraX, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, "");
    if (const xcb_atom_t nome = FinestraX::Atomo("_NET_WM_NAME"); nome != XCB_ATOM_NONE) {
        xcb_change_property(connessione, XCB_PROP_MODE_REPLACE, finestraX, nome,
                            FinestraX::Atomo("UTF8_STRING"), 8, 0, "");
    }
    xcb_flush(connessione);
}

// Being the window's child ties this object's life to the window; the filter sees every event the
// window gets.
CorniceFinestra::CorniceFinestra(QWidget* finestra, Chiusura chiusura)
    : QObject(finestra), mFinestra(finestra), mChiusura(chiusura) {
    finestra->installEventFilter(this);
}

// Example: with PulsanteDiSistema the words are flags 3 (1|2), functions 36 (4|32) and decorations
// 26 (2|8|16). With Nessuna they are functions 4 and decorations 10. Input mode and status stay 0.
std::array<quint32, 5> CorniceFinestra::SuggerimentiMotif(Chiusura chiusura) {
    quint32 funzioni = FunzioneSposta;
    quint32 decorazioni = DecorazioneBordo | DecorazioneTitolo;
    if (chiusura == Chiusura::PulsanteDiSistema) {
        funzioni |= FunzioneChiudi;
        decorazioni |= DecorazioneMenu;
    }
    return {FlagFunzioni | FlagDecorazioni, funzioni, decorazioni, 0, 0};
}

// close() delivers the Close event to the filter synchronously. The flag is raised just around
// that call, so only this close gets past the refusal given to Nessuna windows.
void CorniceFinestra::chiudi() {
    mChiusuraPropria = true;
    mFinestra->close();
    mChiusuraPropria = false;
}

bool CorniceFinestra::eventFilter(QObject* oggetto, QEvent* evento) {
    // Events of any other object pass through untouched.
    if (oggetto != mFinestra) {
        return false;
    }
    switch (evento->type()) {
    case QEvent::Show:
        // Before the window is mapped: the window manager reads the hints as it frames it.
        scriviSuggerimenti();
        return false;
    case QEvent::Close:
        // On a window without a close button, a close request is ignored and consumed unless it
        // comes from chiudi.
        if (mChiusura == Chiusura::Nessuna && !mChiusuraPropria) {
            evento->ignore();
            return true;
        }
        return false;
    case QEvent::WindowStateChange:
        // The restore is queued so it runs after the current state change has been handled. It
        // clears only the minimised and maximised bits, keeping any others, and then activates the
        // window again.
        if (mFinestra->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
            QMetaObject::invokeMethod(
                mFinestra,
                [w = mFinestra] {
                    w->setWindowState(w->windowState() &
                                      ~(Qt::WindowMinimized | Qt::WindowMaximized));
                    w->activateWindow();
                },
                Qt::QueuedConnection);
        }
        return false;
    default:
        return false;
    }
}

// Qt states only the functions for a window with a title and no buttons, and window managers
// then draw every button: the hints are written whole here.
void CorniceFinestra::scriviSuggerimenti() {
    xcb_connection_t* connessione = FinestraX::Connessione();
    if (!connessione || !mFinestra->windowHandle()) {
        return;
    }
    // Without the atom there is nothing to write. The atom itself also serves as the property's
    // type.
    const xcb_atom_t suggerimenti = FinestraX::Atomo("_MOTIF_WM_HINTS");
    if (suggerimenti == XCB_ATOM_NONE) {
        return;
    }
    const std::array<quint32, 5> valori = SuggerimentiMotif(mChiusura);
    // Writes the five words as 32-bit values, replacing whatever hints the property held.
    xcb_change_property(connessione, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(mFinestra->windowHandle()->winId()), suggerimenti,
                        suggerimenti, 32, valori.size(), valori.data());
    xcb_flush(connessione);
}
