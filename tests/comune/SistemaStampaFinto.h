// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/SistemaStampa.h"

#include <QList>
#include <QSemaphore>
#include <QTemporaryDir>
#include <atomic>

// A print system for tests: it says what `stato` holds, answers every document with `esito`
// and keeps a copy of each document it was handed. Installed on construction, the real one put
// back on destruction.
class SistemaStampaFinto final : public SistemaStampa {
  public:
    struct Lavoro {
        QString stampante;
        QString nomeLavoro;
        QString pdf; // the copy, in this object's folder
        OpzioniLavoro opzioni;
    };

    // A running service with one printer "Ufficio", the default, on A4 with no margins.
    SistemaStampaFinto();
    ~SistemaStampaFinto() override;

    StatoSistemaStampa Stato() override;
    EsitoInvio Invia(const QString& stampante, const QString& filePdf, const QString& nomeLavoro,
                     const OpzioniLavoro& opzioni) override;

    // A service that hangs: with these set, the call waits until `risposte` is released once.
    bool statoTrattenuto = false;
    bool invioTrattenuto = false;
    QSemaphore risposte;
    std::atomic<int> chiamateInCorso{0};

    StatoSistemaStampa stato;
    EsitoInvio esito;
    QList<Lavoro> lavori; // documents handed over, refused ones too
    QList<Lavoro> accettati() const;

  private:
    void forseTrattieni(bool trattenuto);
    QTemporaryDir mCartella;
};
