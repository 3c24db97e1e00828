#pragma once

#include <QString>

struct sqlite3;

// Letter case is ignored everywhere texts are compared, sorted or matched, accented letters
// included: "città" sorts with and equals "CITTÀ". These install that rule on a connection,
// in place of SQLite's own NOCASE collation and LIKE, which fold only A to Z.
void InstallaConfrontoSenzaMaiuscole(sqlite3* db);

// The same rule for texts held by the program.
bool UgualiSenzaMaiuscole(const QString& a, const QString& b);
int ConfrontaSenzaMaiuscole(const QString& a, const QString& b);

// LIKE as the connections run it: % any run, _ any one character, `escape` (when not null)
// makes the next character literal; letter case ignored.
bool CorrispondeLike(const QString& modello, const QString& testo, QChar escape = QChar());
