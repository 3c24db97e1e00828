// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/TabellaAccess.h"

#include "scambio/Lettura.h"

#include <algorithm>

// When `nome` is empty the reader is asked for "Rubrica". If `prossimaTabella` finds the table,
// construction ends here. Otherwise the file's table list is fetched only to build the message. A
// name that was given gets the first message. The second message points to --tabella and either
// lists the tables or says there are none.
TabellaAccess::TabellaAccess(const QString& file, const QString& nome)
    : mLettura(file, {nome.isEmpty() ? QStringLiteral("Rubrica") : nome}) {
    if (mLettura.prossimaTabella()) {
        return;
    }
    const QStringList tabelle = mLettura.tabelle();
    if (!nome.isEmpty()) {
        IngressoNonValido(
            QStringLiteral("Nel database di Access '%1' non c'è la tabella '%2'.").arg(file, nome));
    }
    IngressoNonValido(
        QStringLiteral("Il database di Access '%1' non ha la tabella Rubrica: indicare con "
                       "--tabella quale importare. %2")
            .arg(file, tabelle.isEmpty() ? QStringLiteral("Non contiene tabelle.")
                                         : QStringLiteral("Le sue tabelle: ") +
                                               tabelle.join(QStringLiteral(", ")) + u'.'));
}

bool TabellaAccess::prossima(QStringList& riga) {
    if (!mLettura.prossima(riga)) {
        // The reader's end, once it found the file sound.
        mLettura.prossimaTabella();
        return false;
    }
    // `mLette` counts only rows actually handed out, so `numeroRiga` is the number of the row just
    // read: 1 after the first successful call, unchanged at the end.
    ++mLette;
    return true;
}

double TabellaAccess::frazioneLetta() const {
    const qint64 righe = mLettura.numeroRighe();
    // The share read is rows read over the reader's row count, capped at 1 in case more rows
    // arrive than were counted. For example, 250 of 1000 gives 0.25. A count of zero or less
    // reports 1.0.
    return righe > 0 ? std::min(1.0, double(mLette) / double(righe)) : 1.0;
}
