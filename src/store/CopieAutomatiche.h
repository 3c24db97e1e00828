// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The copies the book makes of itself, in the folder copie/ beside it: at the program's first
// start of a day and before a sync changes the book. Each is a consistent copy (as the command
// copia makes) named for its moment, "Rubrica-2026-12-14-093000.mdb". Kept: the newest, the
// first of each of the last 7 days that have one, and the first of each of the 4 weeks before
// those; the others go. Only files named so are ever removed. The user turns them off with
// automatiche=false in the [copie] group of taccuvelo.ini (~/.config/taccuvelo).
class CopieAutomatiche final {
  public:
    static constexpr int Giornaliere = 7;
    static constexpr int Settimanali = 4;

    explicit CopieAutomatiche(const QString& libro);

    static bool attive();
    QString cartella() const { return mCartella; }
    // The copies there, oldest first.
    QStringList copie() const;
    bool fattaIl(const QDate& giorno) const;
    // A copy now, then those beyond the ones kept removed; its path. Throws ErroreTaccuvelo,
    // in Italian, when it cannot be made.
    QString fai(const QDateTime& ora = QDateTime::currentDateTime());

    // A failure to tell the user, once until a copy succeeds again: false when already told.
    static bool daDireFallimento();
    static void fallimentoSuperato();

  private:
    void ruota();
    QDateTime momentoDi(const QString& nome) const;

    QString mLibro;
    QString mCartella;
    QString mBase; // the book's name without its suffix
};
