// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CestinoLibro.h"

#include "store/Connessione.h"
#include "store/RigaSql.h"

#include <sqlite3.h>

namespace {

// Column positions here are what voceDa reads by index: the five bin columns sit at 0 to 5 and the
// row's own columns start at 6, so a change to one must be matched in the other.
QString selezione() {
    return QStringLiteral("SELECT numero, quando, motivo, href, uid, scheda, %1 FROM Cestino")
        .arg(NomiColonneRiga("c"));
}

// Reads the statement's current row, so it is called only after a step returned SQLITE_ROW; a
// `quando` that is not ISO text gives an invalid QDateTime rather than a failure.
VoceCestino voceDa(sqlite3_stmt* q) {
    VoceCestino v;
    v.numero = sqlite3_column_int64(q, 0);
    v.quando = QDateTime::fromString(TestoColonna(q, 1), Qt::ISODate);
    v.motivo = TestoColonna(q, 2);
    v.href = TestoColonna(q, 3);
    v.uid = TestoColonna(q, 4);
    v.scheda = ByteColonna(q, 5);
    v.riga = RigaDa(q, 6);
    return v;
}

} // namespace

void CestinoLibro::esegui(const QString& sql) {
    Istruzione q(mDb, sql);
    passo(q, SQLITE_DONE);
}

void CestinoLibro::passo(Istruzione& q, int atteso) {
    // A statement that failed to prepare is never stepped: its prepare code is reported as the
    // failure instead.
    const int rc = q.rc() == SQLITE_OK ? sqlite3_step(q.get()) : q.rc();
    if (rc != atteso) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Cestino"));
    }
}

// Either table name counts, so a book that still has only the older table is seen as having a bin;
// nothing is created here, which lets readers skip prepara on a book with no bin.
bool CestinoLibro::esiste() {
    Istruzione q(mDb, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                     "AND name IN ('Cestino', 'SincroniaCestino')"));
    passo(q, SQLITE_ROW);
    return sqlite3_column_int(q.get(), 0) > 0;
}

void CestinoLibro::prepara() {
    Istruzione q(mDb, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('Cestino', 'SincroniaCestino')"));
    bool cestino = false;
    bool vecchio = false;
    int rc;
    // Every matching name is read before deciding, since a book may hold one table, the other, or
    // both.
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const QString nome = TestoColonna(q.get(), 0);
        cestino = cestino || nome == QLatin1String("Cestino");
        vecchio = vecchio || nome == QLatin1String("SincroniaCestino");
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Cestino"));
    }
    // Renaming keeps the older entries; when both tables exist, Cestino is used and the older one
    // is left as it is.
    if (!cestino && vecchio) {
        esegui(QStringLiteral("ALTER TABLE SincroniaCestino RENAME TO Cestino"));
    } else if (!cestino) {
        // AUTOINCREMENT keeps SQLite from reusing a number after deletes, so `numero` only grows,
        // which mettiScheda's max(numero) and the pruning by offset both rely on.
        esegui(QStringLiteral("CREATE TABLE Cestino (numero INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "quando TEXT, motivo TEXT, href TEXT, uid TEXT, scheda BLOB, %1)")
                   .arg(ColonneRigaTesto("c")));
    }
}

qint64 CestinoLibro::metti(const QString& motivo, const RigaRubrica& riga, const QString& href,
                           const QString& uid, const QByteArray& scheda) {
    prepara();
    // One timestamp serves both as the new entry's time and as the base of the age cutoff.
    const QDateTime ora = QDateTime::currentDateTime();
    {
        // Thirteen placeholders: five for the bin's own columns, the rest for the row columns
        // LegaRiga binds from index 6.
        Istruzione q(mDb, QStringLiteral("INSERT INTO Cestino (quando, motivo, href, uid, scheda, "
                                         "%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(NomiColonneRiga("c")));
        q.legaTesto(1, ora.toString(Qt::ISODate));
        q.legaTesto(2, motivo);
        q.legaTesto(3, href);
        q.legaTesto(4, uid);
        LegaByte(q, 5, scheda);
        LegaRiga(q, 6, riga);
        passo(q, SQLITE_DONE);
    }
    // Read once the insert's own block has closed and before the pruning DELETE runs.
    const qint64 numero = sqlite3_last_insert_rowid(mDb);
    // What is older than the days kept and than the entries kept goes.
    Istruzione q(mDb, QStringLiteral("DELETE FROM Cestino WHERE quando < ? AND numero <= (SELECT "
                                     "numero FROM Cestino ORDER BY numero DESC LIMIT 1 OFFSET ?)"));
    q.legaTesto(1, ora.addDays(-GiorniTenuti).toString(Qt::ISODate));
    // With VociTenute at 1000, OFFSET 1000 gives the number of the 1001st newest entry; a row goes
    // only when it is at or below that number and also older than 30 days. With 1000 entries or
    // fewer the subquery yields NULL and nothing is deleted.
    sqlite3_bind_int(q.get(), 2, VociTenute);
    passo(q, SQLITE_DONE);
    return numero;
}

qint64 CestinoLibro::mettiScheda(const QString& motivo, const RigaRubrica& riga,
                                 const QString& href, const QString& uid,
                                 const QByteArray& scheda) {
    if (esiste()) {
        prepara();
        // Looks for the newest entry without a card whose row texts equal this row, such as the
        // one a window's delete left; max() picks the latest when the same row was deleted twice.
        Istruzione cerca(mDb, QStringLiteral("SELECT max(numero) FROM Cestino WHERE IFNULL(href, "
                                             "'') = '' AND %1")
                                  .arg(TestiRigaUguali("c")));
        LegaRiga(cerca, 1, riga);
        passo(cerca, SQLITE_ROW);
        // max() over no matching rows yields NULL, so that case falls through to a new entry.
        if (sqlite3_column_type(cerca.get(), 0) != SQLITE_NULL) {
            const qint64 numero = sqlite3_column_int64(cerca.get(), 0);
            Istruzione q(mDb, QStringLiteral("UPDATE Cestino SET href = ?, uid = ?, scheda = ? "
                                             "WHERE numero = ?"));
            q.legaTesto(1, href);
            q.legaTesto(2, uid);
            LegaByte(q, 3, scheda);
            sqlite3_bind_int64(q.get(), 4, numero);
            passo(q, SQLITE_DONE);
            return numero;
        }
    }
    // Only this path prunes old entries; updating an existing entry does not.
    return metti(motivo, riga, href, uid, scheda);
}

QList<VoceCestino> CestinoLibro::voci() {
    QList<VoceCestino> risultato;
    if (!esiste()) {
        return risultato;
    }
    prepara();
    Istruzione q(mDb, selezione() + QLatin1String(" ORDER BY numero"));
    // A failed prepare leaves rc at neither SQLITE_OK nor SQLITE_ROW, so the loop is skipped and
    // the code is reported below.
    int rc = q.rc();
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(q.get());
        if (rc == SQLITE_ROW) {
            risultato << voceDa(q.get());
        }
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Cestino"));
    }
    return risultato;
}

std::optional<VoceCestino> CestinoLibro::voce(qint64 numero) {
    if (!esiste()) {
        return std::nullopt;
    }
    prepara();
    Istruzione q(mDb, selezione() + QLatin1String(" WHERE numero = ?"));
    sqlite3_bind_int64(q.get(), 1, numero);
    // `numero` is the primary key, so one step finds the only possible row; SQLITE_DONE means no
    // such entry and gives nullopt.
    const int rc = q.rc() == SQLITE_OK ? sqlite3_step(q.get()) : q.rc();
    if (rc == SQLITE_ROW) {
        return voceDa(q.get());
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Cestino"));
    }
    return std::nullopt;
}

void CestinoLibro::togli(qint64 numero) {
    // This creates or renames the table even when the book had no bin; deleting a number that is
    // not there is no error.
    prepara();
    Istruzione q(mDb, QStringLiteral("DELETE FROM Cestino WHERE numero = ?"));
    sqlite3_bind_int64(q.get(), 1, numero);
    passo(q, SQLITE_DONE);
}
