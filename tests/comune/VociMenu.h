// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main menu's items, in their order (the row of each in List1).
enum VoceMenu {
    Inserimento,
    Elenco,
    RicercaCognome,
    RicercaLibera,
    InserisciMittente,
    StampaMittente,
    Uscita
};
