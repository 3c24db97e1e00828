// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/FileJet4.h"

#include "access/IntestazioneAccess.h"

#include <QDate>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int Pagina = 4096;
using Byte = std::vector<char>;

// Stores v at p low byte first, whatever the host's byte order; the caller must leave two bytes of
// room at p, as metti32 needs four.
void metti16(char* p, quint16 v) {
    qToLittleEndian(v, p);
}
void metti32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}
// Appends v as two bytes, low one first: 0x1234 becomes 0x34, 0x12.
void aggiungi16(Byte& b, quint16 v) {
    char c[2];
    metti16(c, v);
    b.insert(b.end(), c, c + 2);
}

// UCS-2 little endian; "compressed" (0xFF 0xFE, then one byte a character) when every
// character fits a byte, as Access writes short Latin texts.
Byte testoJet(const QString& t, bool comprimi) {
    Byte b;
    // Starting from `comprimi` means a text asked for uncompressed never takes the one-byte form.
    bool unByte = comprimi;
    for (QChar c : t) {
        // One character that is zero or above 255 rules the short form out for the whole text: "€"
        // (0x20AC) does.
        unByte = unByte && c.unicode() > 0 && c.unicode() < 256;
    }
    // An empty text skips the marker and comes out as zero bytes by either path.
    if (unByte && !t.isEmpty()) {
        b.push_back('\xFF');
        b.push_back('\xFE');
        for (QChar c : t) {
            b.push_back(static_cast<char>(c.unicode()));
        }
        return b;
    }
    // Two bytes a character, low byte first: "A" gives 0x41 0x00.
    for (QChar c : t) {
        aggiungi16(b, c.unicode());
    }
    return b;
}

// One column's layout, as both the row builder and the definition page read it.
struct Colonna {
    QString nome;
    quint8 tipo; // 0x03 integer, 0x04 long, 0x08 date, 0x0A text, 0x0C memo
    bool fissa;
    // Byte offset of a fixed column inside the fixed area, counted from just after the row's
    // two-byte column count; unused for variable columns.
    quint16 offsetFisso;
    // The column's place among the variable columns only, written into its descriptor.
    quint16 numeroVariabile;
    quint16 lunghezza;
};

// Builds the file image in memory a whole page at a time; mFine keeps one entry per page, parallel
// to mFile.
class Scrittore {
  public:
    // Appends a zeroed page and returns its index, 0 on the first call; an mFine of Pagina means
    // no rows yet.
    int nuovaPagina() {
        mFile.resize(mFile.size() + Pagina, '\0');
        mFine.push_back(Pagina);
        return static_cast<int>(mFile.size() / Pagina) - 1;
    }
    // Pointers from here stay valid only until the next nuovaPagina, whose resize may move mFile.
    char* pagina(int n) { return mFile.data() + static_cast<size_t>(n) * Pagina; }

    // A page of rows (data, or long values when `tdef` is 'LVAL').
    int paginaDati(quint32 tdef) {
        const int n = nuovaPagina();
        char* p = pagina(n);
        // Bytes 0 and 1 give the page's kind, bytes 4 to 7 the owner; the row count at 12 starts
        // at zero because the page is fresh.
        p[0] = 0x01;
        p[1] = 0x01;
        metti32(p + 4, tdef);
        mFine[n] = Pagina;
        return n;
    }
    // Puts a row on page n if it fits; its number there, or -1.
    int riga(int n, const Byte& r) {
        char* p = pagina(n);
        const int righe = qFromLittleEndian<quint16>(p + 12);
        const int inizio = mFine[n] - static_cast<int>(r.size());
        // The row must start past the offsets table with its new entry; on an empty page a
        // 100-byte row gets inizio 3996 against 16 needed, so it fits.
        if (inizio < 14 + 2 * (righe + 1)) {
            return -1;
        }
        std::memcpy(p + inizio, r.data(), r.size());
        metti16(p + 14 + 2 * righe, static_cast<quint16>(inizio));
        metti16(p + 12, static_cast<quint16>(righe + 1));
        // Bytes 2 and 3 keep the free space between the table and the rows: 3980 after that first
        // 100-byte row.
        metti16(p + 2, static_cast<quint16>(inizio - (14 + 2 * (righe + 1))));
        mFine[n] = inizio;
        // The row's index on the page: 0 for the first row.
        return righe;
    }

    std::vector<char> mFile;
    std::vector<int> mFine; // where each page's rows begin
};

// A row: fixed columns, then variable ones, the offsets table, the null mask.
Byte rigaJet4(const QList<Colonna>& colonne, const QList<Byte>& valori, const QList<bool>& nulli) {
    const auto n = static_cast<quint16>(colonne.size());
    Byte r;
    aggiungi16(r, n);
    // The fixed area runs to the end of the furthest fixed column: the catalog's Id 0+4, Type 4+2
    // and Flags 6+4 make it 10 bytes.
    int fisse = 0;
    for (const Colonna& c : colonne) {
        if (c.fissa) {
            fisse = std::max(fisse, c.offsetFisso + c.lunghezza);
        }
    }
    // The area is zero-filled first, so bytes no fixed value covers stay zero.
    r.resize(2 + static_cast<size_t>(fisse), '\0');
    std::vector<quint16> scostamenti;
    for (int i = 0; i < colonne.size(); ++i) {
        const Colonna& c = colonne[i];
        if (c.fissa) {
            std::memcpy(r.data() + 2 + c.offsetFisso, valori[i].data(), valori[i].size());
        } else {
            // Each variable column's start is recorded even when it is null, so a null one has no
            // length: the next offset equals it.
            scostamenti.push_back(static_cast<quint16>(r.size()));
            if (!nulli[i]) {
                r.insert(r.end(), valori[i].begin(), valori[i].end());
            }
        }
    }
    aggiungi16(r, static_cast<quint16>(r.size())); // end of the data
    // Offsets go out in reverse: the last variable column's first.
    for (auto i = scostamenti.rbegin(); i != scostamenti.rend(); ++i) {
        aggiungi16(r, *i);
    }
    aggiungi16(r, static_cast<quint16>(scostamenti.size()));
    // One bit a column, set when the value is present: 8 columns take one byte, 9 take two.
    Byte maschera((n + 7) / 8, '\0');
    for (int i = 0; i < colonne.size(); ++i) {
        if (!nulli[i]) {
            maschera[static_cast<size_t>(i / 8)] |= static_cast<char>(1 << (i % 8));
        }
    }
    r.insert(r.end(), maschera.begin(), maschera.end());
    return r;
}

// The table's definition page; `mappe` is the data pointer of its usage map row, the free
// pages map the row after it.
void definizione(Scrittore& s, int pagina, const QList<Colonna>& colonne, quint32 righe,
                 bool diSistema, quint32 mappe) {
    char* p = s.pagina(pagina);
    p[0] = 0x02;
    p[1] = 0x01;
    // The definition is built in b from byte 0 and copied onto the page at the end; its first 63
    // bytes are the fixed header.
    Byte b(63, '\0');
    metti32(b.data() + 16, righe);
    b[40] = diSistema ? 0x53 : 0x4E;
    quint16 variabili = 0;
    for (const Colonna& c : colonne) {
        variabili += c.fissa ? 0 : 1;
    }
    metti16(b.data() + 41, static_cast<quint16>(colonne.size()));
    metti16(b.data() + 43, variabili);
    metti16(b.data() + 45, static_cast<quint16>(colonne.size()));
    // The free pages map is named as the row right after the usage map, which the mappe lambda in
    // FileJet4 keeps true.
    metti32(b.data() + 55, mappe);
    metti32(b.data() + 59, mappe + 1);
    // A 25-byte descriptor per column: type, its number at 5 and 9, variable index at 7, flags at
    // 15, fixed offset at 21, length at 23.
    for (int i = 0; i < colonne.size(); ++i) {
        const Colonna& c = colonne[i];
        Byte d(25, '\0');
        d[0] = static_cast<char>(c.tipo);
        metti16(d.data() + 5, static_cast<quint16>(i));
        metti16(d.data() + 7, c.fissa ? 0 : c.numeroVariabile);
        metti16(d.data() + 9, static_cast<quint16>(i));
        const bool testo = c.tipo == 0x0A || c.tipo == 0x0C;
        metti16(d.data() + 11, testo ? 0x409 : 0);
        // Bit 0x01 marks a fixed column; 0x02 is set on every column.
        d[15] = static_cast<char>((c.fissa ? 0x01 : 0) | 0x02);
        d[16] = testo ? 0x01 : 0;
        metti16(d.data() + 21, c.fissa ? c.offsetFisso : 0);
        metti16(d.data() + 23, c.lunghezza);
        b.insert(b.end(), d.begin(), d.end());
    }
    for (const Colonna& c : colonne) {
        // Names come after all descriptors: a two-byte byte count, then uncompressed UCS-2, so
        // "Id" writes 4 and four bytes.
        const Byte nome = testoJet(c.nome, false);
        aggiungi16(b, static_cast<quint16>(nome.size()));
        b.insert(b.end(), nome.begin(), nome.end());
    }
    aggiungi16(b, 0xFFFF);
    // The length at 8 counts what follows the first eight bytes.
    metti32(b.data() + 8, static_cast<quint32>(b.size() - 8));
    std::memcpy(p, b.data(), 8);
    std::memcpy(p + 8, b.data() + 8, b.size() - 8);
    // The copy wrote b's zero bytes over the kind set at the start, so it is set again.
    p[0] = 0x02;
    p[1] = 0x01;
    // Free space at 2: a 300-byte definition leaves 4096 - 300 - 8 = 3788.
    metti16(p + 2, static_cast<quint16>(Pagina - b.size() - 8));
}

// A usage map of type 0 with `pagine` marked: its first page, then a bit a page from there to
// the last one (at least 512 pages, as Access writes it).
Byte mappa(const std::vector<int>& pagine) {
    // An empty list gives first and last page 0 and no bits set, as the empty free pages map
    // needs.
    const int prima = pagine.empty() ? 0 : *std::min_element(pagine.begin(), pagine.end());
    const int ultima = pagine.empty() ? 0 : *std::max_element(pagine.begin(), pagine.end());
    // One type byte (left 0), four for the first page, then the bitmap, at least 64 bytes: pages 5
    // to 600 need 595 / 8 + 1 = 75.
    Byte m(1 + 4 + static_cast<size_t>(std::max(64, (ultima - prima) / 8 + 1)), '\0');
    metti32(m.data() + 1, static_cast<quint32>(prima));
    for (int n : pagine) {
        // Page n sets bit (n - prima) % 8 of byte 5 + (n - prima) / 8: with prima 5, page 14 sets
        // bit 1 of byte 6.
        m[static_cast<size_t>(5 + (n - prima) / 8)] |= static_cast<char>(1 << ((n - prima) % 8));
    }
    return m;
}

} // namespace

QByteArray FileJet4(const QList<TabellaJet4>& tabelle, const ProtezioneJet4& protezione) {
    Scrittore s;
    // Pages 0 to 3 are placed first, so the first table's definition lands on page 4; page 0 stays
    // blank until the header is written last.
    s.nuovaPagina();                      // 0: the database definition
    const int pagMappe = s.paginaDati(0); // 1: every table's usage maps
    s.nuovaPagina();                      // 2: MSysObjects' definition
    // The catalog's rows are owned by page 2, its definition.
    const int pagCatalogo = s.paginaDati(2);

    // Each table: a definition page, data pages, long values on pages of their own.
    struct Fatta {
        // This page's index also serves as owner number on the table's data pages and as its Id in
        // the catalog.
        int definizione;
        std::vector<int> dati;
        quint32 righe;
        QList<Colonna> colonne;
    };
    QList<Fatta> fatte;
    for (const TabellaJet4& t : tabelle) {
        // The definition page is taken before any row, so it comes before the table's data and
        // long value pages.
        Fatta f{s.nuovaPagina(), {}, static_cast<quint32>(t.righe.size()), {}};
        quint16 variabili = 0;
        quint16 fisse = 0;
        for (int i = 0; i < t.colonne.size(); ++i) {
            // The memo and data lists may be shorter than the columns; a missing entry counts as
            // false, and a date flag wins over memo.
            const bool memo = i < t.memo.size() && t.memo[i];
            if (i < t.data.size() && t.data[i]) {
                // Dates sit fixed, eight bytes each at a running offset: two date columns take
                // offsets 0 and 8.
                f.colonne << Colonna{t.colonne[i], 0x08, true, fisse, 0, 8};
                fisse += 8;
                continue;
            }
            f.colonne << Colonna{t.colonne[i], static_cast<quint8>(memo ? 0x0C : 0x0A), false, 0,
                                 variabili++,  static_cast<quint16>(memo ? 0 : 510)};
        }
        // -1: the table has no data page yet.
        int corrente = -1;
        for (const QStringList& r : t.righe) {
            QList<Byte> valori;
            QList<bool> nulli;
            for (int i = 0; i < f.colonne.size(); ++i) {
                // A row shorter than the columns leaves the rest as null QStrings, so NULL values.
                const QString v = i < r.size() ? r[i] : QString();
                nulli << v.isNull();
                // Whole days as a little-endian double: "1900-01-01" gives 2.0; the null flag
                // above still marks a NULL date.
                if (f.colonne[i].tipo == 0x08) {
                    // Days since 30 December 1899, as Access keeps dates.
                    const double giorni = static_cast<double>(
                        QDate(1899, 12, 30).daysTo(QDate::fromString(v, Qt::ISODate)));
                    Byte d(8, '\0');
                    qToLittleEndian(giorni, d.data());
                    valori << d;
                    continue;
                }
                if (f.colonne[i].tipo != 0x0C) {
                    valori << testoJet(v, true);
                    continue;
                }
                // A memo is its uncompressed text behind a 12-byte header whose first four bytes
                // hold the byte length with one flag bit.
                const Byte testo = testoJet(v, false);
                Byte m(12, '\0');
                // Up to 1000 bytes (500 characters) the text follows the header in the row; a
                // longer one, such as a 1800-character note of 3600 bytes, goes to a page of its
                // own.
                if (testo.size() <= 1000) {
                    metti32(m.data(), static_cast<quint32>(testo.size()) | 0x80000000u);
                    m.insert(m.end(), testo.begin(), testo.end());
                } else {
                    // A long value: the one row of a page of its own.
                    const int lval = s.paginaDati(0x4C41564C); // "LVAL"
                    s.riga(lval, testo);
                    metti32(m.data(), static_cast<quint32>(testo.size()) | 0x40000000u);
                    // Page index shifted left by 8 with row 0 in the low byte, since the long
                    // value is that page's only row.
                    metti32(m.data() + 4, static_cast<quint32>(lval) << 8);
                }
                valori << m;
            }
            const Byte riga = rigaJet4(f.colonne, valori, nulli);
            // Rows fill the current page until one does not fit; a fresh page owned by the
            // definition then takes it.
            if (corrente < 0 || s.riga(corrente, riga) < 0) {
                corrente = s.paginaDati(static_cast<quint32>(f.definizione));
                f.dati.push_back(corrente);
                s.riga(corrente, riga);
            }
        }
        fatte << f;
    }

    // The catalog: one row a table, MSysObjects among them.
    const QList<Colonna> catalogo{{QStringLiteral("Id"), 0x04, true, 0, 0, 4},
                                  {QStringLiteral("Name"), 0x0A, false, 0, 0, 510},
                                  {QStringLiteral("Type"), 0x03, true, 4, 0, 2},
                                  {QStringLiteral("Flags"), 0x04, true, 6, 0, 4},
                                  {QStringLiteral("LvProp"), 0x0B, false, 0, 1, 0}};
    // Every catalog row has Type 1 and a null LvProp; the Id is the table's definition page.
    auto rigaCatalogo = [&](quint32 id, const QString& nome, quint32 bandiere) {
        Byte idB(4), tipo(2), flag(4);
        metti32(idB.data(), id);
        metti16(tipo.data(), 1);
        metti32(flag.data(), bandiere);
        s.riga(pagCatalogo, rigaJet4(catalogo, {idB, testoJet(nome, false), tipo, flag, {}},
                                     {false, false, false, false, true}));
    };
    rigaCatalogo(2, QStringLiteral("MSysObjects"), 0x80000002u);
    for (int i = 0; i < tabelle.size(); ++i) {
        rigaCatalogo(static_cast<quint32>(fatte[i].definizione), tabelle[i].nome, 0);
    }
    // Stores the usage map and an empty free pages map as consecutive rows on page 1 and returns
    // the first as page << 8 | row: 0x100 on the first call.
    auto mappe = [&](const std::vector<int>& pagine) {
        const int usate = s.riga(pagMappe, mappa(pagine));
        if (usate < 0 || s.riga(pagMappe, mappa({})) < 0) {
            // qFatal ends the process.
            qFatal("FileJet4: too many pages for the usage maps' page");
        }
        return (static_cast<quint32>(pagMappe) << 8) | static_cast<quint32>(usate);
    };
    // MSysObjects counts itself, hence one more row than tables; definitions come last because
    // their maps need the data pages found above.
    definizione(s, 2, catalogo, static_cast<quint32>(tabelle.size() + 1), true,
                mappe({pagCatalogo}));
    for (const Fatta& f : fatte) {
        definizione(s, f.definizione, f.colonne, f.righe, false, mappe(f.dati));
    }

    // The first page: its kind, the version, then its masked part: the code page, the pages'
    // key, the password masked with the creation date's whole days.
    char* p = s.pagina(0);
    p[1] = 0x01;
    // Sixteen bytes: the 15-character text and its terminating zero.
    std::memcpy(p + 4, "Standard Jet DB", 16);
    metti32(p + 0x14, 1);
    metti16(p + 0x3C, 1252);
    // The page key goes in here and is masked below with the rest of that range.
    metti32(p + 0x3E, protezione.chiavePagine);
    const double creato = 46000.75; // 9 December 2025, 18:00
    qToLittleEndian(creato, p + 0x72);
    std::array<char, 4> maschera{};
    qToLittleEndian(static_cast<qint32>(creato), maschera.data());
    // 40 bytes: up to 20 characters of the password, low byte first, zeros after, each byte XORed
    // with the repeating four-byte mask; byte 5 is the third character's high byte with
    // maschera[1].
    for (int i = 0; i < 40; ++i) {
        const QChar c = i / 2 < protezione.password.size() ? protezione.password[i / 2] : QChar();
        const auto b = static_cast<char>(i % 2 ? c.unicode() >> 8 : c.unicode() & 0xFF);
        p[0x42 + i] = static_cast<char>(b ^ maschera[static_cast<size_t>(i % 4)]);
    }
    // Every masked field must be written before this call; later writes to that range would go out
    // unmasked.
    Rc4(ChiaveIntestazione, p + InizioMascherato, 128);
    // Page 0 is never passed on; page n gets the key chiavePagine ^ n.
    if (protezione.chiavePagine != 0) {
        for (size_t n = 1; n < s.mFile.size() / Pagina; ++n) {
            Rc4(protezione.chiavePagine ^ static_cast<quint32>(n), s.pagina(static_cast<int>(n)),
                Pagina);
        }
    }
    return QByteArray(s.mFile.data(), static_cast<qsizetype>(s.mFile.size()));
}
