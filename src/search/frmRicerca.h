// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

#include "finestre/ModelloElenco.h"
#include "store/QueryRubrica.h"

class BarraOrigine;
class OrigineRecord;
class PannelloDettaglio;
class QKeyEvent;
class QLabel;
class QListView;
class QPushButton;
class QTextEdit;

// RigaRicerca of a row: the surname, "~Tel. ", the telephone.
QString RigaRicerca(const QString& cognome, const QString& telefono);
// RigaRicerca of the row at a place of the source, read without moving it.
QString RigaRicercaIn(const OrigineRecord& origine, int posizione);

// The search window: the rows that meet the search typed in the main window, one line a row.
// Enter opens a line's row in the detail panel, where it is edited or printed on an envelope.
// Modal; reads TestoRicerca and RicercaLibera once, when it loads.
class frmRicerca final : public QDialog {
    Q_OBJECT
  public:
    explicit frmRicerca(const QString& fileDatabase, QWidget* parent = nullptr);
    ~frmRicerca() override;

    // Loading: to the top edge, opens the source, runs the search and fills the list; without
    // rows, or when the search fails, the empty-result panel.
    void carica();

    OrigineRecord& origine() { return *mData1; }
    const QString& criterioRicerca() const { return CriterioRicerca; }
    bool rigaAperta() const { return mRigaAperta >= 0; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private slots:
    // "STAMPA DESTINATARIO SU &BUSTA".
    void stampaBusta();

  private:
    bool tasto(QKeyEvent* e);
    void cerca();
    // Runs the search again and fills the list; with no row found, the empty result instead
    // (false).
    bool rieseguiRicerca();
    void risultatoVuoto();
    void apriRiga();
    void esc();
    void chiudi();
    void riempiElenco();
    void impostaDidascalia();
    void tornaAiRisultati();

    std::unique_ptr<OrigineRecord> mData1;
    ModelloElenco* mModello;
    QListView* List1;
    PannelloDettaglio* Frame1;
    QPushButton* CmdStampa_Dest;
    QLabel* Picture1;
    QTextEdit* Text1;
    BarraOrigine* Data1;

    // The conditions of the search, with their `?` marks, and the values bound to them.
    QString CriterioRicerca;
    QStringList mParametri;
    // The line whose row is open in the panel, -1 otherwise.
    int mRigaAperta = -1;
};
