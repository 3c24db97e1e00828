// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QWidget;

// The characters a window shows (its labels, buttons, fields, list lines) that none of the fonts
// the scripts install (the Liberation families) has a glyph for: on a machine with only those
// they would show as empty boxes. One line each: the character, its code, the window and the
// widget.
QStringList CaratteriSenzaGlyph(const QWidget& finestra);
