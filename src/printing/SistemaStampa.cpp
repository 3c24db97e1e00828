// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/SistemaStampa.h"

#include "printing/EntroIlLimite.h"
#include "printing/SuperficieStampa.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <chrono>

using namespace std::chrono_literals;

namespace {
// A service set through impostaSistemaStampa, which sistemaStampa prefers over loading the module.
SistemaStampa* installato = nullptr;
// Scales both waits below: a factor of 2 makes them 10 s and 24 s.
double fattoreAttesa = 1;
QString cartellaModuli;

constexpr char NomeModulo[] = "libtaccuvelo-cups.so";

// The module beside the program (the build, a copy in one folder), else where a system install
// puts it.
QStringList cartelleModulo() {
    // Once a folder has been set, only that folder is searched.
    if (!cartellaModuli.isEmpty()) {
        return {cartellaModuli};
    }
    const QString programma = QCoreApplication::applicationDirPath();
    return {programma, programma + QStringLiteral("/../lib/taccuvelo")};
}

// The print service of the module, kept once loaded (the module is never unloaded); null when
// it cannot be loaded, and tried again at the next printout.
SistemaStampa* sistemaDelModulo() {
    // Once set, later folders are skipped. A folder whose file lacks the factory symbol is passed
    // over, and the next folder is tried.
    static SistemaStampa* sistema = nullptr;
    for (const QString& cartella : cartelleModulo()) {
        const QString file = cartella + QLatin1Char('/') + QLatin1String(NomeModulo);
        if (sistema || !QFile::exists(file)) {
            continue;
        }
        using Fabbrica = SistemaStampa* (*)();
        if (auto fabbrica =
                reinterpret_cast<Fabbrica>(QLibrary(file).resolve("taccuvelo_sistema_stampa"))) {
            sistema = fabbrica();
        }
    }
    return sistema;
}

// Beyond libcups' own wait for an answer; a document also gets its first seconds watched.
constexpr std::chrono::milliseconds AttesaStato = 5s;
constexpr std::chrono::milliseconds AttesaInvio = 12s;

// The product is truncated to whole milliseconds: 5000 ms × 1.5 gives 7500 ms.
std::chrono::milliseconds attesa(std::chrono::milliseconds solita) {
    return std::chrono::milliseconds(static_cast<long long>(solita.count() * fattoreAttesa));
}

QString traVirgolette(const QString& nome) {
    return QStringLiteral("\"") + nome + QStringLiteral("\"");
}

// " (words)", or nothing when there are none.
QString traParentesi(const QString& parole) {
    return parole.isEmpty() ? QString() : QStringLiteral(" (") + parole + QStringLiteral(")");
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

[[noreturn]] void nonRisponde() {
    FallisciStampante(QStringLiteral(
        "Il servizio di stampa del sistema (CUPS) non risponde: la stampa non è stata inviata. "
        "Attendere qualche istante o riavviare il servizio di stampa, poi ripetere la stampa."));
}

[[noreturn]] void nonAccetta(const QString& stampante) {
    FallisciStampante(QStringLiteral("La stampante ") + traVirgolette(stampante) +
                      QStringLiteral(" non accetta lavori: la stampa non è stata inviata. "
                                     "Abilitare la stampante ad accettare lavori nelle "
                                     "impostazioni di stampa del sistema e ripetere la stampa."));
}
} // namespace

// When the wait runs out, the state reports the service as running but not responding, so
// VerificaPredefinita ends in the "not responding" failure; the query thread is left to finish on
// its own.
StatoSistemaStampa ChiediStato() {
    SistemaStampa& sistema = sistemaStampa();
    std::optional<StatoSistemaStampa> stato =
        EntroIlLimite([&sistema] { return sistema.Stato(); }, attesa(AttesaStato));
    if (!stato) {
        stato.emplace();
        stato->servizioAttivo = true;
        stato->nonRisponde = true;
    }
    return *stato;
}

EsitoInvio ConsegnaDocumento(const QString& stampante, const QString& filePdf,
                             const QString& nomeLavoro, const OpzioniLavoro& opzioni) {
    // The strings are captured by copy, since the thread may outlive this call.
    SistemaStampa& sistema = sistemaStampa();
    // Given up on, the thread may still be reading the document; if its file goes first,
    // nothing is sent.
    std::optional<EsitoInvio> esito =
        EntroIlLimite([&sistema, stampante, filePdf, nomeLavoro,
                       opzioni] { return sistema.Invia(stampante, filePdf, nomeLavoro, opzioni); },
                      attesa(AttesaInvio));
    // A timeout becomes NonRisponde with an empty message.
    return esito ? *esito : EsitoInvio{EsitoInvio::NonRisponde, {}};
}

// Checks run in order: installed, running, responding, a requested printer that does not exist, a
// default printer, accepting jobs, not stopped. The first that fails throws; otherwise the default
// printer is returned with its paper and margins.
StampantePronta VerificaPredefinita(const StatoSistemaStampa& stato) {
    if (!stato.servizioInstallato) {
        FallisciStampante(QStringLiteral(
            "Il servizio di stampa del sistema (CUPS) non è installato: la stampa non è stata "
            "inviata. Installare il pacchetto cups (sudo apt install cups), aggiungere la "
            "stampante nelle impostazioni di stampa del sistema e ripetere la stampa."));
    }
    if (!stato.servizioAttivo) {
        servizioSpento();
    }
    if (stato.nonRisponde) {
        nonRisponde();
    }
    // Only when there is no default: the printer named by the environment variable is absent from
    // the installed ones.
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
    return StampantePronta{stato.predefinita, stato.carta, stato.margini, stato.orizzontaleOrario,
                           stato.marginiA4};
}

void VerificaInvio(const EsitoInvio& esito, const QString& stampante) {
    // Every case other than Inviato and Altro ends in a call that never returns, so none falls
    // through; Altro breaks out to the general refusal below.
    switch (esito.motivo) {
    case EsitoInvio::Inviato:
        return;
    case EsitoInvio::ServizioSpento:
        servizioSpento();
    case EsitoInvio::NonRisponde:
        FallisciStampante(
            QStringLiteral("Il servizio di stampa del sistema (CUPS) non risponde: non ha "
                           "confermato la stampa "
                           "inviata alla stampante ") +
            traVirgolette(stampante) +
            QStringLiteral(". Controllare la coda di stampa nelle impostazioni di stampa del "
                           "sistema prima di ripetere la stampa."));
    case EsitoInvio::NonAccetta:
        nonAccetta(stampante);
    case EsitoInvio::Fermo:
        FallisciStampante(QStringLiteral("La stampante ") + traVirgolette(stampante) +
                          QStringLiteral(" non riesce a stampare") + traParentesi(esito.messaggio) +
                          QStringLiteral(": il documento è fermo nella coda di stampa. "
                                         "Controllare la stampante e il suo collegamento, poi "
                                         "riprendere o annullare la stampa nelle impostazioni "
                                         "di stampa del sistema."));
    case EsitoInvio::Annullato:
        FallisciStampante(QStringLiteral("La stampante ") + traVirgolette(stampante) +
                          QStringLiteral(" non ha stampato il documento") +
                          traParentesi(esito.messaggio) +
                          QStringLiteral(": la stampa è stata annullata. Controllare la "
                                         "stampante e ripetere la stampa."));
    case EsitoInvio::Altro:
        break;
    }
    FallisciStampante(QStringLiteral("La stampante ") + traVirgolette(stampante) +
                      QStringLiteral(" ha rifiutato la stampa") + traParentesi(esito.messaggio) +
                      QStringLiteral(": la stampa non è stata eseguita. "
                                     "Controllare la stampante e ripetere la "
                                     "stampa."));
}

// An installed service takes priority; otherwise the module is loaded, and a module that cannot be
// loaded throws instead of returning.
SistemaStampa& sistemaStampa() {
    if (installato) {
        return *installato;
    }
    SistemaStampa* sistema = sistemaDelModulo();
    if (!sistema) {
        FallisciStampante(
            QStringLiteral("Impossibile caricare %1, la parte del programma che parla con il "
                           "servizio di stampa: la stampa non è stata inviata. Reinstallare il "
                           "programma.")
                .arg(QLatin1String(NomeModulo)));
    }
    return *sistema;
}

void impostaCartellaModuli(const QString& cartella) {
    cartellaModuli = cartella;
}

// Setting null makes sistemaStampa fall back to the module again.
void impostaSistemaStampa(SistemaStampa* sistema) {
    installato = sistema;
}

void impostaAttesaServizio(double fattore) {
    fattoreAttesa = fattore;
}
