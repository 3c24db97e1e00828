// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class OrigineRecord;
class QDate;
class QLocale;

// State of the list printouts, owned by the list window while it is loaded.
struct StatoStampaElenco {
    qint64 NumeroVoce = 0;
    qint16 RigheSuPagina = 0;
    double PosizioneY = 0.0;
};

// The two forms of the envelope: from the list window or from the search window.
enum class FormaBusta { Elenco, Ricerca };

// Texts of the boxes these printouts show.
namespace TestiStampa {
inline const QString DomandaElenchi = QStringLiteral(
    "Assicurarsi che la stampante sia accesa. Premere Invio per avviare la stampa. Digitare 2 e "
    "premere Invio per stampare l'elenco con l'indirizzo completo.");
inline const QString TitoloElenchi = QStringLiteral("STAMPA ELENCHI");
inline const QString DomandaIntestazione = QStringLiteral(
    "Scrivere un'intestazione, assicurarsi che la stampante sia accesa e premere Invio");
inline const QString OperazioneAnnullata = QStringLiteral("Operazione annullata");
inline const QString IntestazioneTroppoLunga =
    QStringLiteral("ATTENZIONE! L'INTESTAZIONE ECCEDE I LIMITI DELLA BUSTA. LA STAMPA VERRA' "
                   "ANNULLATA.");
inline constexpr int LunghezzaMassimaIntestazione = 44;
} // namespace TestiStampa

// Names of the printouts in the printer's queue.
namespace NomiLavoro {
inline const QString Elenco = QStringLiteral("Taccuvelo - Elenco");
inline const QString ElencoCompleto = QStringLiteral("Taccuvelo - Elenco completo");
inline const QString Busta = QStringLiteral("Taccuvelo - Busta");
inline const QString Mittente = QStringLiteral("Taccuvelo - Mittente");
} // namespace NomiLavoro

// `data` in the short date form of `locale`, its year in four digits; where no language is set
// (C, POSIX), the Italian one, dd/mm/yyyy.
QString DataBreve(const QLocale& locale, const QDate& data);
// Today's date as the headers print it: the system's short date form.
QString DataDiOggi();

// The address lines the envelope prints: name, street, then "postcode city (province)".
QStringList RigheIndirizzo(const QString& nome, const QString& via, const QString& cap,
                           const QString& citta, const QString& provincia);
// Those of the current row of a source over "Rubrica", and over "Mittente".
QStringList IndirizzoDellaRiga(const OrigineRecord& origine);
QStringList IndirizzoDelMittente(const OrigineRecord& origine);

// The printouts. Each walks or reads `origine` and throws ErroreTaccuvelo on a failure, after
// dropping the document it had open.

// Asks which list to print ("1" the short list, "2" the full one) and prints it.
void SceltaStampaElenco(OrigineRecord& origine, StatoStampaElenco& stato);
void StampaElenco(OrigineRecord& origine, StatoStampaElenco& stato);
void StampaElencoCompleto(OrigineRecord& origine, StatoStampaElenco& stato);
// Asks for a heading and prints an envelope to the current row of `origine`, as stored.
void StampaBusta(OrigineRecord& origine, FormaBusta forma);
// Prints the sender: the current row of a source over "Mittente", as stored.
void StampaMittente(OrigineRecord& origine);

// The same, each as a whole handler: a failure is shown through GestisciErrore.
// They return false when a failure stopped them.
bool EseguiSceltaStampaElenco(OrigineRecord& origine, StatoStampaElenco& stato);
bool EseguiStampaBusta(OrigineRecord& origine, FormaBusta forma);
bool EseguiStampaMittente(OrigineRecord& origine);
