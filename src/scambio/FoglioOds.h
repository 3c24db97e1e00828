#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// OpenDocument spreadsheets (.ods), as LibreOffice Calc opens and saves them.

// Writes `file` whole or not at all: one table, the header then the rows, every cell a text cell
// (so a postcode "00184" or a phone "+39 06 1234" opens as typed, never as a number or a
// formula); line breaks within a text become lines of its cell. Throws ErroreTaccuvelo.
void ScriviOds(const QString& file, const QStringList& intestazione,
               const QList<QStringList>& righe);

// The first table of `file`: its first row as the header, the rows after it (empty ones left
// out), each cell's text as shown. Throws ErroreTaccuvelo when the file is no such spreadsheet.
struct FoglioLetto {
    QStringList colonne;
    QList<QStringList> righe;
};
FoglioLetto LeggiOds(const QString& file);
