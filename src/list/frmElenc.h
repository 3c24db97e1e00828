// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/Stampe.h"

#include <QWidget>
#include <memory>

class BarraOrigine;
class CorniceFinestra;
class ModelloElenco;
class OrigineRecord;
class PannelloDettaglio;
class QKeyEvent;
class QListView;
class QPushButton;

// The list window: every address row, one line a row, sorted by surname. Enter opens a line's
// row in the detail panel, where it is edited, printed on an envelope or deleted.
// Not modal; it deletes itself when it closes.
class frmElenc final : public QWidget {
    Q_OBJECT
  public:
    explicit frmElenc(const QString& fileDatabase, QWidget* parent = nullptr);
    ~frmElenc() override;

    // Loading: to the top edge, opens the source, fills the list, sets the caption.
    // A failure is reported and the steps after it are skipped.
    void carica();

    OrigineRecord& origine() { return *mData1; }
    StatoStampaElenco& statoStampa() { return mStampa; }
    // The row open in the panel: true in row mode.
    bool rigaAperta() const;
    // Before the program ends: the open row's edits saved or dropped, as the user answers the
    // save question. False when saving them failed (the failure reported).
    bool primaDellaFine();

  private slots:
    // "STAMPA &ELENCO".
    void stampaElenco();
    // "STAMPA DESTINATARIO SU &BUSTA".
    void stampaBusta();
    // "&CANCELLA RECORD".
    void cancellaRecord();

  private:
    bool tasto(QKeyEvent* e);
    bool salvaModifiche();
    void apriRiga();
    void esc();
    void riempiElenco();
    void impostaDidascalia();
    void tornaAllElenco();

    std::unique_ptr<OrigineRecord> mData1;
    ModelloElenco* mModello;
    QListView* List1;
    QPushButton* cmd_stampaelenco;
    PannelloDettaglio* Frame1;
    QPushButton* CmdStampa_Dest;
    QPushButton* cmd_canc;
    BarraOrigine* Data1;
    CorniceFinestra* mCornice;

    // Size of the window's inside as loaded, given back when the panel closes. (The outer size
    // is not known before the window is first shown.)
    float LarghezzaElenco = 0;
    float AltezzaElenco = 0;
    // The line whose row is open in the panel, -1 in list mode.
    int mRigaAperta = -1;
    StatoStampaElenco mStampa;
};
