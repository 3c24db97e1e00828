// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vcard/Ingresso.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// One record read from a file: where it stands (line of a CSV, number of a card) and its texts
// as read, before the book's rules are applied: as text in `campi`, or, when `inUtf8`, as UTF-8
// bytes in `testiUtf8` (a reader that has them so spares two conversions a text), which stay
// valid until the reader's next record. `utf8` is room a reader may keep them in.
struct RecordLetto {
    int posizione = 0;
    RigaRubrica campi;
    TestiRigaUtf8 testiUtf8;
    TestiLetti utf8;
    bool inUtf8 = false;
    QString capLetto;     // the postcode as read, when the reader gave it back its leading zeros
    QStringList lasciati; // values the book has no place for: "TELEFONO, Work Phone: 06 2"
};

// A file's records, one at a time, in the file's order. A reader throws ErroreTaccuvelo naming
// the line where the file stops being of its format.
class Lettore {
  public:
    virtual ~Lettore() = default;
    // The next record; false after the last one.
    virtual bool prossimo(RecordLetto& record) = 0;
    // Columns or properties found and not placed in the book, once every record is read.
    virtual QStringList nonImportati() const = 0;
    // False when there were too many to keep them all: those named are only the first.
    virtual bool nonImportatiTutti() const { return true; }
    // How the report names a record's place: "riga" for a CSV, "scheda" for a vCard.
    virtual QString unita() const = 0;
    // About how many records the file holds: room to make for them, and whether a progress bar
    // is worth showing.
    virtual int stimaRecord() const = 0;
    // How much of the file is read, from 0 to 1, for the progress bar.
    virtual double frazioneLetta() const = 0;
};

// Takes off the apostrophe this program's CSV export puts before a text a spreadsheet would take
// for a formula ("'=SOMMA(1;2)"), as the text comes back in a CSV or in a sheet saved from it.
inline void TogliApostrofoDiDifesa(QString& campo) {
    if (campo.size() > 1 && campo[0] == u'\'' && QStringView(u"=+-@\t\n").contains(campo[1])) {
        campo.remove(0, 1);
    }
}
inline void TogliApostrofoDiDifesa(std::string_view& campo) {
    if (campo.size() > 1 && campo[0] == '\'' &&
        std::string_view("=+-@\t\n").find(campo[1]) != std::string_view::npos) {
        campo.remove_prefix(1);
    }
}
