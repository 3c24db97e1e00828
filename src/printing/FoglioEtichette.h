// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// A sheet of A4 address labels: where each label stands on the paper, in millimetres from the
// sheet's top-left corner. Labels are counted from 1, left to right, then top to bottom.
struct FoglioEtichette {
    QString nome;         // as the box prints it, what --foglio takes
    QString descrizione;  // the maker and what the sheet is
    double larghezza = 0; // of one label
    double altezza = 0;
    int colonne = 0;
    int righe = 0;
    double margineSinistro = 0;  // sheet's edge to the first column's left edge
    double margineSuperiore = 0; // sheet's edge to the first row's top edge
    double passoOrizzontale = 0; // one label's left edge to the next one's
    double passoVerticale = 0;   // one label's top edge to the one below's

    int perFoglio() const { return colonne * righe; }
    // Label `n` (1 to perFoglio()) on its sheet.
    QRectF etichetta(int n) const;
};

inline constexpr double LarghezzaA4 = 210.0;
inline constexpr double AltezzaA4 = 297.0;

// The sheets sold in Italian shops that the program knows by name.
const QList<FoglioEtichette>& FogliConosciuti();
// The known sheet called `nome` (letter case ignored); throws the failure when there is none.
FoglioEtichette FoglioDiNome(const QString& nome);
// The sheet described in the text file `percorso`; throws the failure naming the line and the
// field when the file is wrong or the labels do not fit on A4.
FoglioEtichette FoglioDaFile(const QString& percorso);
// The same, from the file's text; `file` names it in the messages.
FoglioEtichette FoglioDaTesto(const QString& testo, const QString& file);
