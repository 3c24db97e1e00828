// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

// The address table's columns in their order, with the longest text the windows let a user type.
struct ColonnaRubrica {
    const char* nome;
    int lunghezzaMassima;
};

inline constexpr int NumeroColonneRubrica = 8;
inline constexpr int ColonnaNote = 7;

inline constexpr std::array<ColonnaRubrica, NumeroColonneRubrica> ColonneRubrica{{
    {"COGNOME", 32},
    {"ATTIVITA", 19},
    {"TELEFONO", 33},
    {"INDIRIZZO", 33},
    {"CAP", 5},
    {"CITTA", 25},
    {"PROVINCIA", 2},
    {"NOTE", 79},
}};
