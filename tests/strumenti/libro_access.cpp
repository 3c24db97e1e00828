// Writes an old book in Access (Jet 4) format to the path given, for the end-to-end test.
#include "comune/FileJet4.h"

#include <QFile>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const QList<TabellaJet4> tabelle{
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
    QFile f(QFile::decodeName(argv[1]));
    const QByteArray dati = FileJet4(tabelle);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size() ? 0 : 1;
}
