// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The rows of a table in another program's file (an Access table, a spreadsheet's first
// sheet), one at a time, under the names of its columns.
class RigheTabella {
  public:
    virtual ~RigheTabella() = default;
    virtual const QStringList& colonne() const = 0;
    // The table's name, where the file has several (an Access file's); else an empty text.
    virtual QString nome() const { return {}; }
    // The next row; false after the last one.
    virtual bool prossima(QStringList& riga) = 0;
    // The number the user knows the last row given by: its row in a spreadsheet (the header
    // is row 1), its place in a table.
    virtual qint64 numeroRiga() const = 0;
    // About how many rows there are.
    virtual qint64 stimaRighe() const = 0;
    // How much of the table is read, from 0 to 1.
    virtual double frazioneLetta() const = 0;
};
