// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The lock files beside the book that say who holds it: the program while it runs, a sync while
// it runs. A lock whose process is gone counts as free.
inline QString BloccoProgramma(const QString& libro) {
    return libro + QLatin1String(".programma.lock");
}
inline QString BloccoSincronia(const QString& libro) {
    return libro + QLatin1String(".sincronia.lock");
}
