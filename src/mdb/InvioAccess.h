// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The reading process's side: writes the user tables of the Access file `file`, then those of
// `tabelle` it has, row by row, to standard output (records of access/FlussoAccess.h). What the
// reading library complains of on standard error makes the file damaged and is not passed on.
// 0 when all was sent, 1 after a refusal record.
int InviaTabelleAccess(const QString& file, const QStringList& tabelle);
