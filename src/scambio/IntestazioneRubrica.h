// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scambio/Lettura.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

// A postcode a spreadsheet stored as a number ("184" for 00184) with its leading zeros, when
// the address is Italian: its country is Italy, or, with no country given, its province is an
// Italian province's code. Any other text as it is.
QString CapConGliZeri(const QString& cap, const QString& paese, const QString& provincia);

// A file's header (a CSV's first line, a spreadsheet's first row, an Access table's columns)
// placed in the book's columns: this program's own names or those of the common contact
// exports, compared without regard to case and accents. What it cannot place is named.
class IntestazioneRubrica final {
  public:
    // Throws ErroreTaccuvelo with `seNessuna` when no name is known.
    IntestazioneRubrica(const QStringList& nomi, const QString& seNessuna);
    // The names of the columns that fill nothing.
    const QStringList& nonImportate() const { return mNonImportati; }
    // The book's row of one record's fields, with what it leaves out and where it stands.
    void riempi(const QStringList& campi, int posizione, RecordLetto& letto) const;
    // The same from UTF-8 fields, when the header names each of the book's columns at most once
    // and nothing else (this program's own CSV) and the record has a surname, no postcode to
    // complete and no colon: the fields go to their columns as they are, the row's texts views of
    // them. False otherwise, and the record is for `riempi`.
    bool riempiDiretta(const std::vector<std::string_view>& campi, int posizione,
                       RecordLetto& letto) const;

  private:
    std::optional<std::array<int, NumeroColonneRubrica>> colonneDirette() const;

    QStringList mIntestazione;
    QStringList mNonImportati;
    // For each destination, the columns that fill it, in the order of preference.
    std::vector<QList<int>> mColonne;
    // When the header is such: the field of each of the book's columns, -1 for none.
    std::optional<std::array<int, NumeroColonneRubrica>> mDiretta;
};
