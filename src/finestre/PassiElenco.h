// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class ModelloElenco;
class OrigineRecord;
class PannelloDettaglio;
class QKeyEvent;
class QListView;

// Steps the list window and the search window take alike, over their list, its model, the detail
// panel and the record source.

// Esc and Enter on the window: Esc runs `esc`; Enter on the list runs `apri`, each through the
// error reporter; Enter on a button presses it. True when the key was taken.
bool TastoElenco(QKeyEvent* e, const QListView* lista, const std::function<void()>& esc,
                 const std::function<void()>& apri);

// Esc on an open row: when the panel holds edits, the apostrophes turned and the user asked
// "Salvare le modifiche al record?". On No the editors get the row back as read. True only when
// the edits are to be saved (the window's re-run writes them).
bool SalvareLeModifiche(PannelloDettaglio& pannello, OrigineRecord& origine);

// Back to the lines: the list usable again, the focus on it, its first line current and shown.
void TornaAlleRighe(QListView* lista, const ModelloElenco& modello);
