// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/ComandiLibro.h"

#include "scambio/UscitaComando.h"
#include "sincronia/StatoSincronia.h"
#include "store/Errore.h"
#include "store/RipristinoLibro.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Parsed command line. The archive starts as the caller's default, and ripristina is set only when
// --ripristina is given.
struct Argomenti {
    QString archivio;
    QStringList posizionali;
    std::optional<qint64> ripristina;
};

// --archivio for both verbs, --ripristina N for the bin; `errore` says what is wrong.
Argomenti leggi(const QStringList& argomenti, const QString& archivio, bool numero,
                QString& errore) {
    Argomenti a{archivio, {}, std::nullopt};
    // Parsing stops at the first error. Callers decide by `errore` being non-empty, not by the
    // returned fields, which may be half filled.
    for (qsizetype i = 0; i < argomenti.size() && errore.isEmpty(); ++i) {
        const QString& x = argomenti[i];
        const bool ultimo = i + 1 >= argomenti.size();
        // An option given as the last argument has no value, so it falls through to the dash
        // branch and is reported as unknown or without a value. The same happens to --ripristina
        // when `numero` is false.
        if (x == QLatin1String("--archivio") && !ultimo) {
            a.archivio = argomenti[++i];
        } else if (x == QLatin1String("--ripristina") && numero && !ultimo) {
            bool ok = false;
            a.ripristina = argomenti[++i].toLongLong(&ok);
            // toLongLong fails on text that is not a number. Zero and negatives are rejected as
            // well, so "0", "-1" and "tre" all give the same message.
            if (!ok || *a.ripristina <= 0) {
                errore = QStringLiteral("--ripristina vuole il numero di una voce del cestino.");
            }
        } else if (x.startsWith(u'-')) {
            errore = QStringLiteral("Opzione sconosciuta o senza valore: %1").arg(x);
        } else {
            a.posizionali << x;
        }
    }
    return a;
}

// The row as the list shows it: the surname in quotes, then its other texts.
QString riga(const RigaRubrica& r) {
    QStringList altri;
    // Only columns from 1 on that are not blank are kept. Newlines inside them become spaces, so
    // each entry stays on one output line.
    for (int c = 1; c < NumeroColonneRubrica; ++c) {
        if (!r[c].trimmed().isEmpty()) {
            altri << QString(r[c]).replace(u'\n', u' ');
        }
    }
    // The surname in column 0 is always shown in quotes, even when empty, which gives "".
    const QString cognome = QStringLiteral("\"%1\"").arg(r[0]);
    QString testo = altri.isEmpty() ? cognome : cognome + QLatin1String("  ") + altri.join(u", ");
    // Backticks become apostrophes across the whole text, the surname included.
    return testo.replace(u'`', u'\'');
}

// Only ErroreTaccuvelo is caught, printed to stderr by its description and turned into Rifiutato.
// Any other exception passes through.
int esegui(const std::function<int()>& lavoro) {
    try {
        return lavoro();
    } catch (const ErroreTaccuvelo& e) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
        return Rifiutato;
    }
}

} // namespace

int EseguiCestino(const QStringList& argomenti, const QString& archivioPredefinito) {
    QString errore;
    const Argomenti a = leggi(argomenti, archivioPredefinito, true, errore);
    // Any positional word is an error here, and all of them are named in the message.
    if (errore.isEmpty() && !a.posizionali.isEmpty()) {
        errore = QStringLiteral("cestino non vuole altro che --ripristina N: %1 è di troppo.")
                     .arg(a.posizionali.join(u' '));
    }
    if (!errore.isEmpty()) {
        return UsoSbagliatoDetto(errore);
    }
    return esegui([&] {
        StatoSincronia libro(a.archivio);
        // Without --ripristina the bin is only listed. Each entry shows its number, its time as
        // dd/MM/yyyy HH:mm, its reason and its row. An empty bin prints a notice and still returns
        // Fatto.
        if (!a.ripristina) {
            const QList<VoceCestino> voci = libro.cestino();
            if (voci.isEmpty()) {
                Scrivi(stdout, QStringLiteral("Il cestino è vuoto.\n"));
            }
            for (const VoceCestino& v : voci) {
                Scrivi(stdout, QStringLiteral("%1  %2  %3  %4\n")
                                   .arg(v.numero)
                                   .arg(v.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                        v.motivo, riga(v.riga)));
            }
            return Fatto;
        }
        const QList<VoceCestino> voci = libro.cestino();
        // The entry is looked up by its number among the entries listed now. An absent number
        // throws, and esegui turns that into Rifiutato.
        const auto voce = std::find_if(voci.cbegin(), voci.cend(), [&](const VoceCestino& v) {
            return v.numero == *a.ripristina;
        });
        if (voce == voci.cend()) {
            Fallisci(CodiceErrore::Generico, QStringLiteral("Cestino"),
                     QStringLiteral("Nel cestino non c'è la voce %1.").arg(*a.ripristina));
        }
        libro.ripristina(*voce);
        // The note about the server is added only when the book is collegato().
        Scrivi(stdout,
               QStringLiteral("Ripristinato nella rubrica: %1.\n").arg(riga(voce->riga)) +
                   (libro.collegato() ? QStringLiteral("La prossima sincronizzazione lo porta "
                                                       "anche sul server.\n")
                                      : QString()));
        return Fatto;
    });
}

int EseguiRipristina(const QStringList& argomenti, const QString& archivioPredefinito) {
    QString errore;
    const Argomenti a = leggi(argomenti, archivioPredefinito, false, errore);
    // Exactly one COPIA is needed. With more, only the extras are named: "ripristina a b c"
    // reports "b c".
    if (errore.isEmpty() && a.posizionali.size() != 1) {
        errore = a.posizionali.isEmpty()
                     ? QStringLiteral("ripristina vuole la COPIA da rimettere al posto della "
                                      "rubrica.")
                     : QStringLiteral("Una sola COPIA, per favore: %1 è di troppo.")
                           .arg(a.posizionali.mid(1).join(u' '));
    }
    if (!errore.isEmpty()) {
        return UsoSbagliatoDetto(errore);
    }
    return esegui([&] {
        const EsitoRipristino e = RipristinaLibro(a.posizionali.first(), a.archivio);
        Scrivi(stdout, QStringLiteral("Ripristinata la rubrica da '%1': %2.\n")
                           .arg(a.posizionali.first(), Indirizzi(e.righe)));
        // The second message appears only when the restore kept the earlier book somewhere, given
        // as a non-empty path.
        if (!e.conservato.isEmpty()) {
            Scrivi(stdout,
                   QStringLiteral("La rubrica di prima è conservata in '%1'.\n").arg(e.conservato));
        }
        return Fatto;
    });
}
