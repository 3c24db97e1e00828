// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/TestoCampi.h"

namespace {

// These are the line ends as Unicode counts them: LF, CR, NEL (U+0085), LINE SEPARATOR and
// PARAGRAPH SEPARATOR.
bool aCapo(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Control characters, lone surrogates and invisible format marks; the joiners stay, as emoji
// sequences and some scripts need them.
bool invisibile(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
        return true;
    case QChar::Other_Format:
        // U+200C and U+200D are the zero-width non-joiner and joiner. U+E0020 to U+E007F are the
        // tag characters used in emoji flag sequences.
        return c != 0x200C && c != 0x200D && !(c >= 0xE0020 && c <= 0xE007F);
    default:
        return false;
    }
}

// The code point at `i` and how many UTF-16 units it takes (a CR LF pair counts as one).
char32_t carattereIn(const QString& t, qsizetype i, qsizetype& unita) {
    const QChar c = t[i];
    unita = 1;
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
        unita = 2;
        return QChar::surrogateToUcs4(c, t[i + 1]);
    }
    // The CR is returned as the code point with `unita` 2. A CR LF pair therefore becomes one
    // blank, or one "\n" in the notes.
    if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
        unita = 2;
    }
    return c.unicode();
}

// True when the text has nothing that pulisci would change: the usual case.
bool giaPulito(const QString& testo, bool multiriga) {
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const char16_t c = testo[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            continue;
        }
        if (c == u'\n' && multiriga) {
            continue;
        }
        // Any unit below 0xA0 that is not printable ASCII (controls, DEL, C1 codes, or a "\n" in a
        // one-line field) sends the text to the full pass. So does any surrogate, paired or not.
        if (c < 0xA0 || QChar::isSurrogate(c) || aCapo(c) || invisibile(c)) {
            return false;
        }
    }
    return true;
}

QString pulisci(const QString& testo, bool multiriga, qsizetype* cursore) {
    // With a cursor the loop always runs, because the cursor's new position must be worked out
    // even when the text does not change.
    if (!cursore && giaPulito(testo, multiriga)) {
        return testo;
    }
    qsizetype inizio = 0;
    qsizetype fine = testo.size();
    if (!multiriga) {
        // Only line breaks are trimmed at the ends, one UTF-16 unit at a time. Blanks and tabs at
        // the ends stay.
        while (inizio < fine && aCapo(testo[inizio].unicode())) {
            ++inizio;
        }
        while (fine > inizio && aCapo(testo[fine - 1].unicode())) {
            --fine;
        }
    }
    QString esito;
    esito.reserve(fine - inizio);
    qsizetype nuovoCursore = -1;
    for (qsizetype i = inizio; i < fine;) {
        // The cursor takes the output length reached when the scan first meets or passes its old
        // position. For example, "a\tb" with cursor 2 keeps 2. A cursor inside the dropped leading
        // breaks moves to 0. One past the kept text moves to the end.
        if (cursore && nuovoCursore < 0 && i >= *cursore) {
            nuovoCursore = esito.size();
        }
        qsizetype unita = 1;
        const char32_t c = carattereIn(testo, i, unita);
        if (aCapo(c)) {
            esito += multiriga ? QChar(u'\n') : QChar(u' ');
        } else if (c == u'\t' || c == 0x0B || c == 0x0C) {
            esito += QChar(u' ');
        } else if (!invisibile(c)) {
            // The units are copied as they were, so a surrogate pair stays whole. A lone surrogate
            // never gets here, because invisibile drops it.
            esito += QStringView(testo).mid(i, unita);
        }
        i += unita;
    }
    if (cursore) {
        *cursore = nuovoCursore < 0 ? esito.size() : nuovoCursore;
    }
    return esito;
}

} // namespace

// Counts UTF-16 units but not low surrogates, so a pair counts once. For example, "a" followed by
// one emoji outside the BMP is 3 units and 2 characters.
int LunghezzaCaratteri(const QString& testo) {
    int n = 0;
    for (const QChar c : testo) {
        n += c.isLowSurrogate() ? 0 : 1;
    }
    return n;
}

QString PrimiCaratteri(const QString& testo, int massimo) {
    int n = 0;
    qsizetype i = 0;
    while (i < testo.size() && n < massimo) {
        // A high surrogate takes the next unit with it. A high surrogate that is the last unit
        // counts alone.
        i += (testo[i].isHighSurrogate() && i + 1 < testo.size()) ? 2 : 1;
        ++n;
    }
    return testo.left(i);
}

QString TestoRiga(const QString& testo, qsizetype* cursore) {
    return pulisci(testo, false, cursore);
}

QString TestoNote(const QString& testo) {
    return pulisci(testo, true, nullptr);
}

// With no apostrophe, the string is returned as it is. Otherwise the text before the first
// apostrophe is copied whole, and each apostrophe from there on is swapped. For example, "l'acqua"
// gives "l`acqua".
QString StringaPerQuery(const QString& stringa) {
    const qsizetype primo = stringa.indexOf(QLatin1Char('\''));
    if (primo < 0) {
        return stringa;
    }
    QString risultato = stringa.left(primo);
    for (qsizetype i = primo; i < stringa.size(); ++i) {
        risultato += stringa[i] == QLatin1Char('\'') ? QLatin1Char('`') : stringa[i];
    }
    return risultato;
}
