// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the book is.
// - Beside the program when one is there: a build, or an install in the user's own folder.
// - Otherwise, when the program is installed for the whole system (the delivered empty book in
//   ../share/taccuvelo from its folder), each user's own book in
//   $XDG_DATA_HOME/taccuvelo (~/.local/share/taccuvelo): never a file in the system's folders.
// - Otherwise beside the program, where its absence is reported.
QString PercorsoDatabase();

// The empty book a system install delivers, if this is one; else an empty string.
QString LibroConsegnato();

// On a system install's first start, the user's book made from the delivered one. Throws
// ErroreTaccuvelo, in Italian, when it cannot be made.
void PreparaLibroUtente();
