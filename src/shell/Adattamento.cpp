#include "shell/Adattamento.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace {

// Qt's line edit keeps this much room either side of its text.
constexpr int MargineRiga = 2;

// The width a text takes in a line edit, bearings and cursor included.
int larghezzaOccupata(const QFontMetrics& fm, const QString& testo) {
    return std::max(0, -fm.minLeftBearing()) + fm.horizontalAdvance(testo) + 1 +
           std::max(0, -fm.minRightBearing());
}

QString piuLargo(int lunghezza) {
    return QString(lunghezza, QLatin1Char('W'));
}

// A multi-line field lays its text out in lines as wide as its page; its longest text must
// take no more lines than its height holds.
QPair<QString, int> rigaDelleNote(QPlainTextEdit* note, int lunghezza) {
    const double margine = note->document()->documentMargin();
    const QRect dentro = note->contentsRect();
    const int larghezza = dentro.width() - static_cast<int>(std::ceil(2 * margine));
    const int altezza = dentro.height() - static_cast<int>(std::ceil(2 * margine));
    const int righe = std::max(1, altezza / QFontMetrics(note->font()).lineSpacing());
    // The text broken into as many lines as fit: its share of one line, with room for a word
    // wrap's last letter.
    const int perRiga = (lunghezza + righe - 1) / righe + 1;
    return {piuLargo(perRiga), larghezza};
}

} // namespace

int LarghezzaTesto(const QWidget* campo) {
    const auto* riga = qobject_cast<const QLineEdit*>(campo);
    if (!riga) {
        return campo->width();
    }
    QStyleOptionFrame opzione;
    opzione.initFrom(riga);
    opzione.lineWidth =
        riga->hasFrame() ? riga->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opzione, riga)
                         : 0;
    const QRect contenuto =
        riga->style()->subElementRect(QStyle::SE_LineEditContents, &opzione, riga);
    const QMargins margini = riga->textMargins();
    return contenuto.width() - margini.left() - margini.right() - 2 * MargineRiga;
}

int StiramentoPerTesti(const QFont& carattere, const QList<QPair<QString, int>>& testiELarghezze) {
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

void AdattaAlPiuLungo(const QList<CampoELunghezza>& campi) {
    if (campi.isEmpty()) {
        return;
    }
    // The fields of a window share one font.
    const QFont carattere = campi.front().campo->font();
    QList<QPair<QString, int>> testi;
    for (const CampoELunghezza& c : campi) {
        if (auto* note = qobject_cast<QPlainTextEdit*>(c.campo)) {
            note->document()->setDocumentMargin(1);
            testi << rigaDelleNote(note, c.lunghezza);
        } else {
            testi << qMakePair(piuLargo(c.lunghezza), LarghezzaTesto(c.campo));
        }
    }
    const int stiramento = StiramentoPerTesti(carattere, testi);
    for (const CampoELunghezza& c : campi) {
        QFont f = c.campo->font();
        f.setStretch(stiramento);
        c.campo->setFont(f);
    }
}
