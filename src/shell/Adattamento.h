#pragma once

#include <QList>
#include <QString>

class QFont;
class QWidget;

// A field and the longest text it takes.
struct CampoELunghezza {
    QWidget* campo;
    int lunghezza;
};

// The width a one-line field gives its text: what is left inside its frame and margins.
int LarghezzaTesto(const QWidget* campo);

// The stretch (percent of the normal width) at which every text fits its width in the font:
// 100 when they fit as they are, less when the letters must be drawn narrower.
int StiramentoPerTesti(const QFont& carattere, const QList<QPair<QString, int>>& testiELarghezze);

// The fields of a window show their longest text in their widest letter ("W") whole: where one
// would not, the letters of every field of the window are drawn as much narrower as needed,
// at the same height. A multi-line field keeps its longest text within its lines.
void AdattaAlPiuLungo(const QList<CampoELunghezza>& campi);
