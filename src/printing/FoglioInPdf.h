// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/FoglioEtichette.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QIODevice;

// One label's place on the paper and what became of its text.
struct EtichettaStampata {
    int foglio = 0; // from 1
    int numero = 0; // on its sheet, from 1
    QString chi;    // the label's first line, to name it in the report
    double punti = 0;
    bool tagliata = false; // too long even at the smallest size: cut at the label's edge
    QRectF testo;          // where its text stands on the paper, in millimetres
};

// Label texts painted on sheets of labels, as one A4 PDF at actual size. Each label's lines
// stand in Courier New 10, as on an envelope, at 5 mm from the label's left edge and
// centred top to bottom; a text too big for its label shrinks, never below 7 points.
class FoglioInPdf final {
  public:
    static constexpr double Punti = 10.0;
    static constexpr double PuntiMinimi = 7.0;
    // Past the 4.2 mm most printers leave unprinted, on sheets whose labels reach the edge.
    static constexpr double RientroOrizzontale = 5.0; // millimetres
    static constexpr double RientroVerticale = 2.0;

    // From label `dalla` of the first sheet (a sheet already partly used).
    FoglioInPdf(FoglioEtichette foglio, int dalla);

    // Writes the labels, one a text of a few lines, to `uscita` as a PDF titled `titolo`.
    // Throws the printer's failure when the document cannot be written.
    QList<EtichettaStampata> scrivi(const QList<QStringList>& etichette, QIODevice& uscita,
                                    const QString& titolo) const;

  private:
    FoglioEtichette mFoglio;
    int mDalla;
};
