// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// At start-up: a book in Access format, as the program's earlier version kept it, is offered for
// conversion (Sì converts, No leaves it as it is). True when the book at `percorso` was
// converted. Failures are shown through GestisciErrore.
bool OffriConversioneAccess(const QString& percorso);
