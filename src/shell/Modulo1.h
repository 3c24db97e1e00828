// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Errore.h"

#include <QString>

// State shared by the windows for the whole run: the search typed in the main window and
// whether it is a free search, read by the search window when it loads.
namespace Modulo1 {
extern QString TestoRicerca;
extern bool RicercaLibera;
} // namespace Modulo1

// Shows a failure to the user: "Errore <n> generato da <source>\r<description>", title
// "Errore". A failure numbered 0 shows nothing.
void GestisciErrore(const RecordErrore& errore);

// The text GestisciErrore shows for a failure.
QString TestoErrore(const RecordErrore& errore);

// Runs one handler's steps; a failure stops them and goes to GestisciErrore.
// Returns false when a failure stopped it.
template <typename Passi> bool ConGestioneErrori(Passi&& passi) {
    try {
        passi();
        return true;
    } catch (const ErroreTaccuvelo& e) {
        GestisciErrore(e.record());
        return false;
    }
}
