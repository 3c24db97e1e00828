#include "printing/SuperficieStampa.h"

#include "printing/SuperficieStampante.h"
#include "store/Errore.h"

#include <QFontMetricsF>
#include <QImage>

namespace {
FabbricaSuperficie installata;
} // namespace

void SuperficieStampa::StampaRiga(const QString& testo) {
    disegna(testo);
    mX += larghezza(testo);
}

void SuperficieStampa::NuovaPagina() {
    chiudiPagina();
    mX = 0.0;
    mY = 0.0;
}

QFont SuperficieStampa::fontCorrente() const {
    QFont f(mFont);
    f.setPointSizeF(mDimensione);
    f.setBold(mGrassetto);
    return f;
}

double SuperficieStampa::larghezza(const QString& testo) const {
    // Measured at a printer's resolution, so the advance matches paper.
    constexpr int dpi = 1200;
    static QImage campione = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(qRound(dpi / 0.0254));
        i.setDotsPerMeterY(qRound(dpi / 0.0254));
        return i;
    }();
    return QFontMetricsF(fontCorrente(), &campione).horizontalAdvance(testo) / dpi;
}

void FallisciStampante(const QString& descrizione) {
    RecordErrore r;
    r.numero = ErroreStampante;
    r.origine = OrigineStampante;
    r.descrizione = descrizione;
    throw ErroreTaccuvelo(r);
}

std::unique_ptr<SuperficieStampa> NuovaSuperficieStampa() {
    if (installata) {
        return installata();
    }
    return std::make_unique<SuperficieStampante>();
}

void impostaFabbricaSuperficie(FabbricaSuperficie fabbrica) {
    installata = std::move(fabbrica);
}
