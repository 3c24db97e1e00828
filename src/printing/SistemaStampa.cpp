#include "printing/SistemaStampa.h"

#include "printing/SistemaStampaCups.h"
#include "printing/SuperficieStampa.h"

namespace {
SistemaStampa* installato = nullptr;

QString traVirgolette(const QString& nome) {
    return QStringLiteral("\"") + nome + QStringLiteral("\"");
}

QString elenco(const QStringList& stampanti) {
    QStringList nomi;
    for (const QString& s : stampanti) {
        nomi << traVirgolette(s);
    }
    return nomi.join(QStringLiteral(", "));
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
    if (stato.predefinita.isEmpty() && !stato.richiesta.isEmpty() &&
        !stato.stampanti.contains(stato.richiesta)) {
        QString descrizione = QStringLiteral("La stampante ") + traVirgolette(stato.richiesta) +
                              QStringLiteral(", indicata dalla variabile d'ambiente ") +
                              stato.variabile + QStringLiteral(", non esiste.");
        if (!stato.stampanti.isEmpty()) {
            descrizione += QStringLiteral(" Stampanti installate: ") + elenco(stato.stampanti) +
                           QLatin1Char('.');
        }
        FallisciStampante(descrizione + QStringLiteral(" Correggere o togliere la variabile ") +
                          stato.variabile + QStringLiteral(" e ripetere la stampa."));
    }
    if (stato.predefinita.isEmpty()) {
        if (stato.stampanti.isEmpty()) {
            FallisciStampante(QStringLiteral("Nessuna stampante installata. Installare una "
                                             "stampante e impostarla come predefinita."));
        }
        FallisciStampante(QStringLiteral("Nessuna stampante è impostata come predefinita. "
                                         "Stampanti installate: ") +
                          elenco(stato.stampanti) +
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
