// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QCloseEvent;
class QKeyEvent;
class OrigineRecord;
class BarraOrigine;
class frmElenc;

// The main menu window: the first and last window the user sees.
class frm_Avvio final : public QWidget {
    Q_OBJECT
  public:
    explicit frm_Avvio(const QString& fileDatabase, QWidget* parent = nullptr);
    ~frm_Avvio() override;

    // Loading: fills the menu and opens the sender source. A failure is reported and the
    // steps after it are skipped; the window shows all the same.
    void carica();

    OrigineRecord& origine() { return *mData1; }

  signals:
    // "Uscita", Esc with the search box hidden, or the close button: the program ends.
    void fineProgramma();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    bool tasto(QKeyEvent* e);
    void selezioneCambiata();
    void eseguiVoce();
    void apriElenco();
    void avviaRicerca(bool libera);
    void invioInRicerca();
    void escInRicerca();
    void mostraRicerca(bool visibile);
    void creaCasellaRicerca();
    void riprendiTastiera();

    QString mFileDatabase;
    std::unique_ptr<OrigineRecord> mData1;
    QListWidget* List1;
    BarraOrigine* Data1;
    QLabel* LblRicerca;
    QLineEdit* testoricerche = nullptr; // made when first shown
    QLabel* Label1;
    QPointer<frmElenc> mElenco;
};
