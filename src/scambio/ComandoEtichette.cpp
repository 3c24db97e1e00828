// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/ComandoEtichette.h"

#include "printing/FoglioInPdf.h"
#include "printing/StampaEtichette.h"
#include "printing/Stampe.h"
#include "scambio/Destinazione.h"
#include "scambio/UscitaComando.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"
#include "store/QueryRubrica.h"
#include "store/RigaMittente.h"

#include <QLocale>
#include <QSaveFile>
#include <optional>

namespace {

// cercaData records that --cerca was given at all, apart from its text, so an empty search can be
// told from no search. dalla is the first label used on the first sheet, from 1. copie stays empty
// unless a number follows --mittente.
struct Richiesta {
    QString archivio;
    QString foglio;
    QString foglioFile;
    QString cerca;
    bool cercaData = false;
    int dalla = 1;
    bool mittente = false;
    std::optional<int> copie;
    QString pdf;
    bool stampa = false;
    bool fogli = false;
};

// Thrown for a wrong command line. EseguiEtichette turns it into a usage message rather than a
// failure.
struct UsoNonValido {
    QString messaggio;
};

int numeroPositivo(const QString& opzione, const QString& testo) {
    bool ok = false;
    // toInt fails on non-numeric text and on values beyond int. Zero and negatives are refused
    // too, so "0", "-2" and "tre" all throw.
    const int n = testo.toInt(&ok);
    if (!ok || n < 1) {
        throw UsoNonValido{QStringLiteral("%1 vuole un numero intero da 1 in su, non \"%2\".")
                               .arg(opzione, testo)};
    }
    return n;
}

Richiesta leggi(const QStringList& argomenti, const QString& archivio) {
    Richiesta r;
    r.archivio = archivio;
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        const QString& a = argomenti[i];
        // Takes the next argument whatever it holds, even one starting with a dash, and moves i
        // past it. A repeated option simply overwrites the earlier value.
        auto valore = [&]() -> QString {
            if (i + 1 >= argomenti.size()) {
                throw UsoNonValido{QStringLiteral("Manca il valore dell'opzione %1.").arg(a)};
            }
            return argomenti[++i];
        };
        if (a == QLatin1String("--archivio")) {
            r.archivio = valore();
        } else if (a == QLatin1String("--foglio")) {
            r.foglio = valore();
        } else if (a == QLatin1String("--foglio-file")) {
            r.foglioFile = valore();
        } else if (a == QLatin1String("--cerca")) {
            r.cerca = valore().trimmed();
            r.cercaData = true;
        } else if (a == QLatin1String("--dalla")) {
            r.dalla = numeroPositivo(a, valore());
        } else if (a == QLatin1String("--mittente")) {
            r.mittente = true;
            // The number of copies is optional: a following option is not one.
            if (i + 1 < argomenti.size() && !argomenti[i + 1].startsWith(u'-')) {
                r.copie = numeroPositivo(a, argomenti[++i]);
            }
        } else if (a == QLatin1String("--pdf")) {
            r.pdf = valore();
        } else if (a == QLatin1String("--stampa")) {
            r.stampa = true;
        } else if (a == QLatin1String("--fogli")) {
            r.fogli = true;
        } else {
            throw UsoNonValido{QStringLiteral("Opzione sconosciuta: %1").arg(a)};
        }
    }
    // --fogli must stand alone: any other argument, even a second --fogli, is refused. This check
    // runs after the loop, so an unknown option is reported first.
    if (r.fogli) {
        if (argomenti.size() > 1) {
            throw UsoNonValido{QStringLiteral("--fogli non vuole altre opzioni.")};
        }
        return r;
    }
    // Equal emptiness means both or neither was given, and both cases are refused.
    if (r.foglio.isEmpty() == r.foglioFile.isEmpty()) {
        throw UsoNonValido{QStringLiteral(
            "etichette vuole il foglio: --foglio NOME (--fogli elenca quelli noti) oppure "
            "--foglio-file FILE, uno dei due.")};
    }
    // The test is true when neither a PDF nor --stampa was given, or when both were. Each case is
    // an error.
    if (r.pdf.isEmpty() == !r.stampa) {
        throw UsoNonValido{QStringLiteral(
            "etichette vuole dove scriverle: --pdf FILE oppure --stampa, uno dei due.")};
    }
    if (r.mittente && r.cercaData) {
        throw UsoNonValido{QStringLiteral(
            "--cerca sceglie gli indirizzi della rubrica: con --mittente non serve.")};
    }
    // The text was trimmed when read, so a search made of blanks counts as empty.
    if (r.cercaData && r.cerca.isEmpty()) {
        throw UsoNonValido{QStringLiteral("--cerca vuole il testo da cercare.")};
    }
    return r;
}

QString misura(double mm) {
    // Italian decimal comma, up to four significant digits, with trailing zeros dropped: 63.5
    // gives "63,5" and 99.06 gives "99,06".
    return QLocale(QLocale::Italian).toString(mm, 'g', 4);
}

int elencaFogli() {
    QString testo = QStringLiteral("Fogli di etichette A4 noti (--foglio NOME); le etichette si "
                                   "contano da sinistra a destra, riga per riga:\n");
    for (const FoglioEtichette& f : FogliConosciuti()) {
        // A field width of -6 left-aligns the name, padded to six characters.
        testo += QStringLiteral("  %1  %2 × %3 mm, %4 × %5  %6\n")
                     .arg(f.nome, -6)
                     .arg(misura(f.larghezza), misura(f.altezza))
                     .arg(f.colonne)
                     .arg(f.righe)
                     .arg(f.descrizione);
    }
    Scrivi(stdout, testo);
    return Fatto;
}

// The labels' texts: the sender's address `copie` times (by default to the end of the first
// sheet), or the book's rows that the free search finds, or all of them, in the list's order.
QList<QStringList> testiEtichette(const Richiesta& r, const FoglioEtichette& foglio) {
    OrigineRecord origine(r.archivio);
    QList<QStringList> testi;
    if (r.mittente) {
        ApriRigaMittente(origine);
        const QStringList righe = IndirizzoDelMittente(origine);
        // By default the copies fill the rest of the first sheet. A 21-label sheet started at
        // label 5 gives 17 copies. An explicit count may run past the first sheet.
        const int copie = r.copie.value_or(foglio.perFoglio() - r.dalla + 1);
        for (int i = 0; i < copie; ++i) {
            testi << righe;
        }
        return testi;
    }
    if (r.cercaData) {
        // A search lists only matching rows; otherwise the whole list is used, in the list's
        // order.
        origine.ApriOrigine(QueryRicercaInElenco(CriterioPer(true)), ParametriPer(r.cerca, true));
    } else {
        origine.ApriOrigine(QueryElenco);
    }
    // No rows gives an empty list, which esegui turns into a failure.
    if (origine.Conteggio() == 0) {
        return testi;
    }
    testi.reserve(origine.Conteggio());
    for (origine.MuoviPrimo(); !origine.FineRecord(); origine.MuoviSuccessivo()) {
        testi << IndirizzoDellaRiga(origine);
    }
    return testi;
}

QString etichetteN(qsizetype n) {
    // Only exactly 1 is singular; 0 reads "0 etichette".
    return n == 1 ? QStringLiteral("1 etichetta") : QStringLiteral("%1 etichette").arg(n);
}

QString resoconto(const QList<EtichettaStampata>& stampate, const QString& nomeFoglio, int dalla) {
    // The sheet count is the sheet number of the last label printed, or 0 when none was printed.
    const int fogli = stampate.isEmpty() ? 0 : stampate.back().foglio;
    QString testo =
        QStringLiteral("%1 su %2 \"%3\"")
            .arg(etichetteN(stampate.size()),
                 fogli == 1 ? QStringLiteral("1 foglio") : QStringLiteral("%1 fogli").arg(fogli),
                 nomeFoglio);
    if (dalla > 1) {
        testo += QStringLiteral(", dall'etichetta %1 del primo foglio").arg(dalla);
    }
    testo += QStringLiteral(".\n");
    QStringList rimpicciolite;
    QStringList tagliate;
    const QLocale italiano(QLocale::Italian);
    for (const EtichettaStampata& e : stampate) {
        const QString voce = QStringLiteral("  foglio %1, etichetta %2: %3 (%4 punti)\n")
                                 .arg(e.foglio)
                                 .arg(e.numero)
                                 .arg(e.chi, italiano.toString(e.punti));
        // A cut label is listed only among the cut ones. A label counts as shrunk when its size is
        // below FoglioInPdf::Punti and it was not cut.
        if (e.tagliata) {
            tagliate << voce;
        } else if (e.punti < FoglioInPdf::Punti) {
            rimpicciolite << voce;
        }
    }
    if (!rimpicciolite.isEmpty()) {
        testo += QStringLiteral("Testo rimpicciolito per stare nell'etichetta (%1):\n")
                     .arg(rimpicciolite.size()) +
                 rimpicciolite.join(QString());
    }
    if (!tagliate.isEmpty()) {
        testo += QStringLiteral("Testo troppo lungo anche a %1 punti, tagliato al bordo "
                                "dell'etichetta (%2):\n")
                     .arg(italiano.toString(FoglioInPdf::PuntiMinimi))
                     .arg(tagliate.size()) +
                 tagliate.join(QString());
    }
    return testo;
}

int esegui(const Richiesta& r) {
    const FoglioEtichette foglio =
        r.foglioFile.isEmpty() ? FoglioDiNome(r.foglio) : FoglioDaFile(r.foglioFile);
    // Checked only once the sheet is known: "--dalla 25" on a 24-label sheet is a usage error.
    if (r.dalla > foglio.perFoglio()) {
        throw UsoNonValido{QStringLiteral("--dalla %1: il foglio \"%2\" ha %3.")
                               .arg(r.dalla)
                               .arg(foglio.nome, etichetteN(foglio.perFoglio()))};
    }
    if (!r.pdf.isEmpty()) {
        // The destination is checked before the book is read, so a bad path fails before any work
        // is done.
        ControllaDestinazione(r.pdf, r.archivio, QStringLiteral("scriverci le etichette"));
    }
    const QList<QStringList> testi = testiEtichette(r, foglio);
    // An empty result fails, with a message naming the search text when there was one.
    if (testi.isEmpty()) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Etichette"),
                 r.cercaData ? QStringLiteral("Nessun indirizzo contiene \"%1\": nessuna "
                                              "etichetta da stampare.")
                                   .arg(r.cerca)
                             : QStringLiteral("La rubrica non ha indirizzi: nessuna etichetta "
                                              "da stampare."));
    }
    const FoglioInPdf fogli(foglio, r.dalla);
    const QString titolo = QStringLiteral("Taccuvelo - Etichette");
    if (r.stampa) {
        // On the printer path, the labels reported come back from StampaEtichette itself.
        const QList<EtichettaStampata> stampate = StampaEtichette(fogli, testi, titolo);
        Scrivi(stdout, QStringLiteral("Inviate alla stampante, su carta A4 a grandezza reale: ") +
                           resoconto(stampate, foglio.nome, r.dalla));
        return Fatto;
    }
    // Written whole or not at all: a failure leaves an earlier file as it was.
    QSaveFile uscita(r.pdf);
    if (!uscita.open(QIODevice::WriteOnly)) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Etichette"),
                 QStringLiteral("Impossibile scrivere il file '%1'.").arg(r.pdf));
    }
    const QList<EtichettaStampata> stampate = fogli.scrivi(testi, uscita, titolo);
    // A commit that fails, for example on a full disk, leaves the earlier file as it was and
    // reports Qt's error text.
    if (!uscita.commit()) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Etichette"),
                 QStringLiteral("Impossibile scrivere il file '%1' (%2).")
                     .arg(r.pdf, uscita.errorString()));
    }
    Scrivi(stdout, QStringLiteral("Scritte in '%1': ").arg(r.pdf) +
                       resoconto(stampate, foglio.nome, r.dalla));
    return Fatto;
}

} // namespace

int EseguiEtichette(const QStringList& argomenti, const QString& archivioPredefinito) {
    try {
        const Richiesta r = leggi(argomenti, archivioPredefinito);
        // --fogli only lists the known sheets. Every other request runs esegui, where a bad
        // --dalla also ends up as a usage error.
        return r.fogli ? elencaFogli() : esegui(r);
    } catch (const UsoNonValido& e) {
        return UsoSbagliatoDetto(e.messaggio);
    } catch (const ErroreTaccuvelo& e) {
        // Book, sheet, file and printer failures are printed by their description and give
        // Rifiutato, not a usage message.
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
        return Rifiutato;
    }
}
