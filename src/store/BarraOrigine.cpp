/*
 * Builds a sunken bar of four navigation buttons around a caption, all moving the record source
 * the bar holds by reference for its whole life. Each click runs its move through muovi, which
 * turns an ErroreTaccuvelo into the errore signal carrying the error's record, so such an error
 * never leaves a Qt slot.
 */
#include "store/BarraOrigine.h"

#include "store/OrigineRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

BarraOrigine::BarraOrigine(OrigineRecord& origine, const QString& didascalia, QWidget* parent)
    : QFrame(parent), mOrigine(origine) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // Buttons take no focus, so clicking one leaves the keyboard on the field being edited, and
    // they stretch to the bar's full height.
    auto pulsante = [this, layout](const QString& testo, const QString& suggerimento) {
        auto* b = new QToolButton(this);
        b->setText(testo);
        b->setToolTip(suggerimento);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        layout->addWidget(b);
        return b;
    };
    auto* primo = pulsante(QStringLiteral("|◀"), QStringLiteral("Primo record"));
    auto* precedente = pulsante(QStringLiteral("◀"), QStringLiteral("Record precedente"));
    auto* etichetta = new QLabel(didascalia, this);
    etichetta->setObjectName(QStringLiteral("didascalia"));
    etichetta->setContentsMargins(4, 0, 4, 0);
    // Stretch factor 1 gives the caption all the width the fixed-size buttons leave free.
    layout->addWidget(etichetta, 1);
    auto* successivo = pulsante(QStringLiteral("▶"), QStringLiteral("Record successivo"));
    auto* ultimo = pulsante(QStringLiteral("▶|"), QStringLiteral("Ultimo record"));

    connect(primo, &QToolButton::clicked, this,
            [this] { muovi([](OrigineRecord& o) { o.MuoviPrimo(); }); });
    connect(ultimo, &QToolButton::clicked, this,
            [this] { muovi([](OrigineRecord& o) { o.MuoviUltimo(); }); });
    // Next and previous stop at the last and first row, as a bar does.
    connect(successivo, &QToolButton::clicked, this, [this] {
        muovi([](OrigineRecord& o) {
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

// Only ErroreTaccuvelo is caught here; any other exception goes on to the caller.
template <typename Passo> void BarraOrigine::muovi(Passo passo) {
    try {
        passo(mOrigine);
    } catch (const ErroreTaccuvelo& e) {
        emit errore(e.record());
    }
}
