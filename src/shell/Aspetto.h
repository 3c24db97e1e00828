// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <QWindow>

// The installed font that stands in for a font the system may lack: the metric-compatible one
// for "Courier New" and "Arial"; for "MS Sans Serif", which has none, the same sans as Arial.
inline QString Sostituto(const QString& famiglia) {
    if (famiglia == QLatin1String("Courier New")) {
        return QStringLiteral("Liberation Mono");
    }
    return QStringLiteral("Liberation Sans");
}

// A font as the windows name it; where the system lacks it, its stand-in.
inline QFont Carattere(const QString& famiglia, double punti, bool grassetto = false) {
    QFont f;
    f.setFamilies({famiglia, Sostituto(famiglia)});
    f.setPointSizeF(punti);
    f.setBold(grassetto);
    if (famiglia == QLatin1String("Courier New")) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    return f;
}

// Background of a window, panel or box (the role that kind of widget paints with).
inline void ImpostaSfondo(QWidget* w, const QColor& colore) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colore);
    p.setColor(QPalette::Base, colore);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

inline QColor ColoreSfondo(const QWidget* w) {
    return w->palette().color(w->backgroundRole());
}

inline void ImpostaColoreTesto(QWidget* w, const QColor& colore) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colore);
    p.setColor(QPalette::WindowText, colore);
    w->setPalette(p);
}

namespace Colori {
inline const QColor GrigioChiaro(192, 192, 192);
inline const QColor Ciano(0, 255, 255);
inline const QColor Bianco(255, 255, 255);
inline const QColor GialloChiaro(255, 255, 192);
inline const QColor CianoChiaro(192, 255, 255);
inline const QColor Verdeacqua(0, 192, 192);
inline const QColor Rosso(255, 0, 0);
} // namespace Colori
