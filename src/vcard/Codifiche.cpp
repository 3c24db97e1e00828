// SPDX-License-Identifier: GPL-3.0-or-later
#include "vcard/Codifiche.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The length of the UTF-8 sequence at `i` (1 for ASCII), or 0 when it is not valid UTF-8
// (overlong forms, surrogates, beyond U+10FFFF, cut short).
int sequenza(const unsigned char* b, qsizetype i, qsizetype n) {
    const unsigned char c = b[i];
    if (c < 0x80) {
        return 1;
    }
    int seguono;
    unsigned char minimo = 0x80;
    unsigned char massimo = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        seguono = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        seguono = 2;
        minimo = c == 0xE0 ? 0xA0 : 0x80;
        massimo = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        seguono = 3;
        minimo = c == 0xF0 ? 0x90 : 0x80;
        massimo = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + seguono >= n || b[i + 1] < minimo || b[i + 1] > massimo) {
        return 0;
    }
    for (int k = 2; k <= seguono; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return seguono + 1;
}

// ASCII from `i` on, eight bytes at a time where it goes on: the first byte that is not.
qsizetype dopoAscii(const unsigned char* b, qsizetype i, qsizetype n) {
    std::uint64_t otto = 0;
    while (i + 8 <= n && (std::memcpy(&otto, b + i, 8), (otto & 0x8080808080808080u) == 0)) {
        i += 8;
    }
    while (i < n && b[i] < 0x80) {
        ++i;
    }
    return i;
}

} // namespace

qsizetype PrimoErroreUtf8(QByteArrayView testo) {
    const auto* b = reinterpret_cast<const unsigned char*>(testo.data());
    const qsizetype n = testo.size();
    for (qsizetype i = dopoAscii(b, 0, n); i < n; i = dopoAscii(b, i, n)) {
        const int l = sequenza(b, i, n);
        if (l == 0) {
            return i;
        }
        i += l;
    }
    return -1;
}

EsameUtf8 EsaminaUtf8(QByteArrayView testo, int primi) {
    const auto* b = reinterpret_cast<const unsigned char*>(testo.data());
    const qsizetype n = testo.size();
    EsameUtf8 e;
    for (qsizetype i = dopoAscii(b, 0, n); i < n; i = dopoAscii(b, i, n)) {
        const int l = sequenza(b, i, n);
        if (l > 0) {
            ++e.sequenzeValide;
            i += l;
            continue;
        }
        if (e.errori.size() < primi) {
            e.errori << i;
        }
        ++e.erroriTotali;
        ++i;
    }
    return e;
}

QString DaWindows1252(QByteArrayView testo) {
    QString esito;
    DaWindows1252(testo, esito);
    return esito;
}

void DaWindows1252(QByteArrayView testo, QString& esito) {
    // 0x80 to 0x9F; the five bytes the code page leaves undefined keep their Latin-1 value.
    static const char16_t alti[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    esito.resize(testo.size());
    QChar* d = esito.data();
    for (const char ch : testo) {
        const auto c = static_cast<unsigned char>(ch);
        *d++ = QChar(c >= 0x80 && c < 0xA0 ? alti[c - 0x80] : char16_t(c));
    }
}

int RigaDi(QByteArrayView testo, qsizetype posizione, int primaRiga) {
    // A line ends with LF, CRLF or, as old Macs wrote, CR alone.
    if (testo.isEmpty()) {
        return primaRiga;
    }
    const char* d = testo.data();
    const char* fine = d + std::min(posizione, testo.size());
    const char* fineTesto = d + testo.size();
    int riga = primaRiga;
    for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '\n', fine - p))); ++p) {
        ++riga;
    }
    for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '\r', fine - p))); ++p) {
        riga += p + 1 == fineTesto || p[1] != '\n';
    }
    return riga;
}
