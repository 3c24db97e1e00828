// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QEvent;
class QThread;
class QWidget;

// The book's copy of the day, made at the program's first start of a day in a thread of its
// own once the window is up: the start waits for nothing, and a copy that fails (a full disk)
// never stops it; the failure is told once, until a copy succeeds again.
class CopiaDelGiorno final : public QObject {
    Q_OBJECT
  public:
    explicit CopiaDelGiorno(QString libro, QObject* parent = nullptr);
    ~CopiaDelGiorno() override;

    // Starts the copy once `finestra` has painted its first frame (at once without one), when
    // copies are on and the day has none yet.
    void avvia(QWidget* finestra = nullptr);

  signals:
    // The copy is done (or needed not be done): `riuscita` false when it failed.
    void finita(bool riuscita);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    void copia();

    QString mLibro;
    QThread* mFilo = nullptr;
};
