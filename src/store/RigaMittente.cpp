// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/RigaMittente.h"

#include "store/Errore.h"
#include "store/OrigineRecord.h"

void ApriRigaMittente(OrigineRecord& origine) {
    origine.ApriOrigine(QStringLiteral("select * from Mittente"));
    // An empty sender table fails here with a message naming the cause, before MuoviPrimo is asked
    // to move on an empty set.
    if (origine.Conteggio() == 0) {
        Fallisci(CodiceErrore::NessunRecordCorrente, QStringLiteral("Archivio"),
                 QStringLiteral("La tabella Mittente del database è vuota: manca la riga del "
                                "mittente, che un altro programma ha tolto. Il mittente non si "
                                "può mostrare, salvare né stampare finché la tabella non ha di "
                                "nuovo la sua riga."));
    }
    // Only the first row is made current; any further rows of Mittente are left unvisited.
    origine.MuoviPrimo();
}
