// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// Passwords in the desktop's keyring (Secret Service), never in a file: qtkeychain's plaintext
// fallback stays off. Each call waits for the keyring's answer; `errore` tells why it failed.
namespace Portachiavi {
bool scrivi(const QString& chiave, const QString& password, QString& errore);
std::optional<QString> leggi(const QString& chiave, QString& errore);
void togli(const QString& chiave);
} // namespace Portachiavi
