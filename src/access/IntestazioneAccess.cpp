// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/IntestazioneAccess.h"

#include <QFile>
#include <QtEndian>
#include <array>
#include <cmath>
#include <utility>

namespace {
// Offsets into the first page: the version byte, zero in Jet 3 files; the page key, nonzero in
// encrypted ACE files; the password's start; and the creation date, a little-endian double.
constexpr int Versione = 0x14;
constexpr int ChiavePagine = 0x3E;
constexpr int PasswordInizio = 0x42;
constexpr int DataCreazione = 0x72;
} // namespace

// Reads only the first 0x18 bytes. The 15-byte signature at byte 4 picks Jet or ACE, and for Jet a
// zero version byte means Jet 3 and any other value Jet 4; an unopenable or shorter file gives
// nothing.
std::optional<QString> FormatoAccess(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray inizio = f.read(0x18);
    if (inizio.size() < 0x18) {
        return std::nullopt;
    }
    const QByteArray tipo = inizio.mid(4, 15);
    const auto versione = static_cast<unsigned char>(inizio[Versione]);
    if (tipo == "Standard ACE DB") {
        return QStringLiteral("ACE");
    }
    if (tipo == "Standard Jet DB") {
        return versione == 0 ? QStringLiteral("Jet 3") : QStringLiteral("Jet 4");
    }
    return std::nullopt;
}

int PaginaAccess(const QString& formato) {
    return formato == QLatin1String("Jet 3") ? 2048 : 4096;
}

void Rc4(quint32 chiave, char* dati, qsizetype n) {
    std::array<unsigned char, 4> k{};
    qToLittleEndian(chiave, k.data());
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<unsigned char>(i);
    }
    // Key schedule: the four key bytes repeat across all 256 positions. The keystream restarts at
    // each call, so one call must cover the whole masked run.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + k[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (qsizetype x = 0, i = 0, j = 0; x < n; ++x) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        dati[x] = static_cast<char>(dati[x] ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

// Works on its own copy of the page, so unmasking here leaves the caller's bytes masked; a page
// too short to hold the date counts as unguarded.
Protezione ProtezioneAccess(QByteArray pagina) {
    if (pagina.size() < DataCreazione + 8) {
        return Protezione::Nessuna;
    }
    // The length is capped at what the page holds: a 122-byte Jet 4 page unmasks min(128, 122 -
    // 24) = 98 bytes.
    const bool jet3 = pagina[Versione] == 0;
    Rc4(ChiaveIntestazione, pagina.data() + InizioMascherato,
        std::min<qsizetype>(jet3 ? 126 : 128, pagina.size() - InizioMascherato));
    // Jet 3 keeps 20 bytes of password as they are; Jet 4 and ACE 40, masked again with the
    // whole days of the creation date.
    QByteArray password = pagina.mid(PasswordInizio, jet3 ? 20 : 40);
    if (!jet3) {
        const double data = qFromLittleEndian<double>(pagina.constData() + DataCreazione);
        // Whole days only: a date of 45000.75 gives 45000, whose four little-endian bytes repeat
        // over the 40 password bytes; a non-finite or huge date masks with zero instead of
        // overflowing the cast.
        const auto giorni =
            std::isfinite(data) && std::abs(data) < 2e9 ? static_cast<qint32>(data) : 0;
        std::array<char, 4> maschera{};
        qToLittleEndian(giorni, maschera.data());
        for (qsizetype i = 0; i < password.size(); ++i) {
            password[i] = static_cast<char>(password[i] ^ maschera[static_cast<size_t>(i % 4)]);
        }
    }
    const bool ace = pagina.mid(4, 15) == "Standard ACE DB";
    // Checked before the password, so an encrypted ACE file is reported as encrypted even if it
    // also has a password.
    if (ace && qFromLittleEndian<quint32>(pagina.constData() + ChiavePagine) != 0) {
        return Protezione::Cifratura;
    }
    return password.count('\0') == password.size() ? Protezione::Nessuna : Protezione::Password;
}
