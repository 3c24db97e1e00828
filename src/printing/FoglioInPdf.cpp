// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/FoglioInPdf.h"

#include "printing/SuperficieStampa.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace {
// Dots per inch of the PDF; a millimetre is then 1200 / 25.4 ≈ 47.24 dots.
constexpr int Risoluzione = 1200;
constexpr double MmPerPollice = 25.4;
constexpr double PassoRiduzione = 0.5;

QFont courier(double punti) {
    QFont f(QStringLiteral("Courier New"));
    f.setPointSizeF(punti);
    f.setBold(false);
    return f;
}
} // namespace

FoglioInPdf::FoglioInPdf(FoglioEtichette foglio, int dalla)
    : mFoglio(std::move(foglio)), mDalla(dalla) {}

QList<EtichettaStampata> FoglioInPdf::scrivi(const QList<QStringList>& etichette, QIODevice& uscita,
                                             const QString& titolo) const {
    QPdfWriter documento(&uscita);
    documento.setResolution(Risoluzione);
    documento.setTitle(titolo);
    documento.setCreator(QStringLiteral("Taccuvelo"));
    // With zero margins the painter's origin is the paper's top-left corner, the same origin the
    // sheet's millimetres use.
    documento.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter pittore;
    if (!pittore.begin(&documento)) {
        FallisciStampante(QStringLiteral("Impossibile scrivere il documento delle etichette."));
    }
    const double punto = Risoluzione / MmPerPollice; // device dots in a millimetre
    // The fonts from the largest to the smallest, measured once.
    QList<QFont> fonti;
    QList<QFontMetricsF> metriche;
    // Sizes 10, 9.5, and so on down to 7: seven fonts. The small slack keeps 7 in the list despite
    // floating-point steps.
    for (double p = Punti; p >= PuntiMinimi - 1e-9; p -= PassoRiduzione) {
        fonti << courier(p);
        metriche << QFontMetricsF(fonti.back(), &documento);
    }
    const double larghezzaUtile = (mFoglio.larghezza - 2 * RientroOrizzontale) * punto;
    const double altezzaUtile = (mFoglio.altezza - 2 * RientroVerticale) * punto;

    QList<EtichettaStampata> stampate;
    stampate.reserve(etichette.size());
    // Counting starts at `mDalla` on the first sheet; once a label number passes perFoglio(), a
    // new page begins at label 1.
    int posto = mDalla;
    int foglio = 1;
    for (const QStringList& righe : etichette) {
        if (posto > mFoglio.perFoglio()) {
            if (!documento.newPage()) {
                pittore.end();
                FallisciStampante(QStringLiteral("Impossibile scrivere il documento delle "
                                                 "etichette: pagina %1 non aggiunta.")
                                      .arg(foglio + 1));
            }
            posto = 1;
            ++foglio;
        }
        // The largest size at which every line fits.
        qsizetype scelta = 0;
        auto entra = [&](qsizetype i) {
            const QFontMetricsF& m = metriche[i];
            if (m.lineSpacing() * static_cast<double>(righe.size()) > altezzaUtile) {
                return false;
            }
            return std::all_of(righe.begin(), righe.end(), [&](const QString& r) {
                return m.horizontalAdvance(r) <= larghezzaUtile;
            });
        };
        // Tries sizes from the largest down. If none fits, the smallest is kept and the label is
        // marked cut.
        while (scelta + 1 < fonti.size() && !entra(scelta)) {
            ++scelta;
        }
        const bool tagliata = !entra(scelta);
        const QFontMetricsF& m = metriche[scelta];
        const QRectF etichetta = mFoglio.etichetta(posto);
        const QRectF interno(etichetta.left() * punto, etichetta.top() * punto,
                             etichetta.width() * punto, etichetta.height() * punto);
        const double altezzaTesto = m.lineSpacing() * static_cast<double>(righe.size());
        const double x = interno.left() + RientroOrizzontale * punto;
        // Centred vertically, but never starting higher than the vertical indent from the label's
        // top; text taller than the label starts at the indent and its overflow is clipped.
        double y = interno.top() +
                   std::max((interno.height() - altezzaTesto) / 2, RientroVerticale * punto);
        const double yInizio = y;
        double larghezzaTesto = 0;
        pittore.setFont(fonti[scelta]);
        pittore.save();
        // What does not fit stays inside its label: it never prints over the next one.
        pittore.setClipRect(interno.adjusted(0, 0, -RientroOrizzontale * punto, 0));
        for (const QString& r : righe) {
            // Only a cut label has its lines elided to the usable width; lines beyond the label's
            // height are left to the clip.
            const QString visibile = tagliata ? m.elidedText(r, Qt::ElideRight, larghezzaUtile) : r;
            pittore.drawText(QPointF(x, y + m.ascent()), visibile);
            larghezzaTesto = std::max(larghezzaTesto, m.horizontalAdvance(visibile));
            y += m.lineSpacing();
        }
        pittore.restore();
        EtichettaStampata e;
        e.foglio = foglio;
        e.numero = posto;
        e.chi = righe.value(0).simplified();
        e.punti = fonti[scelta].pointSizeF();
        e.tagliata = tagliata;
        // Converted back to millimetres; the height stops at the label's bottom even when lines
        // ran past it.
        e.testo = QRectF(x / punto, yInizio / punto, larghezzaTesto / punto,
                         std::min(y, interno.bottom()) / punto - yInizio / punto);
        stampate << e;
        ++posto;
    }
    if (!pittore.end()) {
        FallisciStampante(QStringLiteral("Impossibile scrivere il documento delle etichette."));
    }
    return stampate;
}
