// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `taccuvelo-scambio cestino [--ripristina N]`: the arguments after the verb; the exit code.
int EseguiCestino(const QStringList& argomenti, const QString& archivioPredefinito);
// `taccuvelo-scambio ripristina COPIA`.
int EseguiRipristina(const QStringList& argomenti, const QString& archivioPredefinito);
