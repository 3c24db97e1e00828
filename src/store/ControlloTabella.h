// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// Checks made before a table's rows are read: a table that another tool made may not be one
// the windows can open and write. Each throws ErroreTaccuvelo, in Italian, saying what is wrong.

// Rows are opened and written by their rowid: a view or a table without rowids is refused.
void ControllaTipoTabella(sqlite3* db, const QString& percorso, const QString& tabella);

// The book's two tables with their columns in the program's order, each a text column. `q`
// is a statement over all the table's columns.
void ControllaColonne(sqlite3_stmt* q, const QString& tabella, int colonne);
