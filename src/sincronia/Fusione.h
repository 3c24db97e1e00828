// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sincronia/SchedaVCard.h"
#include "store/ArchivioScambio.h"

#include <optional>

// Which side a conflict is settled for.
enum class Vincitore { Nessuno, Locale, Server };

// A column changed on both sides to different texts.
struct Conflitto {
    int colonna = 0;
    QString locale;
    QString server;
};

// Three-way merge of a row and its card, column by column, against what each side held after the
// last sync: a column changed on one side goes to the other; changed on both to the same text,
// it is in step; changed on both to different texts, it is a conflict and neither side of it
// changes, unless `vince` settles it one way.
struct Fusione {
    RigaRubrica libro;           // the row as it must become
    RigaRubrica scheda;          // the card's columns as they must become
    ColonneCambiate perLibro{};  // columns the row takes from the card
    ColonneCambiate perScheda{}; // columns the card takes from the row
    ColonneCambiate risolte{};   // conflicts `vince` settled: one side's text overwritten
    RigaRubrica baseLibro;       // what to remember of the row after this sync
    RigaRubrica baseScheda;      // and of the card
    QList<Conflitto> conflitti;

    static Fusione unisci(const RigaRubrica& baseLibro, const RigaRubrica& libro,
                          const RigaRubrica& baseScheda, const RigaRubrica& scheda,
                          Vincitore vince = Vincitore::Nessuno);
    bool cambiaLibro() const;
    bool cambiaScheda() const;
    bool risolta() const;
};
