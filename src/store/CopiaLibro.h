// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A copy of the book at `libro` written to `destinazione` with SQLite's online backup: the book
// as it was at one moment, however the program or another command writes meanwhile. The copy is
// checked (SQLite's integrity check) and takes its name only once whole, so that a failure
// leaves an earlier file there as it was. Gives the address rows it holds. Throws
// ErroreTaccuvelo, in Italian.
qint64 CopiaLibro(const QString& libro, const QString& destinazione);
