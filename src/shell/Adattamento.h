// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QFont;

// The stretch (percent of the normal width) at which every text fits its width in the font:
// 100 when they fit as they are, less when the letters must be drawn narrower. For a message
// that must show whole in a box of fixed size.
int StiramentoPerTesti(const QFont& carattere, const QList<QPair<QString, int>>& testiELarghezze);
