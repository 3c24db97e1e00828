// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `taccuvelo-scambio sincronizza ...`: the arguments after the verb; the exit code.
int EseguiSincronizza(const QStringList& argomenti, const QString& archivioPredefinito);
