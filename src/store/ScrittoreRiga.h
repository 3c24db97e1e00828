// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LettoreRighe.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct sqlite3;

// Writes to one table of the book, each write in a transaction of its own. An update or delete
// touches a row only if it is still as it was read: every column compared with the value read,
// of the same type and the same bytes. Failures throw ErroreTaccuvelo.
class ScrittoreRiga {
  public:
    void usa(sqlite3* db, const QString& percorso, const QString& tabella,
             const QStringList& colonne);

    // "rowid = ? AND <column> IS ? ..." for the row as read.
    QString condizioneRigaIntatta() const;

    // Runs `sql` with `testi` bound (a null where `nulli` says so), then, with `rigaLetta`, its
    // rowid and the row as read; the statement must then change exactly that row. With
    // `tranneUltimo`, false and nothing written when the table would be left empty. `inoltre`
    // writes more in the same transaction, once the row is written.
    bool scrivi(const QString& sql, const std::vector<QString>& testi,
                const std::vector<bool>& nulli, const RigaLetta* rigaLetta,
                bool tranneUltimo = false, const std::function<void()>& inoltre = {}) const;

  private:
    qint64 righeNelFile() const;

    sqlite3* mDb = nullptr;
    QString mPercorso;
    QString mTabella;
    QStringList mColonne;
};
