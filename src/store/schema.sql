-- SPDX-License-Identifier: GPL-3.0-or-later
-- The address book: one file, two tables, every column text.
-- Comparisons, LIKE and sorting ignore letter case (the program folds accented letters too).
CREATE TABLE Rubrica (
    COGNOME   TEXT COLLATE NOCASE,
    ATTIVITA  TEXT COLLATE NOCASE,
    TELEFONO  TEXT COLLATE NOCASE,
    INDIRIZZO TEXT COLLATE NOCASE,
    CAP       TEXT COLLATE NOCASE,
    CITTA     TEXT COLLATE NOCASE,
    PROVINCIA TEXT COLLATE NOCASE,
    NOTE      TEXT COLLATE NOCASE
);

CREATE TABLE Mittente (
    Mittente  TEXT COLLATE NOCASE,
    Indirizzo TEXT COLLATE NOCASE,
    Cap       TEXT COLLATE NOCASE,
    Citta     TEXT COLLATE NOCASE,
    Provincia TEXT COLLATE NOCASE
);

-- The one sender row, empty until the user fills it in.
INSERT INTO Mittente VALUES ('', '', '', '', '');
