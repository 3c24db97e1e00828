// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/SistemaStampaFinto.h"

#include <QFile>
#include <QThread>

SistemaStampaFinto::SistemaStampaFinto() {
    stato.servizioAttivo = true;
    stato.stampanti = {QStringLiteral("Ufficio")};
    stato.predefinita = QStringLiteral("Ufficio");
    stato.carta = QPageSize(QPageSize::A4);
    impostaSistemaStampa(this);
}

SistemaStampaFinto::~SistemaStampaFinto() {
    // A call given up on still runs here: it is let go and awaited.
    risposte.release(2);
    // Waiting on the counter keeps a running call from using members after they are destroyed.
    while (chiamateInCorso > 0) {
        QThread::msleep(5);
    }
    impostaSistemaStampa(nullptr);
}

void SistemaStampaFinto::forseTrattieni(bool trattenuto) {
    if (trattenuto) {
        risposte.acquire();
    }
}

StatoSistemaStampa SistemaStampaFinto::Stato() {
    // Counted before it may block, so the destructor waits for a call still held.
    ++chiamateInCorso;
    forseTrattieni(statoTrattenuto);
    const StatoSistemaStampa s = stato;
    --chiamateInCorso;
    return s;
}

EsitoInvio SistemaStampaFinto::Invia(const QString& stampante, const QString& filePdf,
                                     const QString& nomeLavoro, const OpzioniLavoro& opzioni) {
    ++chiamateInCorso;
    forseTrattieni(invioTrattenuto);
    // Copies are named by how many jobs came before: lavoro0.pdf, lavoro1.pdf; a job is kept even
    // when esito refuses it.
    const QString copia = mCartella.filePath(QStringLiteral("lavoro%1.pdf").arg(lavori.size()));
    QFile::copy(filePdf, copia);
    lavori << Lavoro{stampante, nomeLavoro, copia, opzioni};
    --chiamateInCorso;
    return esito;
}

QList<SistemaStampaFinto::Lavoro> SistemaStampaFinto::accettati() const {
    // All or nothing: every kept job when esito says sent, none otherwise.
    return esito.motivo == EsitoInvio::Inviato ? lavori : QList<Lavoro>{};
}
