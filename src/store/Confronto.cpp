#include "store/Confronto.h"

#include <QList>
#include <sqlite3.h>
#include <string_view>
#include <vector>

namespace {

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

int collazione(void*, int lungA, const void* a, int lungB, const void* b) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = std::min(lungA, lungB);
    for (int i = 0; i < n; ++i) {
        if (pa[i] >= 0x80 || pb[i] >= 0x80) {
            // Beyond ASCII: fold the rest as Unicode text; the prefix is equal already.
            return ConfrontaSenzaMaiuscole(
                QString::fromUtf8(reinterpret_cast<const char*>(pa + i), lungA - i),
                QString::fromUtf8(reinterpret_cast<const char*>(pb + i), lungB - i));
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
    if (ago.empty()) {
        return true;
    }
    if (ago.size() > testo.size()) {
        return false;
    }
    const unsigned char primo = minuscolaAscii(static_cast<unsigned char>(ago[0]));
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

std::u32string piega(const QString& s) {
    const QList<uint> punti = s.toCaseFolded().toUcs4();
    return std::u32string(punti.begin(), punti.end());
}

struct Elemento {
    enum Tipo { Letterale, Qualsiasi, Uno } tipo;
    char32_t carattere;
};

// The pattern, folded and parsed once per statement.
struct ModelloLike {
    std::vector<Elemento> elementi;
    // Set when the pattern is %literal% (or a bare literal): matched by a substring search.
    bool soloContiene = false;
    bool soloUguale = false;
    QString letterale;
    std::string letteraleUtf8;
    bool letteraleAscii = false;
};

ModelloLike analizza(const QString& modello, QChar escape) {
    ModelloLike m;
    const QList<uint> punti = modello.toUcs4();
    const char32_t esc = escape.isNull() ? 0xFFFFFFFF : escape.unicode();
    for (qsizetype i = 0; i < punti.size(); ++i) {
        const char32_t c = punti[i];
        if (c == esc && i + 1 < punti.size()) {
            m.elementi.push_back({Elemento::Letterale, static_cast<char32_t>(punti[++i])});
        } else if (c == U'%') {
            if (m.elementi.empty() || m.elementi.back().tipo != Elemento::Qualsiasi) {
                m.elementi.push_back({Elemento::Qualsiasi, 0});
            }
        } else if (c == U'_') {
            m.elementi.push_back({Elemento::Uno, 0});
        } else {
            m.elementi.push_back({Elemento::Letterale, c});
        }
    }
    qsizetype inizio = 0;
    qsizetype fine = m.elementi.size();
    const bool apre = fine > 0 && m.elementi.front().tipo == Elemento::Qualsiasi;
    const bool chiude = fine > 1 && m.elementi.back().tipo == Elemento::Qualsiasi;
    if (apre) {
        ++inizio;
    }
    if (chiude) {
        --fine;
    }
    bool tuttiLetterali = true;
    std::u32string lettere;
    for (qsizetype i = inizio; i < fine; ++i) {
        if (m.elementi[i].tipo != Elemento::Letterale) {
            tuttiLetterali = false;
            break;
        }
        lettere.push_back(m.elementi[i].carattere);
    }
    if (tuttiLetterali) {
        m.letterale = QString::fromUcs4(lettere.data(), static_cast<qsizetype>(lettere.size()));
        m.letteraleUtf8 = m.letterale.toStdString();
        m.letteraleAscii = tuttoAscii(m.letteraleUtf8);
        m.soloContiene = apre && chiude;
        m.soloUguale = !apre && !chiude;
    }
    for (Elemento& e : m.elementi) {
        if (e.tipo == Elemento::Letterale) {
            const QString uno = QString::fromUcs4(&e.carattere, 1).toCaseFolded();
            e.carattere = uno.isEmpty() ? e.carattere : uno.toUcs4().front();
        }
    }
    return m;
}

// Glob match with backtracking on the last %: linear for the usual patterns.
bool confrontaElementi(const std::vector<Elemento>& el, const std::u32string& t) {
    size_t p = 0, i = 0, stellaP = SIZE_MAX, stellaI = 0;
    while (i < t.size()) {
        if (p < el.size() && el[p].tipo == Elemento::Qualsiasi) {
            stellaP = p++;
            stellaI = i;
        } else if (p < el.size() && (el[p].tipo == Elemento::Uno || el[p].carattere == t[i])) {
            ++p;
            ++i;
        } else if (stellaP != SIZE_MAX) {
            p = stellaP + 1;
            i = ++stellaI;
        } else {
            return false;
        }
    }
    while (p < el.size() && el[p].tipo == Elemento::Qualsiasi) {
        ++p;
    }
    return p == el.size();
}

bool corrisponde(const ModelloLike& m, std::string_view testoUtf8) {
    if (m.soloContiene && m.letteraleAscii && tuttoAscii(testoUtf8)) {
        return contieneAscii(testoUtf8, m.letteraleUtf8);
    }
    const QString testo =
        QString::fromUtf8(testoUtf8.data(), static_cast<qsizetype>(testoUtf8.size()));
    if (m.soloContiene) {
        return testo.contains(m.letterale, Qt::CaseInsensitive);
    }
    if (m.soloUguale) {
        return UgualiSenzaMaiuscole(testo, m.letterale);
    }
    return confrontaElementi(m.elementi, piega(testo));
}

void liberaModello(void* p) {
    delete static_cast<ModelloLike*>(p);
}

void funzioneLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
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
        sqlite3_set_auxdata(ctx, 0, modello, liberaModello);
        // SQLite may have dropped it already; fetch it back to know who owns it.
        modello = static_cast<ModelloLike*>(sqlite3_get_auxdata(ctx, 0));
        if (!modello) {
            ModelloLike temporaneo = analizza(testoModello, escape);
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(
                ctx, corrisponde(temporaneo, std::string_view(t, sqlite3_value_bytes(argv[1]))));
            return;
        }
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx,
                       corrisponde(*modello, std::string_view(t, sqlite3_value_bytes(argv[1]))));
}

} // namespace

void InstallaConfrontoSenzaMaiuscole(sqlite3* db) {
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, collazione, nullptr);
    const int opzioni = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "like", 2, opzioni, nullptr, funzioneLike, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, opzioni, nullptr, funzioneLike, nullptr, nullptr);
}

bool UgualiSenzaMaiuscole(const QString& a, const QString& b) {
    return ConfrontaSenzaMaiuscole(a, b) == 0;
}

int ConfrontaSenzaMaiuscole(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

bool CorrispondeLike(const QString& modello, const QString& testo, QChar escape) {
    const std::string utf8 = testo.toStdString();
    return corrisponde(analizza(modello, escape), utf8);
}
