#include "printing/SistemaStampa.h"

#include "printing/SistemaStampaCups.h"
#include "printing/SuperficieStampa.h"

namespace {
SistemaStampa* installato = nullptr;

QString traVirgolette(const QString& nome) {
    return QStringLiteral("\"") + nome + QStringLiteral("\"");
}

[[noreturn]] void servizioSpento() {
    FallisciStampante(QStringLiteral(
        "Il servizio di stampa del sistema (CUPS) non è in esecuzione: la stampa non è stata "
        "inviata. Avviare il servizio di stampa e ripetere la stampa."));
}

[[noreturn]] void nonAccetta(const QString& stampante) {
    FallisciStampante(QStringLiteral("La stampante ") + traVirgolette(stampante) +
                      QStringLiteral(" non accetta lavori: la stampa non è stata inviata. "
                                     "Abilitare la stampante ad accettare lavori nelle "
                                     "impostazioni di stampa del sistema e ripetere la stampa."));
}
} // namespace

StampantePronta VerificaPredefinita(const StatoSistemaStampa& stato) {
    if (!stato.servizioAttivo) {
        servizioSpento();
    }
    if (stato.predefinita.isEmpty()) {
        if (stato.stampanti.isEmpty()) {
            FallisciStampante(QStringLiteral("Nessuna stampante installata. Installare una "
                                             "stampante e impostarla come predefinita."));
        }
        QStringList nomi;
        for (const QString& s : stato.stampanti) {
            nomi << traVirgolette(s);
        }
        FallisciStampante(QStringLiteral("Nessuna stampante è impostata come predefinita. "
                                         "Stampanti installate: ") +
                          nomi.join(QStringLiteral(", ")) +
                          QStringLiteral(". Impostarne una come predefinita nelle "
                                         "impostazioni di stampa del sistema e ripetere la "
                                         "stampa."));
    }
    if (!stato.accettaLavori) {
        nonAccetta(stato.predefinita);
    }
    if (stato.ferma) {
        FallisciStampante(
            QStringLiteral("La stampante ") + traVirgolette(stato.predefinita) +
            QStringLiteral(" è ferma: una stampa inviata resterebbe in coda senza uscire, perciò "
                           "non è stata inviata. Riavviare la stampante nelle impostazioni di "
                           "stampa del sistema e ripetere la stampa."));
    }
    return StampantePronta{stato.predefinita, stato.carta, stato.margini};
}

void VerificaInvio(const EsitoInvio& esito, const QString& stampante) {
    switch (esito.motivo) {
    case EsitoInvio::Inviato:
        return;
    case EsitoInvio::ServizioSpento:
        servizioSpento();
    case EsitoInvio::NonAccetta:
        nonAccetta(stampante);
    case EsitoInvio::Altro:
        break;
    }
    QString descrizione = QStringLiteral("La stampante ") + traVirgolette(stampante) +
                          QStringLiteral(" ha rifiutato la stampa");
    if (!esito.messaggio.isEmpty()) {
        descrizione += QStringLiteral(" (") + esito.messaggio + QStringLiteral(")");
    }
    FallisciStampante(descrizione + QStringLiteral(": la stampa non è stata eseguita. "
                                                   "Controllare la stampante e ripetere la "
                                                   "stampa."));
}

SistemaStampa& sistemaStampa() {
    if (installato) {
        return *installato;
    }
    static SistemaStampaCups cups;
    return cups;
}

void impostaSistemaStampa(SistemaStampa* sistema) {
    installato = sistema;
}
