// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Number of characters as the user counts them: a character outside the Basic Multilingual
// Plane is one, not two.
int LunghezzaCaratteri(const QString& testo);
// The first `massimo` characters of `testo`, never splitting a character.
QString PrimiCaratteri(const QString& testo, int massimo);

// Text as a one-line field keeps it: tabs and line breaks within become one blank each, those at
// either end are dropped, and other control and invisible characters are dropped. `cursore`, a
// position in `testo`, is moved along with the text.
QString TestoRiga(const QString& testo, qsizetype* cursore = nullptr);
// Text as the notes keep it: line breaks as "\n", tabs as blanks, other control and invisible
// characters dropped.
QString TestoNote(const QString& testo);

// The text with every apostrophe replaced by a backquote. Saved texts hold no apostrophes.
QString StringaPerQuery(const QString& stringa);
