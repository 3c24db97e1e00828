// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>

// The companion command's exit codes and what it writes on its outputs, for each verb alike.
inline constexpr int Fatto = 0;
inline constexpr int Rifiutato = 1;
inline constexpr int UsoErrato = 2;

// Writes the text as UTF-8 and flushes, so that the lines keep their order between outputs.
void Scrivi(std::FILE* dove, const QString& testo);
// "1 indirizzo", "2 indirizzi".
QString Indirizzi(qint64 n);
// Tells on standard error what is wrong with the command line, and where the help is; gives
// UsoErrato.
int UsoSbagliatoDetto(const QString& messaggio);
