// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A field editor bound to one column of its window's record source. The source fills it
// whenever the current row changes and reads it back when held edits must be written.
class EditorLegato {
  public:
    virtual ~EditorLegato() = default;
    virtual int colonna() const = 0;
    virtual QString testo() const = 0;
    // Shows a stored text; the editor is then unchanged.
    virtual void riempi(const QString& testo) = 0;
    // True once its text was changed after it was filled, by the user or by the program.
    virtual bool DatiModificati() const = 0;
};
