#pragma once

#include <QStringList>

// `taccuvelo-scambio sincronizza ...`: the arguments after the verb; the exit code.
int EseguiSincronizza(const QStringList& argomenti, const QString& archivioPredefinito);
