#pragma once

#include "scambio/Lettura.h"

#include <QByteArray>

// Reads a CSV of addresses with a header row: UTF-8 (with or without BOM) or Windows-1252,
// ";" or "," as separator (told from the header), quoted fields with line breaks inside. The
// header is this program's own eight names or those of the common contact exports; what it
// cannot place is named in the Lettura. Throws ErroreTaccuvelo naming the line when the file is
// not such a CSV.
class LettoreCsv final {
  public:
    static Lettura leggi(const QByteArray& dati);
};
