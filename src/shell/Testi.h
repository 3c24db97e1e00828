// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Leading and trailing blanks removed (blanks only, as the user typed them).
inline QString SenzaSpaziEsterni(const QString& testo) {
    qsizetype inizio = 0;
    qsizetype fine = testo.size();
    while (inizio < fine && testo[inizio] == QLatin1Char(' ')) {
        ++inizio;
    }
    while (fine > inizio && testo[fine - 1] == QLatin1Char(' ')) {
        --fine;
    }
    return testo.mid(inizio, fine - inizio);
}
