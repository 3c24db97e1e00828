// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDataStream>
#include <QString>

// Access files are read by the companion command in a process of its own (the reading library
// is not made for hostile files): it is started with this verb, the file and the tables wanted,
// and writes what it reads to its standard output as a QDataStream of these records.
inline constexpr char VerboLettoreAccess[] = "--leggi-access";
inline constexpr QDataStream::Version VersioneFlussoAccess = QDataStream::Qt_6_0;

enum class VoceAccess : quint8 {
    Tabelle = 'T',     // the file's user tables: QStringList
    Tabella = 'C',     // one of those asked for: name, columns, the row count the file declares
    Riga = 'R',        // a row of it: QStringList, a NULL value a null QString
    FineTabella = 'F', // every row of it read and checked
    Errore = 'E',      // a refusal: number, Italian description; nothing follows
    Fine = 'Z'         // every table asked for sent
};

// The refusal of an Access file that cannot be read whole.
[[noreturn]] void FallisciAccessDanneggiato(const QString& percorso);
