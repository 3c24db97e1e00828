#include "comune/SistemaStampaFinto.h"

#include <QFile>

SistemaStampaFinto::SistemaStampaFinto() {
    stato.servizioAttivo = true;
    stato.stampanti = {QStringLiteral("Ufficio")};
    stato.predefinita = QStringLiteral("Ufficio");
    stato.carta = QPageSize(QPageSize::A4);
    impostaSistemaStampa(this);
}

SistemaStampaFinto::~SistemaStampaFinto() {
    impostaSistemaStampa(nullptr);
}

EsitoInvio SistemaStampaFinto::Invia(const QString& stampante, const QString& filePdf,
                                     const QString& nomeLavoro) {
    const QString copia = mCartella.filePath(QStringLiteral("lavoro%1.pdf").arg(lavori.size()));
    QFile::copy(filePdf, copia);
    lavori << Lavoro{stampante, nomeLavoro, copia};
    return esito;
}

QList<SistemaStampaFinto::Lavoro> SistemaStampaFinto::accettati() const {
    return esito.motivo == EsitoInvio::Inviato ? lavori : QList<Lavoro>{};
}
