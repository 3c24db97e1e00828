// SPDX-License-Identifier: GPL-3.0-or-later
// The print service as a module of its own: the program loads it, and libcups with it, only
// when a printout starts.

#include "cups/SistemaStampaCups.h"

extern "C" Q_DECL_EXPORT SistemaStampa* taccuvelo_sistema_stampa() {
    static SistemaStampaCups sistema;
    return &sistema;
}
