// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/BarraOrigine.h"

#include "store/OrigineRecord.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QToolButton>

namespace {

// Which of the four buttons an icon is for: Primo and Precedente point left, and only Primo and
// Ultimo also get a bar.
enum class Freccia { Primo, Precedente, Successivo, Ultimo };

// The buttons' arrows, painted: no font need have a glyph for them. A triangle pointing left or
// right, with a bar before the first and after the last.
QIcon iconaFreccia(Freccia freccia, const QColor& colore) {
    QIcon icona;
    // Two pixmaps, at scale 1 and 2, so the icon stays sharp on high-density screens. With the
    // device pixel ratio set to the scale, every coordinate below stays in logical 13×9 units; at
    // scale 2 the pixmap is 26×18 pixels.
    for (const qreal scala : {1.0, 2.0}) {
        QPixmap p(QSize(13, 9) * scala);
        p.setDevicePixelRatio(scala);
        p.fill(Qt::transparent);
        QPainter pittore(&p);
        pittore.setRenderHint(QPainter::Antialiasing);
        pittore.setPen(Qt::NoPen);
        pittore.setBrush(colore);
        const bool sinistra = freccia == Freccia::Primo || freccia == Freccia::Precedente;
        const qreal x = 3;
        // The triangle spans x 3 to 10 over the full height 9, with its tip at mid-height 4.5.
        // That leaves x 0 to 2 and 11 to 13 for the bars.
        const QPolygonF triangolo =
            sinistra ? QPolygonF({QPointF(x + 7, 0), QPointF(x + 7, 9), QPointF(x, 4.5)})
                     : QPolygonF({QPointF(x, 0), QPointF(x, 9), QPointF(x + 7, 4.5)});
        pittore.drawPolygon(triangolo);
        if (freccia == Freccia::Primo) {
            // A bar two units wide before the left-pointing triangle, whose tip is at x 3.
            pittore.drawRect(QRectF(0, 0, 2, 9));
        } else if (freccia == Freccia::Ultimo) {
            // A bar two units wide after the right-pointing triangle, whose tip is at x 10.
            pittore.drawRect(QRectF(11, 0, 2, 9));
        }
        // The painter is ended before the pixmap is added, so nothing is still drawing on it.
        pittore.end();
        icona.addPixmap(p);
    }
    return icona;
}

} // namespace

// The strip holds, from left to right: first, previous, the caption, next, last.
BarraOrigine::BarraOrigine(OrigineRecord& origine, const QString& didascalia, QWidget* parent)
    : QFrame(parent), mOrigine(origine) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto pulsante = [this, layout](Freccia freccia, const QString& suggerimento) {
        auto* b = new QToolButton(this);
        // The arrows take the strip's button text colour as it stands when the buttons are built.
        b->setIcon(iconaFreccia(freccia, palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(13, 9));
        b->setToolTip(suggerimento);
        // Clicking a button leaves the keyboard focus where it was, in the window's fields.
        b->setFocusPolicy(Qt::NoFocus);
        // Fixed width and full height of the strip.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        layout->addWidget(b);
        return b;
    };
    auto* primo = pulsante(Freccia::Primo, QStringLiteral("Primo record"));
    auto* precedente = pulsante(Freccia::Precedente, QStringLiteral("Record precedente"));
    auto* etichetta = new QLabel(didascalia, this);
    etichetta->setObjectName(QStringLiteral("didascalia"));
    etichetta->setContentsMargins(4, 0, 4, 0);
    // Stretch 1: the caption takes all the spare width, so the buttons stay at the two ends.
    layout->addWidget(etichetta, 1);
    auto* successivo = pulsante(Freccia::Successivo, QStringLiteral("Record successivo"));
    auto* ultimo = pulsante(Freccia::Ultimo, QStringLiteral("Ultimo record"));

    connect(primo, &QToolButton::clicked, this,
            [this] { muovi([](OrigineRecord& o) { o.MuoviPrimo(); }); });
    connect(ultimo, &QToolButton::clicked, this,
            [this] { muovi([](OrigineRecord& o) { o.MuoviUltimo(); }); });
    // Next and previous stop at the last and first row, as a bar does.
    connect(successivo, &QToolButton::clicked, this, [this] {
        muovi([](OrigineRecord& o) {
            // For example, with Conteggio 5 and the source at place 4, nothing moves.
            if (o.Posizione() + 1 < o.Conteggio()) {
                o.MuoviSuccessivo();
            }
        });
    });
    connect(precedente, &QToolButton::clicked, this, [this] {
        muovi([](OrigineRecord& o) {
            if (o.Posizione() > 0) {
                o.MuoviPrecedente();
            }
        });
    });
}

// Runs one step on the source. An ErroreTaccuvelo is turned into the errore signal for the window
// to report; any other exception goes on to the caller.
template <typename Passo> void BarraOrigine::muovi(Passo passo) {
    try {
        passo(mOrigine);
    } catch (const ErroreTaccuvelo& e) {
        emit errore(e.record());
    }
}
