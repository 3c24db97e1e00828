// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// The engine's failures that mean the same to everyone who uses the book's file, as the number
// and Italian description the user sees: a file locked by another program, a file or folder
// that may not be written, a file moved away while open, a full disk, a row that breaks a rule
// of the book. None for the others.
struct GuastoMotore {
    qint32 numero;
    QString descrizione;
};
std::optional<GuastoMotore> GuastoComune(int rc, const QString& percorso);
