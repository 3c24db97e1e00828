#include "printing/SuperficieStampante.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinterInfo>

SuperficieStampante::SuperficieStampante() {
    const QPrinterInfo predefinita = QPrinterInfo::defaultPrinter();
    if (predefinita.isNull()) {
        FallisciStampante(QStringLiteral("Nessuna stampante installata. Installare una "
                                         "stampante e impostarla come predefinita."));
    }
    mPropria = std::make_unique<QPrinter>(predefinita, QPrinter::HighResolution);
    if (!mPropria->isValid()) {
        FallisciStampante(QStringLiteral("La stampante ") + predefinita.printerName() +
                          QStringLiteral(" non è disponibile."));
    }
    mPropria->setDocName(QStringLiteral("Taccuvelo"));
    mStampante = mPropria.get();
}

SuperficieStampante::SuperficieStampante(QPrinter* stampante) : mStampante(stampante) {}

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

void SuperficieStampante::FineDocumento() {
    if (!mAperto) {
        return;
    }
    const std::vector<Pagina> pagine = std::move(mPagine);
    mAperto = false;
    mPagine.clear();
    dipingi(pagine);
}

void SuperficieStampante::Annulla() {
    mAperto = false;
    mPagine.clear();
}

void SuperficieStampante::dipingi(const std::vector<Pagina>& pagine) {
    // Only landscape is ever asked for; otherwise the printer's orientation stays.
    auto orienta = [this](const Pagina& p) {
        if (p.orizzontale) {
            mStampante->setPageOrientation(QPageLayout::Landscape);
        }
    };
    orienta(pagine.front());
    QPainter pittore;
    if (!pittore.begin(mStampante)) {
        FallisciStampante(QStringLiteral("Impossibile avviare la stampa: la stampante non "
                                         "risponde."));
    }
    auto interrompi = [&](const QString& descrizione) {
        mStampante->abort();
        pittore.end();
        FallisciStampante(descrizione);
    };
    const double dpiX = mStampante->logicalDpiX();
    const double dpiY = mStampante->logicalDpiY();
    for (std::size_t i = 0; i < pagine.size(); ++i) {
        if (i > 0) {
            orienta(pagine[i]);
            if (!mStampante->newPage()) {
                interrompi(QStringLiteral("Errore della stampante durante il cambio pagina: "
                                          "stampa annullata."));
            }
        }
        for (const Voce& v : pagine[i].voci) {
            pittore.setFont(v.font);
            // The top-left corner at the position: the baseline one ascent below it.
            const QFontMetricsF metriche(v.font, mStampante);
            pittore.drawText(QPointF(v.x * dpiX, v.y * dpiY + metriche.ascent()), v.testo);
        }
        if (mStampante->printerState() == QPrinter::Error) {
            interrompi(QStringLiteral("Errore della stampante: stampa annullata."));
        }
    }
    if (!pittore.end() || mStampante->printerState() == QPrinter::Error) {
        FallisciStampante(QStringLiteral("Errore della stampante: il documento non è stato "
                                         "stampato."));
    }
}
