// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QList>
#include <QRect>
#include <array>

class OrigineRecord;
class QLabel;
class QPushButton;

// Places of the detail panel, in twips: the panel itself and its eight field editors.
// The labels stand in the same places in every window that uses the panel.
struct GeometriaPannello {
    QRect pannello;
    std::array<QRect, 8> editori;
};

// The panel of the list window.
GeometriaPannello GeometriaPannelloElenco();

// The detail panel "Frame1": the field editors DATO(0) to DATO(7), bound to the columns of an
// address row, with their labels Label1(0) to Label1(7). Each window adds its own buttons.
class PannelloDettaglio final : public QFrame {
    Q_OBJECT
  public:
    static constexpr int NumeroCampi = 8;

    PannelloDettaglio(const GeometriaPannello& geometria, QWidget* parent = nullptr);

    // Binds the editors to the source: they show its current row from now on.
    void legaA(OrigineRecord& origine);
    // A button inside the panel; geometry in twips.
    QPushButton* aggiungiPulsante(const QString& nome, const QString& testo, const QRect& twip);

    // DATO(n): a CampoLegato, or for the notes a CampoMultirigaLegato.
    QWidget* DATO(int n) const { return mEditori[static_cast<size_t>(n)]; }
    QList<QWidget*> editori() const;
    QLabel* Label1(int n) const { return mEtichette[static_cast<size_t>(n)]; }

    // True when some editor's DatiModificati is set.
    bool QualcheModifica() const;
    // The apostrophe pass over DATO(0) to DATO(7).
    void PassaggioApostrofi();
    // Focus to DATO(0) with its whole text selected.
    void FuocoAlPrimo();

  private:
    std::array<QWidget*, NumeroCampi> mEditori{};
    std::array<QLabel*, NumeroCampi> mEtichette{};
};
