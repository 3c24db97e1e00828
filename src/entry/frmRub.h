// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class BarraOrigine;
class CasellaMultiriga;
class OrigineRecord;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The entry window: adds address rows, one after another. Its eight fields are plain text
// boxes; a save writes their texts into a new row by column position.
class frmRub final : public QDialog {
    Q_OBJECT
  public:
    explicit frmRub(const QString& fileDatabase, QWidget* parent = nullptr);
    ~frmRub() override;

    // Loading: opens the source over the address table. A failure is reported; the window
    // opens all the same.
    void carica();

  protected:
  private:
    bool tasto(QKeyEvent* e);
    void annulla();
    void salva();
    QString testoCampo(int n) const;
    void svuotaCampi();

    std::unique_ptr<OrigineRecord> mData1;
    QFrame* Frame2;
    QList<QLineEdit*> mRighe; // Text1(0) to Text1(6)
    CasellaMultiriga* mNote;  // Text1(7)
    QList<QWidget*> Text1;
    QList<QLabel*> Label1;
    QPushButton* CMDSAVE;
    QPushButton* CMDCANCEL;
    BarraOrigine* Data1;
};
