// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FlussoAccess.h"

#include "store/Errore.h"

// Throws through Fallisci with the NonDatabase code and an Italian message naming the path, so the
// caller treats a file the reader could not finish as no usable database.
void FallisciAccessDanneggiato(const QString& percorso) {
    Fallisci(CodiceErrore::NonDatabase, QStringLiteral("Access"),
             QStringLiteral("Impossibile leggere il database di Access '%1': il file è "
                            "danneggiato o incompleto. Aprirlo con Access, ripararlo (Compatta "
                            "e ripristina database) e riprovare.")
                 .arg(percorso));
}
