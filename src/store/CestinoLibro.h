// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;
class Istruzione;

// A row the book lost, and what removed it. `href`, `uid` and `scheda`: the card it was kept in
// step with, when the sync removed or overwrote it.
struct VoceCestino {
    qint64 numero = 0;
    QDateTime quando;
    QString motivo;
    QString href;
    QString uid;
    QByteArray scheda;
    RigaRubrica riga;
};

// Every row the book loses, whatever removed it (a window's delete, the sync), kept inside the
// book in a table of its own, so that a copy of the book carries it: for 30 days, or the last
// 1,000 entries when those reach further back. Writes join the caller's transaction when there
// is one. Failures throw ErroreTaccuvelo.
class CestinoLibro final {
  public:
    static constexpr int GiorniTenuti = 30;
    static constexpr int VociTenute = 1000;

    CestinoLibro(sqlite3* db, QString percorso) : mDb(db), mPercorso(std::move(percorso)) {}

    qint64 metti(const QString& motivo, const RigaRubrica& riga, const QString& href = {},
                 const QString& uid = {}, const QByteArray& scheda = {});
    // The card of a row the book deleted, once the sync has deleted it on the server too: into
    // the row's own entry when the bin has it (one deletion, one entry), else a new entry.
    qint64 mettiScheda(const QString& motivo, const RigaRubrica& riga, const QString& href,
                       const QString& uid, const QByteArray& scheda);
    // Oldest first.
    QList<VoceCestino> voci();
    std::optional<VoceCestino> voce(qint64 numero);
    void togli(qint64 numero);

  private:
    // False when the book has no bin yet.
    bool esiste();
    // Made when missing; the bin an earlier version kept for the sync alone becomes it.
    void prepara();
    void esegui(const QString& sql);
    // Steps `q` once; anything but `atteso` (SQLITE_DONE, SQLITE_ROW) is a failure.
    void passo(Istruzione& q, int atteso);

    sqlite3* mDb;
    QString mPercorso;
};
