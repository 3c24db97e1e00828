// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/TestoCampi.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

// For each editor in order (one-line or multi-line text boxes): if its text holds an apostrophe,
// it is replaced by StringaPerQuery of it, which counts as an edit of that editor.
void PassaggioApostrofi(const QList<QWidget*>& editori);

// a to z become A to Z; every other key code, accented letters included, is left as it is.
qint16 Upper(qint16& KeyAscii);

// Key codes.
inline constexpr int TastoInvio = 13;
inline constexpr int TastoEsc = 27;

// The key code of a key event: 13 for the Enter key, 27 for the Esc key, else the printable
// character typed (0 if none).
int CodiceTasto(const class QKeyEvent& e);

// Gives the focus to the next control of the window's tab order, as Tab would.
void MuoviFuocoAvanti(QWidget* da);

// The entry key rule, installed on a text box: typed a to z become A to Z; Enter moves the focus
// on as Tab does, and in a multi-line box it also breaks the line.
class RegolaTastiInserimento final : public QObject {
    Q_OBJECT
  public:
    explicit RegolaTastiInserimento(QObject* parent = nullptr) : QObject(parent) {}
    void installaSu(QWidget* campo);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    bool mInoltro = false;
};
