// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a restore did.
struct EsitoRipristino {
    qint64 righe = 0;   // the address rows of the book now
    QString conservato; // where the book of before is kept
};

// Puts the copy at `copia` in the place of the book at `libro`. The copy must be a sound book
// (SQLite's integrity check, the address and sender tables). Refused while the program or a sync
// holds the book. The book of before is kept first, in copie/ beside it: as a copy, or, when it
// cannot be read, as its files were. The copy is written into the book through SQLite, so that
// what an interrupted write of the old book left beside it (a journal) is settled first and can
// never be played over the restored book. Throws ErroreTaccuvelo, in Italian.
EsitoRipristino RipristinaLibro(const QString& copia, const QString& libro);
