// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/FinestraX.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Owns an xcb reply, which must be released with free; the deleter does this at scope end, and a
// null reply stays null.
template <typename T> using Risposta = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Risposta<T> risposta(T* r) {
    return Risposta<T>(r, &std::free);
}

// On the xcb platform, winId is the X window id.
xcb_window_t idX(const QWindow& finestra) {
    return static_cast<xcb_window_t>(finestra.winId());
}

// Reads the root window of the screen that holds the window from its geometry; XCB_WINDOW_NONE
// when the request fails.
xcb_window_t radice(xcb_connection_t* c, xcb_window_t finestra) {
    const auto g = risposta(xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), nullptr));
    return g ? g->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The window manager's list of what it offers holds this atom.
bool offerto(xcb_connection_t* c, xcb_window_t root, xcb_atom_t cosa) {
    // Reads up to 4096 32-bit words of _NET_SUPPORTED from the root. A missing property or a
    // format other than 32 counts as not offered.
    const auto p = risposta(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, FinestraX::Atomo("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!p || p->format != 32) {
        return false;
    }
    const auto* atomi = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.get()));
    // The value length is in bytes, four to each atom.
    const int n = xcb_get_property_value_length(p.get()) / 4;
    for (int i = 0; i < n; ++i) {
        if (atomi[i] == cosa) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace FinestraX {

xcb_connection_t* Connessione() {
    // Only the xcb platform has a connection. Every function below turns nullptr into an empty
    // answer.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Passes only_if_exists as 0, so the server creates the atom when needed. A failed reply gives
// XCB_ATOM_NONE.
quint32 Atomo(const char* nome) {
    xcb_connection_t* c = Connessione();
    if (!c) {
        return XCB_ATOM_NONE;
    }
    const auto r = risposta(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<QMargins> Cornice(const QWindow& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) {
        return std::nullopt;
    }
    // Asks for four CARDINAL words. Anything other than exactly 16 bytes of 32-bit data means the
    // frame is not set yet.
    const auto p = risposta(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, idX(finestra), Atomo("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!p || p->format != 32 || xcb_get_property_value_length(p.get()) != 16) {
        return std::nullopt;
    }
    // QMargins takes left, top, right, bottom, hence v[2] second and v[1] third. For example, the
    // property 1,1,20,1 gives QMargins(1,20,1,1).
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
    // Left, right, top, bottom.
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

std::optional<QMargins> ChiediCornice(const QWindow& finestra, int millisecondi) {
    xcb_connection_t* c = Connessione();
    if (!c) {
        return std::nullopt;
    }
    const xcb_window_t w = idX(finestra);
    const xcb_window_t root = radice(c, w);
    const xcb_atom_t richiesta = Atomo("_NET_REQUEST_FRAME_EXTENTS");
    // Without a root, or when the request is not in _NET_SUPPORTED, the frame already set (if any)
    // is read once with no waiting.
    if (root == XCB_WINDOW_NONE || !offerto(c, root, richiesta)) {
        return Cornice(finestra);
    }
    // A client message with empty data, sent to the root with the substructure masks. The window
    // manager answers by setting _NET_FRAME_EXTENTS on the window.
    xcb_client_message_event_t messaggio{};
    messaggio.response_type = XCB_CLIENT_MESSAGE;
    messaggio.format = 32;
    messaggio.window = w;
    messaggio.type = richiesta;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&messaggio));
    xcb_flush(c);
    // The answer is a property on the window: read until it is there.
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(millisecondi);
    // Polls every 2 ms and blocks the calling thread meanwhile. With 0 milliseconds the property
    // is still read once before giving up.
    for (;;) {
        if (auto cornice = Cornice(finestra)) {
            return cornice;
        }
        if (std::chrono::steady_clock::now() >= fine) {
            return std::nullopt;
        }
        QThread::msleep(2);
    }
}

std::optional<QPoint> PosizioneInterna(const QWindow& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) {
        return std::nullopt;
    }
    // Translating the window's point (0,0) to root coordinates gives the top-left of its inside,
    // whatever frame surrounds it.
    const xcb_window_t w = idX(finestra);
    const xcb_window_t root = radice(c, w);
    if (root == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto t = risposta(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!t) {
        return std::nullopt;
    }
    return QPoint(t->dst_x, t->dst_y);
}

bool Mappata(const QWindow& finestra) {
    xcb_connection_t* c = Connessione();
    if (!c) {
        return false;
    }
    const auto a = risposta(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, idX(finestra)), nullptr));
    // Viewable means the window and all its ancestors are mapped. Any other state, or a failed
    // reply, gives false.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace FinestraX
