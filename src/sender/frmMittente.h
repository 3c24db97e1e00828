// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class BarraOrigine;
class CampoLegato;
class OrigineRecord;
class QKeyEvent;
class QLabel;
class QPushButton;

// The sender window: the one sender row in five editors bound to the window's source.
class frmMittente final : public QDialog {
    Q_OBJECT
  public:
    explicit frmMittente(const QString& fileDatabase, QWidget* parent = nullptr);
    ~frmMittente() override;

    // Loading: opens the source over the sender table and shows its row. A failure is
    // reported and the editors stay empty.
    void carica();

    // The save routine, run by SALVA and by Esc after changes.
    void SalvaMittente();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    bool tasto(QKeyEvent* e);
    void cancella();
    bool modificato() const;

    std::unique_ptr<OrigineRecord> mData1;
    QList<CampoLegato*> txtMitt;
    QList<QLabel*> Label1;
    BarraOrigine* Data1;
    QPushButton* CMDSAVE;
    QPushButton* CMDCANCEL;
};
