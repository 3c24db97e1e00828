// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// How a run of the sync ended, as `--stato` tells it.
struct UltimaSincronia {
    QDateTime quando;
    int codice = 0;
    QString errore; // a run that stopped: why
    QStringList conflitti;
    QStringList rimandate;
    QStringList rifiutate;
    bool guardia = false;
};

// What the sync of one book keeps in the user's settings (sincronia.ini), by the book's path:
// the last run's outcome, and the situation last told on the desktop, so that the same one is
// told once.
class RegistroSincronia final {
  public:
    explicit RegistroSincronia(const QString& libro);

    void salva(const UltimaSincronia& esito);
    std::optional<UltimaSincronia> ultima();
    // True when `situazione` is the one last told.
    bool giaAvvisata(const QString& situazione);
    void avvisata(const QString& situazione);
    // All in step: the next trouble is told again.
    void nienteDaAvvisare();

  private:
    QString mGruppo;
};
