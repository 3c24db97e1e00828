// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Confronto.h"

#include <QList>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <unicode/ucol.h>
#include <vector>

namespace {

// Only A to Z are lowered; every other byte, including the bytes of UTF-8 sequences, is returned
// unchanged.
unsigned char minuscolaAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool tuttoAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// Both sides are decoded from UTF-8 and compared by Qt with case ignored; malformed bytes are
// decoded by Qt's own rules.
int ConfrontaSenzaMaiuscoleUtf8(std::string_view a, std::string_view b) {
    return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                            QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                            Qt::CaseInsensitive);
}

// Returns the difference of the first unequal lowered bytes: "ab" against "AC" gives 'b' - 'c' =
// -1. With equal prefixes the shorter sorts first: "Rossi" against "ROSSINI" gives 5 - 7 = -2.
int collazione(void*, int lungA, const void* a, int lungB, const void* b) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = std::min(lungA, lungB);
    for (int i = 0; i < n; ++i) {
        if (pa[i] >= 0x80 || pb[i] >= 0x80) {
            // Beyond ASCII: fold the rest as Unicode text; the prefix is equal already.
            return ConfrontaSenzaMaiuscoleUtf8(
                std::string_view(reinterpret_cast<const char*>(pa + i),
                                 static_cast<size_t>(lungA - i)),
                std::string_view(reinterpret_cast<const char*>(pb + i),
                                 static_cast<size_t>(lungB - i)));
        }
        const int d = minuscolaAscii(pa[i]) - minuscolaAscii(pb[i]);
        if (d != 0) {
            return d;
        }
    }
    return lungA - lungB;
}

// Case-insensitive search of an ASCII needle in ASCII text.
bool contieneAscii(std::string_view testo, std::string_view ago) {
    // An empty needle is found in any text, the empty text included.
    if (ago.empty()) {
        return true;
    }
    if (ago.size() > testo.size()) {
        return false;
    }
    const unsigned char primo = minuscolaAscii(static_cast<unsigned char>(ago[0]));
    // Each start where the first lowered byte agrees is checked byte by byte; the bound keeps `i +
    // j` inside the text.
    for (size_t i = 0; i + ago.size() <= testo.size(); ++i) {
        if (minuscolaAscii(static_cast<unsigned char>(testo[i])) != primo) {
            continue;
        }
        size_t j = 1;
        while (j < ago.size() && minuscolaAscii(static_cast<unsigned char>(testo[i + j])) ==
                                     minuscolaAscii(static_cast<unsigned char>(ago[j]))) {
            ++j;
        }
        if (j == ago.size()) {
            return true;
        }
    }
    return false;
}

char32_t piegaCarattere(char32_t c) {
    // Code points beyond ASCII use Qt's simple case folding, one code point to one, so a pattern
    // element and a text character stay one to one.
    return c < 0x80 ? minuscolaAscii(static_cast<unsigned char>(c)) : QChar::toCaseFolded(c);
}

// The code point at `i` and its length in bytes; a byte that starts no valid sequence reads as
// U+FFFD, as the program's texts read it.
std::pair<char32_t, size_t> decodifica(std::string_view t, size_t i) {
    // Example: "È" is C3 88; the lead byte gives n = 2 and c = 0x03, then c = (0x03 << 6) | 0x08 =
    // 0xC8.
    const auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    size_t n = 0;
    char32_t c = 0;
    char32_t minimo = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        c = b0 & 0x1F;
        minimo = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        c = b0 & 0x0F;
        minimo = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        c = b0 & 0x07;
        minimo = 0x10000;
    } else {
        // Any invalid lead byte, a lone continuation byte among them, reads as one U+FFFD and
        // advances one byte, so a scan always moves forward.
        return {0xFFFD, 1};
    }
    // A sequence cut short by the end of the text is invalid too.
    if (i + n > t.size()) {
        return {0xFFFD, 1};
    }
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(t[i + k]);
        if ((b & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF, and
    // surrogates.
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {c, n};
}

// A literal holds its folded code point; % and _ carry none.
struct Elemento {
    enum Tipo { Letterale, Qualsiasi, Uno } tipo;
    char32_t carattere;
};

// The pattern, folded and parsed once per statement.
struct ModelloLike {
    std::vector<Elemento> elementi;
    // Only "%": every value matches.
    bool tutto = false;
    // Set when the pattern is %literal%: an ASCII literal in ASCII text is a byte search.
    bool soloContiene = false;
    std::string letteraleUtf8;
    bool letteraleAscii = false;
    // A folded letter beyond ASCII: no text made only of ASCII can match.
    bool piegatoNonAscii = false;
};

ModelloLike analizza(const QString& modello, QChar escape) {
    ModelloLike m;
    const QList<uint> punti = modello.toUcs4();
    // A null escape becomes 0xFFFFFFFF, which no code point equals, so the pattern then has no
    // escape.
    const char32_t esc = escape.isNull() ? 0xFFFFFFFF : escape.unicode();
    for (qsizetype i = 0; i < punti.size(); ++i) {
        const char32_t c = punti[i];
        // The escaped character is always literal, % and _ included; an escape that ends the
        // pattern falls through and is read like any other character.
        if (c == esc && i + 1 < punti.size()) {
            m.elementi.push_back({Elemento::Letterale, static_cast<char32_t>(punti[++i])});
        } else if (c == U'%') {
            // Runs of % collapse into one, so "%%" counts as `tutto` and the backtracking keeps a
            // single star.
            if (m.elementi.empty() || m.elementi.back().tipo != Elemento::Qualsiasi) {
                m.elementi.push_back({Elemento::Qualsiasi, 0});
            }
        } else if (c == U'_') {
            m.elementi.push_back({Elemento::Uno, 0});
        } else {
            m.elementi.push_back({Elemento::Letterale, c});
        }
    }
    const size_t n = m.elementi.size();
    // An empty pattern is not `tutto`: it has no elements and matches only empty text.
    m.tutto = n == 1 && m.elementi.front().tipo == Elemento::Qualsiasi;
    // For "%abc%" the elements are %, a, b, c, %, and the literal is "abc"; "%a_c%" is not all
    // literals, so it keeps the general match. An escaped % in the middle counts as a literal.
    if (n >= 2 && m.elementi.front().tipo == Elemento::Qualsiasi &&
        m.elementi.back().tipo == Elemento::Qualsiasi) {
        std::u32string lettere;
        bool tuttiLetterali = true;
        for (size_t i = 1; i + 1 < n; ++i) {
            tuttiLetterali = tuttiLetterali && m.elementi[i].tipo == Elemento::Letterale;
            lettere.push_back(m.elementi[i].carattere);
        }
        if (tuttiLetterali) {
            m.letteraleUtf8 =
                QString::fromUcs4(lettere.data(), static_cast<qsizetype>(lettere.size()))
                    .toStdString();
            m.letteraleAscii = tuttoAscii(m.letteraleUtf8);
            m.soloContiene = true;
        }
    }
    // Folding comes after the literal was taken, so `letteraleUtf8` keeps its case and
    // contieneAscii folds both sides as it compares.
    for (Elemento& e : m.elementi) {
        if (e.tipo == Elemento::Letterale) {
            e.carattere = piegaCarattere(e.carattere);
            m.piegatoNonAscii = m.piegatoNonAscii || e.carattere >= 0x80;
        }
    }
    return m;
}

// Glob match over the UTF-8 text, each character folded as it is read, with backtracking on the
// last %: linear for the usual patterns.
bool confrontaElementi(const std::vector<Elemento>& el, std::string_view t) {
    size_t p = 0, i = 0, stellaP = SIZE_MAX, stellaI = 0;
    while (i < t.size()) {
        // Marks the last % seen and the text position where it began to absorb; reaching a new %
        // drops any earlier fallback.
        if (p < el.size() && el[p].tipo == Elemento::Qualsiasi) {
            stellaP = p++;
            stellaI = i;
            continue;
        }
        if (p < el.size()) {
            const auto [c, lung] = decodifica(t, i);
            // _ takes one whole code point, not one byte, so "_" matches "è" (two bytes).
            if (el[p].tipo == Elemento::Uno || el[p].carattere == piegaCarattere(c)) {
                ++p;
                i += lung;
                continue;
            }
        }
        if (stellaP == SIZE_MAX) {
            return false;
        }
        // Goes back to just after the last %, which now absorbs one more code point. For "a%c" on
        // "abc", 'b' fails against 'c', the % takes "b", and 'c' then matches, so p reaches 3.
        p = stellaP + 1;
        stellaI += decodifica(t, stellaI).second;
        i = stellaI;
    }
    // Trailing % elements match the empty rest of the text.
    while (p < el.size() && el[p].tipo == Elemento::Qualsiasi) {
        ++p;
    }
    return p == el.size();
}

bool corrisponde(const ModelloLike& m, std::string_view testo) {
    if (m.tutto) {
        return true;
    }
    // Text of ASCII only folds only to ASCII, so a folded literal beyond ASCII can never match it.
    if (tuttoAscii(testo)) {
        if (m.piegatoNonAscii) {
            return false;
        }
        if (m.soloContiene && m.letteraleAscii) {
            return contieneAscii(testo, m.letteraleUtf8);
        }
    }
    return confrontaElementi(m.elementi, testo);
}

void liberaModello(void* p) {
    delete static_cast<ModelloLike*>(p);
}

// SQLite passes the pattern as argv[0], the text as argv[1] and the escape as argv[2]; a NULL in
// any of them gives NULL, as SQL's LIKE does.
void funzioneLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The parsed pattern is cached on argument 0 and reused for as long as SQLite keeps that
    // argument's aux data, so a constant pattern is parsed once per statement rather than once per
    // row.
    auto* modello = static_cast<ModelloLike*>(sqlite3_get_auxdata(ctx, 0));
    if (!modello) {
        QChar escape;
        if (argc == 3) {
            const QString e =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
            if (e.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = e.front();
        }
        const QString testoModello =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        modello = new ModelloLike(analizza(testoModello, escape));
        // SQLite owns the pattern from here on and frees it through liberaModello.
        sqlite3_set_auxdata(ctx, 0, modello, liberaModello);
        // SQLite may have dropped it already; fetch it back to know who owns it.
        modello = static_cast<ModelloLike*>(sqlite3_get_auxdata(ctx, 0));
        if (!modello) {
            // Without the cache, the pattern is parsed again and used for this row only.
            ModelloLike temporaneo = analizza(testoModello, escape);
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(
                ctx, corrisponde(temporaneo, std::string_view(t, sqlite3_value_bytes(argv[1]))));
            return;
        }
    }
    // Text is fetched before its byte count, the order SQLite's docs give for reading both.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx,
                       corrisponde(*modello, std::string_view(t, sqlite3_value_bytes(argv[1]))));
}

// A connection's collator, opened at its first comparison: most connections (the sender's, an
// entry window's) never sort, and ICU's collation data need not be read for them. SQLite calls
// a connection's collation from one thread at a time.
struct CollatoreDellaConnessione {
    std::unique_ptr<CollatoreItaliano> collatore;
};

int collazioneItaliana(void* dati, int lungA, const void* a, int lungB, const void* b) {
    auto* c = static_cast<CollatoreDellaConnessione*>(dati);
    // Built on the first comparison of this connection and kept until chiudiCollatore runs.
    if (!c->collatore) {
        c->collatore = std::make_unique<CollatoreItaliano>();
    }
    return c->collatore->confronta(
        std::string_view(static_cast<const char*>(a), static_cast<size_t>(lungA)),
        std::string_view(static_cast<const char*>(b), static_cast<size_t>(lungB)));
}

// SQLite calls this when the collation is replaced or the connection closes, freeing the object
// made in InstallaConfrontoSenzaMaiuscole.
void chiudiCollatore(void* dati) {
    delete static_cast<CollatoreDellaConnessione*>(dati);
}

const CollatoreItaliano& collatoreDelProgramma() {
    // A function-local static: built once, on first use, with thread-safe initialisation.
    static const CollatoreItaliano collatore;
    return collatore;
}

} // namespace

void InstallaConfrontoSenzaMaiuscole(sqlite3* db) {
    // The plain collation needs neither state nor destructor; the Italian one gets its own holder,
    // owned by SQLite from here on.
    sqlite3_create_collation_v2(db, CollazioneSenzaMaiuscole, SQLITE_UTF8, nullptr, collazione,
                                nullptr);
    sqlite3_create_collation_v2(db, CollazioneItaliana, SQLITE_UTF8, new CollatoreDellaConnessione,
                                collazioneItaliana, chiudiCollatore);
    // Harmless: it only compares, so a book's own CHECK or index may use it with an untrusted
    // schema, as it used SQLite's own LIKE.
    const int opzioni = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // Both arities are registered: two arguments for plain LIKE, three for LIKE ... ESCAPE.
    sqlite3_create_function(db, "like", 2, opzioni, nullptr, funzioneLike, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, opzioni, nullptr, funzioneLike, nullptr, nullptr);
}

bool UgualiSenzaMaiuscole(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

int ConfrontaSenzaMaiuscole(const QString& a, const QString& b) {
    return collatoreDelProgramma().confronta(a, b);
}

// No cache here: the pattern is parsed on every call.
bool CorrispondeLike(const QString& modello, const QString& testo, QChar escape) {
    const std::string utf8 = testo.toStdString();
    return corrisponde(analizza(modello, escape), utf8);
}

CollatoreItaliano::CollatoreItaliano() {
    UErrorCode stato = U_ZERO_ERROR;
    mCollatore = ucol_open("it", &stato);
    // Without a collator mRango stays all zero, so every comparison falls to confrontaIcu and from
    // there to Qt's case-insensitive compare.
    if (U_FAILURE(stato)) {
        mCollatore = nullptr;
        return;
    }
    // Secondary strength ignores letter case, the third level, while still telling accents apart.
    ucol_setStrength(mCollatore, UCOL_SECONDARY);
    // The collator's own order of the printable ASCII characters, each alone: equal ranks for
    // the two cases of a letter. A character the collator ignores gets no rank.
    std::vector<char> caratteri;
    // The 95 printable characters, 0x20 to 0x7E.
    for (char c = 0x20; c < 0x7F; ++c) {
        caratteri.push_back(c);
    }
    // The stable sort keeps characters the collator finds equal, such as 'a' and 'A', side by
    // side.
    std::stable_sort(caratteri.begin(), caratteri.end(), [this](char x, char y) {
        return confrontaIcu(std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
    });
    unsigned char rango = 0;
    for (size_t i = 0; i < caratteri.size(); ++i) {
        const std::string_view c(&caratteri[i], 1);
        // The rank rises only where a character differs from the one before it, so "a A b B" gets
        // ranks 1 1 2 2; ranks start at 1, leaving 0 to mean no rank.
        if (i == 0 || confrontaIcu(std::string_view(&caratteri[i - 1], 1), c) != 0) {
            ++rango;
        }
        // A character that compares equal to the empty text is ignorable: it keeps rank 0, which
        // sends any text containing it to ICU.
        if (confrontaIcu(c, std::string_view()) != 0) {
            mRango[static_cast<unsigned char>(caratteri[i])] = rango;
        }
    }
}

CollatoreItaliano::~CollatoreItaliano() {
    if (mCollatore) {
        ucol_close(mCollatore);
    }
}

int CollatoreItaliano::confrontaIcu(std::string_view a, std::string_view b) const {
    if (!mCollatore) {
        return ConfrontaSenzaMaiuscoleUtf8(a, b);
    }
    UErrorCode stato = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(mCollatore, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &stato);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int CollatoreItaliano::confronta(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        // One non-ASCII or unranked byte hands both whole texts to ICU, whose answer can depend on
        // more than the bytes that differ.
        if (ca >= 0x80 || cb >= 0x80 || !mRango[ca] || !mRango[cb]) {
            return confrontaIcu(a, b);
        }
        // The first unequal rank decides: "Rossi" against "ROSSO" is settled by the ranks of 'i'
        // and 'o'.
        if (mRango[ca] != mRango[cb]) {
            return mRango[ca] < mRango[cb] ? -1 : 1;
        }
    }
    // Same length and equal ranks throughout, as with "rossi" and "ROSSI": equal at secondary
    // strength.
    if (a.size() == b.size()) {
        return 0;
    }
    const std::string_view& lunga = a.size() > b.size() ? a : b;
    const auto c = static_cast<unsigned char>(lunga[n]);
    // An unranked extra character may be ignorable and make the texts equal, so ICU decides; a
    // ranked one puts the shorter text first, as "CANTU" before "CANTUCCI".
    if (c >= 0x80 || !mRango[c]) {
        return confrontaIcu(a, b);
    }
    return a.size() < b.size() ? -1 : 1;
}

int CollatoreItaliano::confronta(const QString& a, const QString& b) const {
    // Both texts are converted to UTF-8 so the byte table and ucol_strcollUTF8 apply.
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return confronta(std::string_view(ua.constData(), static_cast<size_t>(ua.size())),
                     std::string_view(ub.constData(), static_cast<size_t>(ub.size())));
}
