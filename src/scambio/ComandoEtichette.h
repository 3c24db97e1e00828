// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `taccuvelo-scambio etichette ...`: the arguments after the verb; the exit code. Needs a
// QGuiApplication: the labels are painted with the fonts of the printouts.
int EseguiEtichette(const QStringList& argomenti, const QString& archivioPredefinito);
