// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/QueryRubrica.h"

#include "store/TestoCampi.h"

namespace {

// The backslash named as the ESCAPE character in CriterioPer's SQL; ParametriPer puts this same
// character before each wildcard, so the two must stay the same character.
constexpr QChar Escape = u'\\';

const QStringList ColonneCognome{QStringLiteral("COGNOME")};
const QStringList ColonneLibere{QStringLiteral("COGNOME"), QStringLiteral("ATTIVITA"),
                                QStringLiteral("INDIRIZZO"), QStringLiteral("CITTA"),
                                QStringLiteral("NOTE")};

const QStringList& colonne(bool libera) {
    return libera ? ColonneLibere : ColonneCognome;
}

} // namespace

// With `libera` false this gives one condition and one mark, "COGNOME LIKE ? ESCAPE '\'"; with it
// true, five such conditions joined by OR, and so five marks.
QString CriterioPer(bool libera) {
    QStringList condizioni;
    for (const QString& c : colonne(libera)) {
        condizioni << c + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    return condizioni.join(QStringLiteral(" OR "));
}

QStringList ParametriPer(const QString& testo, bool libera) {
    QString letterale;
    letterale.reserve(testo.size() * 2);
    // The book keeps an apostrophe as a backquote: a typed one looks for that.
    for (const QChar c : StringaPerQuery(testo)) {
        // A text that StringaPerQuery leaves as it is, such as "10%", becomes "10\%", so LIKE
        // matches a literal percent sign instead of any run of characters.
        if (c == Escape || c == u'%' || c == u'_') {
            letterale += Escape;
        }
        letterale += c;
    }
    const QString modello = u'%' + letterale + u'%';
    // One copy of the pattern for each mark, counted from the same column list CriterioPer used,
    // so both calls need the same `libera`.
    return QStringList(colonne(libera).size(), modello);
}

QString QueryRicerca(const QString& criterio) {
    return QStringLiteral("SELECT * FROM Rubrica where ") + criterio;
}

QString QueryRicercaInElenco(const QString& criterio) {
    return QueryRicerca(criterio) + QStringLiteral(" order by cognome");
}
