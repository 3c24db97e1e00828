// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Adattamento.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

// The width a text takes in a text box, bearings and cursor included.
int larghezzaOccupata(const QFontMetrics& fm, const QString& testo) {
    // Negative bearings are ink overhanging the advance, so they are added back; the 1 is the
    // cursor's pixel. Example: bearings of -2 on both sides and an advance of 100 give 105.
    return std::max(0, -fm.minLeftBearing()) + fm.horizontalAdvance(testo) + 1 +
           std::max(0, -fm.minRightBearing());
}

} // namespace

int StiramentoPerTesti(const QFont& carattere, const QList<QPair<QString, int>>& testiELarghezze) {
    // Tries 100, 99 and so on down to 51, returning the first stretch at which every text fits. An
    // empty list gives 100; when none fits, 50 comes back whether the texts fit or not.
    for (int stiramento = 100; stiramento > 50; --stiramento) {
        QFont f = carattere;
        f.setStretch(stiramento);
        const QFontMetrics fm(f);
        const bool entrano =
            std::all_of(testiELarghezze.begin(), testiELarghezze.end(),
                        [&](const auto& t) { return larghezzaOccupata(fm, t.first) <= t.second; });
        if (entrano) {
            return stiramento;
        }
    }
    return 50;
}
