// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

// Window geometry is laid out in twips: 15 to a logical pixel.
inline int Twip(int twips) {
    return (twips + 7) / 15;
}

inline QRect RettangoloTwip(int x, int y, int larghezza, int altezza) {
    return QRect(Twip(x), Twip(y), Twip(larghezza), Twip(altezza));
}

inline void PosizionaTwip(QWidget* w, int x, int y, int larghezza, int altezza) {
    w->setGeometry(RettangoloTwip(x, y, larghezza, altezza));
}

inline void PosizionaTwip(QWidget* w, const QRect& twip) {
    PosizionaTwip(w, twip.x(), twip.y(), twip.width(), twip.height());
}

// Fixed-size window whose inside area (below the title bar) is the given size.
inline void DimensioneInternaTwip(QWidget* finestra, int larghezza, int altezza) {
    finestra->setFixedSize(Twip(larghezza), Twip(altezza));
}

// The frame a window's outer size is given for: a one-pixel border and a 19-pixel title bar.
// Window managers draw frames of their own thickness (openbox a thin one, xfwm4 a thicker one);
// a window given by its outer size gets the inside this frame leaves, the same under any of them.
inline constexpr int CorniceSottileLati = 2;
inline constexpr int CorniceSottileAltezza = 21;

// Fixed-size window whose outer size (border and title bar included) is the given size. The
// frame is drawn in the screen's pixels: at double scale it takes half as many of the window's.
inline void DimensioneEsternaTwip(QWidget* finestra, int larghezza, int altezza) {
    const qreal k = finestra->devicePixelRatioF();
    finestra->setFixedSize(Twip(larghezza) - qRound(CorniceSottileLati / k),
                           Twip(altezza) - qRound(CorniceSottileAltezza / k));
}
