// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What converting an old book did.
struct EsitoConversione {
    int righe = 0;         // address rows now in the book
    bool mittente = false; // the sender came over too
    QString conservato;    // where the Access file is kept, byte for byte
};

// Converts the Access book at `percorso` into a book of this program at the same place: its
// "Rubrica" rows (and the first of "Mittente") go into a new file written beside it, and only
// once that is whole and checked does it take the Access file's name; the Access file stays,
// untouched, as "<name>.access" (or "<name>.access-2"... when that is taken). Texts are kept
// whole, line breaks of one-line fields turned to blanks. On any failure nothing changes and
// ErroreTaccuvelo says why (in Italian).
EsitoConversione ConvertiLibroAccess(const QString& percorso);
