// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Modulo1.h"

#include "shell/Dialoghi.h"

namespace Modulo1 {
// Both start empty and false at each run.
QString TestoRicerca;
bool RicercaLibera = false;
} // namespace Modulo1

QString TestoErrore(const RecordErrore& errore) {
    // A non-negative number gets a leading space and a negative one none. So 5 gives "Errore  5",
    // with two spaces, and -5 gives "Errore -5".
    const QString numero = errore.numero < 0 ? QString::number(errore.numero)
                                             : QLatin1Char(' ') + QString::number(errore.numero);
    // A lone carriage return separates the heading from the description; the message box turns it
    // into a line break.
    return QStringLiteral("Errore ") + numero + QStringLiteral(" generato da ") + errore.origine +
           QLatin1Char('\r') + errore.descrizione;
}

void GestisciErrore(const RecordErrore& errore) {
    // Number 0 means no failure, so no box is shown.
    if (errore.numero == 0) {
        return;
    }
    dialoghi().messaggio(TestoErrore(errore), Pulsanti::Ok, QStringLiteral("Errore"));
}
