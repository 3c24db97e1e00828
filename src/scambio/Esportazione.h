// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ArchivioScambio;
class QIODevice;

enum class FormatoScambio { VCard, Csv, Ods };
// vCard 3.0, which every address book takes, or 4.0.
enum class VersioneVCard { V3, V4 };

// Every address row, in the file's order, written to `uscita` as vCards or as CSV.
// Gives how many rows went out.
int Esporta(ArchivioScambio& archivio, FormatoScambio formato, char separatore, QIODevice& uscita,
            VersioneVCard versione = VersioneVCard::V3);

// Throws the failure to write the addresses, for the system's error `codice` (errno), in
// Italian.
[[noreturn]] void FallisciScrittura(int codice);

// Every address row, in the book's order, as an OpenDocument spreadsheet written to `uscita`, a
// file that can seek (every cell a text cell, backquotes as apostrophes). Gives how many rows
// went out.
int EsportaOds(ArchivioScambio& archivio, QIODevice& uscita);
