// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QPoint>

#include <optional>

class QWindow;
struct xcb_connection_t;

// What the X server and the window manager know of a top-level window, in the server's own
// pixels. Off X11 (offscreen, Wayland) there is no server: every answer is empty.
namespace FinestraX {

// The X server's connection, or none off X11.
xcb_connection_t* Connessione();

// The atom of a name, made if the server has none yet; 0 off X11.
quint32 Atomo(const char* nome);

// The frame the window manager drew, or will draw, around the window (_NET_FRAME_EXTENTS).
std::optional<QMargins> Cornice(const QWindow& finestra);

// The frame, asked of the window manager before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS), waiting for its answer at most the given milliseconds. None
// when no window manager runs, or when it does not offer the request or does not answer.
std::optional<QMargins> ChiediCornice(const QWindow& finestra, int millisecondi);

// Where the window's inside stands on the screen, as the server has it now.
std::optional<QPoint> PosizioneInterna(const QWindow& finestra);

// The window is mapped: the window manager has taken it.
bool Mappata(const QWindow& finestra);

} // namespace FinestraX
