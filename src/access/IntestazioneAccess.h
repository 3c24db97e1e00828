// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The first page of an Access file: part of it is masked with RC4 under a fixed key, and it
// tells whether the database has a password or its pages are encrypted.

// The kind of Access database a file is, told by its header ("Standard Jet DB" or "Standard
// ACE DB" at byte 4), not by its name: "Jet 3", "Jet 4" or "ACE". Nothing for any other file.
std::optional<QString> FormatoAccess(const QString& percorso);

// The size of the pages of an Access file of that kind: 2048 bytes in Jet 3, 4096 after.
int PaginaAccess(const QString& formato);

// RC4 over `dati` in place, with a four-byte key stored little-endian. Masking and unmasking are
// the same step.
void Rc4(quint32 chiave, char* dati, qsizetype n);

// The fixed key of the masked part, which starts at byte 0x18 and is 126 bytes long in Jet 3
// files, 128 in Jet 4 and ACE ones.
constexpr quint32 ChiaveIntestazione = 0x6B39DAC7;
constexpr int InizioMascherato = 0x18;

enum class Protezione {
    Nessuna,
    Password, // only Access checks it; the pages are readable
    Cifratura // ACE's Office encryption, which libmdb cannot read
};

// What guards the database whose first page (at least its first 0x7A bytes) is `pagina`.
Protezione ProtezioneAccess(QByteArray pagina);
