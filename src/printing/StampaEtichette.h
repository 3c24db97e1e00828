// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/FoglioInPdf.h"

// Writes the labels in a temporary PDF and hands it to the default printer, on A4 whatever the
// queue's own paper and at actual size: a label sheet is useless scaled. Sends nothing, and
// throws the printer's failure, when the printer's margins on A4 would cut a label's text.
QList<EtichettaStampata> StampaEtichette(const FoglioInPdf& fogli,
                                         const QList<QStringList>& etichette,
                                         const QString& titolo);

// The labels whose text lies, even in part, outside the area `margini` (points, portrait)
// leave free on an A4 sheet.
QList<EtichettaStampata> EtichetteTagliateDaiMargini(const QList<EtichettaStampata>& stampate,
                                                     const QMarginsF& margini);
