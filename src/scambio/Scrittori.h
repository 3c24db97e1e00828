// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"

#include <string>

// A vCard 3.0 (4.0 with `versione4`) of one address row, appended to `uscita`: UTF-8, CRLF,
// lines folded at 75 octets, values escaped. Surname and name in FN and N, activity in TITLE,
// telephone in a plain TEL of type voice, street, city, province (region) and postcode in ADR,
// notes in NOTE. Backquotes go out as apostrophes.
void ScriviVCard(const TestiRigaUtf8& riga, bool versione4, std::string& uscita);

// CSV (RFC 4180) with `separatore`: the header of the eight column names, then one line a row,
// every field quoted, and one that a spreadsheet would take for a formula (beginning with =, +,
// -, @, a tab or a carriage return) after an apostrophe. Lines end in CRLF.
void ScriviIntestazioneCsv(char separatore, std::string& uscita);
void ScriviRigaCsv(const TestiRigaUtf8& riga, char separatore, std::string& uscita);
