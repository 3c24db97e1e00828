// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/SuperficieStampante.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QTemporaryDir>

namespace {
// Dots an inch of the page, as a printer at its best.
constexpr int Risoluzione = 1200;
} // namespace

SuperficieStampante::SuperficieStampante()
    : mPronta(std::make_unique<StampantePronta>(VerificaPredefinita(ChiediStato()))) {
    // Painted into a PDF file of the printer's paper, edge to edge; the print system takes it.
    mPropria = std::make_unique<QPdfWriter>(QString());
    mPropria->setResolution(Risoluzione);
    const QPageSize carta = mPronta->carta.isValid() ? mPronta->carta : QPageSize(QPageSize::A4);
    mPropria->setPageLayout(
        QPageLayout(carta, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    mStampante = mPropria.get();
    ImpostaCarta(carta, mPronta->margini);
}

SuperficieStampante::SuperficieStampante(QPdfWriter* documento) : mStampante(documento) {}

SuperficieStampante::~SuperficieStampante() = default;

void SuperficieStampante::apriSeChiuso() {
    if (!mAperto) {
        mAperto = true;
        mPagine.assign(1, Pagina{Orizzontale(), {}});
    }
}

void SuperficieStampante::disegna(const QString& testo) {
    apriSeChiuso();
    mPagine.back().voci.append(Voce{fontCorrente(), X(), Y(), testo});
}

void SuperficieStampante::chiudiPagina() {
    apriSeChiuso();
    mPagine.push_back(Pagina{Orizzontale(), {}});
}

double SuperficieStampante::larghezza(const QString& testo) const {
    return QFontMetricsF(fontCorrente(), mStampante).horizontalAdvance(testo) /
           mStampante->logicalDpiX();
}

double SuperficieStampante::altezzaRiga() const {
    return QFontMetricsF(fontCorrente(), mStampante).lineSpacing() / mStampante->logicalDpiY();
}

void SuperficieStampante::FineDocumento() {
    if (!mAperto) {
        return;
    }
    const std::vector<Pagina> pagine = std::move(mPagine);
    mAperto = false;
    mPagine.clear();
    if (!mPronta) {
        dipingi(*mStampante, pagine);
        return;
    }
    QTemporaryDir cartella;
    if (!cartella.isValid()) {
        FallisciStampante(QStringLiteral("Impossibile preparare la stampa: la cartella dei file "
                                         "temporanei non è scrivibile."));
    }
    const QString pdf = cartella.filePath(QStringLiteral("stampa.pdf"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly)) {
        FallisciStampante(QStringLiteral("Impossibile preparare la stampa: la cartella dei file "
                                         "temporanei non è scrivibile."));
    }
    {
        QPdfWriter documento(&file);
        documento.setResolution(mStampante->resolution());
        documento.setPageLayout(mStampante->pageLayout());
        documento.setTitle(NomeLavoro());
        dipingi(documento, pagine);
    }
    // A disk filled half way leaves a document the printer cannot read: none is sent.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        FallisciStampante(QStringLiteral("Impossibile preparare la stampa: il documento non è "
                                         "stato scritto (%1).")
                              .arg(file.errorString()));
    }
    file.close();
    VerificaInvio(ConsegnaDocumento(mPronta->nome, pdf, NomeLavoro()), mPronta->nome);
}

QPointF SuperficieStampante::origine(bool orizzontale) const {
    if (!mPronta) {
        return {};
    }
    // Landscape turns the page a quarter anticlockwise on the paper (its top is the paper's left
    // edge, its left the paper's bottom edge), or clockwise on some printers (its top the
    // paper's right edge, its left the paper's top edge).
    const QMarginsF& m = mPronta->margini;
    if (!orizzontale) {
        return QPointF(m.left() / 72.0, m.top() / 72.0);
    }
    return mPronta->orizzontaleOrario ? QPointF(m.top() / 72.0, m.right() / 72.0)
                                      : QPointF(m.bottom() / 72.0, m.left() / 72.0);
}

void SuperficieStampante::Annulla() {
    mAperto = false;
    mPagine.clear();
}

void SuperficieStampante::dipingi(QPdfWriter& documento, const std::vector<Pagina>& pagine) {
    // Only landscape is ever asked for; otherwise the printer's orientation stays.
    auto orienta = [&documento](const Pagina& p) {
        if (p.orizzontale) {
            documento.setPageOrientation(QPageLayout::Landscape);
        }
    };
    orienta(pagine.front());
    QPainter pittore;
    if (!pittore.begin(&documento)) {
        FallisciStampante(QStringLiteral("Impossibile avviare la stampa: la stampante non "
                                         "risponde."));
    }
    const double dpiX = documento.logicalDpiX();
    const double dpiY = documento.logicalDpiY();
    for (std::size_t i = 0; i < pagine.size(); ++i) {
        if (i > 0) {
            orienta(pagine[i]);
            if (!documento.newPage()) {
                pittore.end();
                FallisciStampante(QStringLiteral("Errore della stampante durante il cambio "
                                                 "pagina: stampa annullata."));
            }
        }
        const QPointF o = origine(pagine[i].orizzontale);
        for (const Voce& v : pagine[i].voci) {
            pittore.setFont(v.font);
            // The top-left corner at the position: the baseline one ascent below it.
            const QFontMetricsF metriche(v.font, &documento);
            pittore.drawText(
                QPointF((o.x() + v.x) * dpiX, (o.y() + v.y) * dpiY + metriche.ascent()), v.testo);
        }
    }
    if (!pittore.end()) {
        FallisciStampante(QStringLiteral("Errore della stampante: il documento non è stato "
                                         "stampato."));
    }
}
