#pragma once

class ArchivioScambio;
class QIODevice;

enum class FormatoScambio { VCard, Csv };

// Every address row, in the file's order, written to `uscita` as vCards or as CSV.
// Gives how many rows went out.
int Esporta(ArchivioScambio& archivio, FormatoScambio formato, char separatore, QIODevice& uscita);

// Throws the failure to write the addresses, for the system's error `codice` (errno), in
// Italian.
[[noreturn]] void FallisciScrittura(int codice);
