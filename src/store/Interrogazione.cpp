// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Interrogazione.h"

#include "store/Confronto.h"

#include <QList>

namespace {

// The texts of all the words, joined in order, give back the input exactly.
// ConConfrontiDelProgramma relies on this to rebuild the query.
struct Parola {
    enum Tipo { Spazio, Nome, NomeTraVirgolette, Testo, Parametro, Operatore, Altro } tipo;
    QString testo;
};

bool inizioNome(QChar c) {
    return c.isLetter() || c == u'_';
}

bool parteNome(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The query split into words; a quoted text or name runs to its closing quote (doubled quotes
// stand for one).
QList<Parola> parole(const QString& s) {
    QList<Parola> esito;
    qsizetype i = 0;
    // Each character lands in exactly one word, and each word advances at least one character, so
    // the loop always ends.
    while (i < s.size()) {
        const qsizetype inizio = i;
        const QChar c = s[i];
        Parola::Tipo tipo = Parola::Altro;
        if (c.isSpace()) {
            while (i < s.size() && s[i].isSpace()) {
                ++i;
            }
            tipo = Parola::Spazio;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar chiusura = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < s.size()) {
                if (s[i] == chiusura) {
                    // A doubled quote inside a quoted word continues it, so 'l''uomo' is a single
                    // Testo. Brackets have no such escape. An unclosed quote runs to the end of
                    // the query.
                    if (chiusura != u']' && i + 1 < s.size() && s[i + 1] == chiusura) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tipo = c == u'\'' ? Parola::Testo : Parola::NomeTraVirgolette;
        } else if (inizioNome(c)) {
            while (i < s.size() && parteNome(s[i])) {
                ++i;
            }
            tipo = Parola::Nome;
        } else if (c == u'?' || c == u':' || c == u'@' || c == u'$') {
            ++i;
            while (i < s.size() && parteNome(s[i])) {
                ++i;
            }
            tipo = Parola::Parametro;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            ++i;
            // "<>", "!=", "==", ">=" and "<=" each become one word, and so does "=>". A further
            // character such as "<" starts a new word.
            while (i < s.size() && (s[i] == u'=' || s[i] == u'>')) {
                ++i;
            }
            tipo = Parola::Operatore;
        } else {
            // Anything else is a word of one character, so commas and parentheses stand alone and
            // "12" becomes two words.
            ++i;
        }
        esito.push_back({tipo, s.mid(inizio, i - inizio)});
    }
    return esito;
}

bool parolaChiave(const Parola& p, const char* chiave) {
    return p.tipo == Parola::Nome &&
           p.testo.compare(QLatin1String(chiave), Qt::CaseInsensitive) == 0;
}

// A quoted name always counts as a column. A bare name counts unless it is one of the listed
// keywords.
bool nomeDiColonna(const Parola& p) {
    static const char* const chiavi[] = {"and", "or", "not", "where", "by", "is", "like", "null"};
    if (p.tipo == Parola::NomeTraVirgolette) {
        return true;
    }
    if (p.tipo != Parola::Nome) {
        return false;
    }
    for (const char* k : chiavi) {
        if (parolaChiave(p, k)) {
            return false;
        }
    }
    return true;
}

bool uguaglianza(const Parola& p) {
    return p.tipo == Parola::Operatore &&
           (p.testo == u"=" || p.testo == u"==" || p.testo == u"<>" || p.testo == u"!=");
}

} // namespace

// COLLATE is added in two places. CollazioneItaliana goes after each bare column sorted by ORDER
// BY. CollazioneSenzaMaiuscole goes after a text or parameter that a column is compared to by
// equality, unless COLLATE already follows. For example, "COGNOME = ? ORDER BY CITTA" gets a
// collation after "?" and another after "CITTA".
QString ConConfrontiDelProgramma(const QString& resto) {
    const QList<Parola> tutte = parole(resto);
    // The words that count, with their place among all.
    QList<qsizetype> pieni;
    // Neighbours are looked up through these indices, so the spaces between words never break a
    // pattern.
    for (qsizetype i = 0; i < tutte.size(); ++i) {
        if (tutte[i].tipo != Parola::Spazio) {
            pieni.push_back(i);
        }
    }
    auto piena = [&](qsizetype k) -> const Parola& { return tutte[pieni[k]]; };
    auto seguitaDaCollate = [&](qsizetype k) {
        return k + 1 < pieni.size() && parolaChiave(piena(k + 1), "collate");
    };
    // After which word a collation goes, and which.
    QList<std::pair<qsizetype, const char*>> aggiunte;
    // Once ORDER BY is met, every later word is treated as part of the sort, and no equality
    // collation is added after it.
    bool ordine = false;
    for (qsizetype k = 0; k < pieni.size(); ++k) {
        const Parola& p = piena(k);
        if (parolaChiave(p, "order") && k + 1 < pieni.size() && parolaChiave(piena(k + 1), "by")) {
            ordine = true;
            ++k;
            continue;
        }
        if (ordine) {
            // Each sorted term that is a bare column.
            const bool inizioTermine =
                parolaChiave(piena(k - 1), "by") || piena(k - 1).testo == u",";
            const bool fineTermine = k + 1 == pieni.size() || piena(k + 1).testo == u"," ||
                                     parolaChiave(piena(k + 1), "asc") ||
                                     parolaChiave(piena(k + 1), "desc");
            if (inizioTermine && fineTermine && nomeDiColonna(p)) {
                aggiunte.push_back({pieni[k], CollazioneItaliana});
            }
            continue;
        }
        // Only a column on the left with a text or parameter on the right qualifies. "COGNOME <>
        // 'Rossi'" gains a collation, while "'Rossi' = COGNOME" and "COGNOME = ? COLLATE BINARY"
        // are left as they are.
        if (uguaglianza(p) && k > 0 && k + 1 < pieni.size() && nomeDiColonna(piena(k - 1)) &&
            (piena(k + 1).tipo == Parola::Testo || piena(k + 1).tipo == Parola::Parametro) &&
            !seguitaDaCollate(k + 1)) {
            aggiunte.push_back({pieni[k + 1], CollazioneSenzaMaiuscole});
        }
    }
    QString esito;
    qsizetype prossima = 0;
    // The additions were pushed in increasing word order, with no place repeated, so one pass with
    // a single cursor inserts each of them right after its word.
    for (qsizetype i = 0; i < tutte.size(); ++i) {
        esito += tutte[i].testo;
        if (prossima < aggiunte.size() && aggiunte[prossima].first == i) {
            esito += QStringLiteral(" COLLATE ") + QLatin1String(aggiunte[prossima].second);
            ++prossima;
        }
    }
    return esito;
}
