// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Errore.h"

#include <QFrame>

class OrigineRecord;
class QLabel;

// The record source's own strip: its caption and the buttons to the first, previous, next and
// last row. A failed move is handed to the window through `errore`.
class BarraOrigine final : public QFrame {
    Q_OBJECT
  public:
    BarraOrigine(OrigineRecord& origine, const QString& didascalia, QWidget* parent = nullptr);

  signals:
    void errore(const RecordErrore& record);

  private:
    template <typename Passo> void muovi(Passo passo);
    OrigineRecord& mOrigine;
};
