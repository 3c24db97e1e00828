// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

class QWidget;

// A field of a window and its label: the label's text, the longest text typed, and their places
// in twips.
struct DisposizioneCampo {
    const char* etichetta;
    int lunghezza;
    QRect postoCampo;
    QRect postoEtichetta;
};

// The name of control n of an indexed array: "Text1(3)".
QString NomeIndicizzato(const char* nome, int n);

// A field's label, its letters at the top of its box: a box that overlaps the field below it
// hides nothing of them.
class EtichettaInAlto final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    // Where the letters' ink lies, in the label's own coordinates.
    QRect rettangoloTesto() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    int lineaDiBase() const;
};

// The label Label1(n) of a field: its text at its place (twips), "Courier New" 12 bold on a
// transparent background.
QLabel* EtichettaCampo(QWidget* genitore, int n, const QString& testo, const QRect& postoTwip);
