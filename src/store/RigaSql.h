// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"

#include <QByteArray>
#include <QString>

struct sqlite3_stmt;
class Istruzione;

// An address row in the book's own tables beside Rubrica: its eight texts as columns named
// with a prefix and their number (c0 ... c7).

// "c0, c1, ..." for a statement.
QString NomiColonneRiga(const char* prefisso);
// The same, each declared as text.
QString ColonneRigaTesto(const char* prefisso);
// "IFNULL(c0, '') = ? AND ...": the eight texts equal to eight parameters, a column without
// value as empty.
QString TestiRigaUguali(const char* prefisso);

QString TestoColonna(sqlite3_stmt* q, int i);
QByteArray ByteColonna(sqlite3_stmt* q, int i);
// The eight texts from column `prima` on.
RigaRubrica RigaDa(sqlite3_stmt* q, int prima);
// The eight texts bound from parameter `primo` on.
void LegaRiga(Istruzione& q, int primo, const RigaRubrica& riga);
void LegaByte(Istruzione& q, int indice, const QByteArray& byte);
