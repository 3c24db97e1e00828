// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a record source over a database file, as a window does, and tells the outcome on stdout:
// "OK <rows>" or "ERRORE <number> <description>". For the tests run as another user.
// Usage: apri_prova <database> <query>
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: apri_prova <database> <query>\n");
        return 2;
    }
    try {
        OrigineRecord origine(QString::fromUtf8(argv[1]));
        origine.ApriOrigine(QString::fromUtf8(argv[2]));
        origine.MuoviPrimo();
        std::printf("OK %d\n", origine.Conteggio());
    } catch (const ErroreTaccuvelo& e) {
        std::printf("ERRORE %d %s\n", e.record().numero, qPrintable(e.record().descrizione));
    }
    return 0;
}
