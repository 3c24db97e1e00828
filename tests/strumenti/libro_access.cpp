// SPDX-License-Identifier: GPL-3.0-or-later
// Writes an old book in Access (Jet 4) format to the path given, for the end-to-end test; with
// a number after it, that many more rows.
#include "comune/FileJet4.h"

#include <QFile>
#include <cstdlib>

int main(int argc, char** argv) {
    // One argument, or two; anything else ends with 2.
    if (argc != 2 && argc != 3) {
        return 2;
    }
    // Rubrica's last column, NOTE, is a memo; Mittente passes an empty memo list, so all its
    // columns are text.
    QList<TabellaJet4> tabelle{
        {QStringLiteral("Rubrica"),
         {"COGNOME", "ATTIVITA", "TELEFONO", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "NOTE"},
         {false, false, false, false, false, false, false, true},
         {{"D`AMICO ANNA", "", "06 1234567", "VIA DELL`ORSO 7", "00186", "ROMA", "RM",
           "cliente dal 2019"},
          {"VERDI LUCA", "IDRAULICO", "02 7654321", "VIA PO 1", "20100", "MILANO", "MI", ""}}},
        {QStringLiteral("Mittente"),
         {"Mittente", "Indirizzo", "Cap", "Citta", "Provincia"},
         {},
         {{"Studio Verdi", "via dell`Arco 3", "40100", "Bologna", "BO"}}}};
    // The count comes from atoi, so a non-number gives no extra rows; they are named "ROSSI 0",
    // "ROSSI 1" and so on.
    for (int i = 0, n = argc == 3 ? std::atoi(argv[2]) : 0; i < n; ++i) {
        tabelle[0].righe << QStringList{QStringLiteral("ROSSI %1").arg(i),
                                        "IDRAULICO",
                                        "06 555",
                                        "VIA ROMA 1",
                                        "00100",
                                        "ROMA",
                                        "RM",
                                        "nota"};
    }
    QFile f(QFile::decodeName(argv[1]));
    const QByteArray dati = FileJet4(tabelle);
    // 0 only when the file opened and every byte was written, 1 otherwise.
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size() ? 0 : 1;
}
