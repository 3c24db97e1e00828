// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The part of a window's query after its table name ("where ...", "order by ..."), with the
// program's collations named where the query compares or sorts texts: a column sorted by ORDER BY
// takes the Italian order, a column compared with = or <> to a text or a parameter ignores
// letter case, accented letters included. The columns' own collation (SQLite's NOCASE, which
// folds only A to Z) is left to other tools.
QString ConConfrontiDelProgramma(const QString& resto);
