// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ScrittoreRiga.h"

#include "store/Connessione.h"
#include "store/Errore.h"

#include <sqlite3.h>

namespace {

// Binds a value read back earlier with its own storage class, so the IS test from
// condizioneRigaIntatta matches type as well as bytes. SQLITE_TRANSIENT makes SQLite copy text and
// blobs, so `v` need not outlive the statement. Any other type, null included, binds as null.
void legaValore(sqlite3_stmt* q, int indice, const ValoreLetto& v) {
    const int n = static_cast<int>(v.byte.size());
    switch (v.tipo) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(q, indice, v.intero);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(q, indice, v.reale);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(q, indice, v.byte.data(), n, SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(q, indice, v.byte.data(), n, SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(q, indice);
    }
}

} // namespace

// Only records the connection and the names, without checking them, so it must run before scrivi.
// mColonne must list the columns in the same order as the values held in a RigaLetta.
void ScrittoreRiga::usa(sqlite3* db, const QString& percorso, const QString& tabella,
                        const QStringList& colonne) {
    mDb = db;
    mPercorso = percorso;
    mTabella = tabella;
    mColonne = colonne;
}

// For columns A and B this gives "rowid = ? AND <A> IS ? COLLATE BINARY AND <B> IS ? COLLATE
// BINARY". IS treats two nulls as equal. COLLATE BINARY stops a column's own collation from
// calling different bytes equal.
QString ScrittoreRiga::condizioneRigaIntatta() const {
    QString condizione = QStringLiteral("rowid = ?");
    for (const QString& c : mColonne) {
        condizione +=
            QStringLiteral(" AND ") + Virgolette(c) + QStringLiteral(" IS ? COLLATE BINARY");
    }
    return condizione;
}

bool ScrittoreRiga::scrivi(const QString& sql, const std::vector<QString>& testi,
                           const std::vector<bool>& nulli, const RigaLetta* rigaLetta,
                           bool tranneUltimo, const std::function<void()>& inoltre) const {
    // IMMEDIATE takes the write lock at once. The row's statement, the check, the count and the
    // commit therefore all see the same file, with no other writer in between.
    int rc = sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        FallisciMotore(mDb, mPercorso, rc, mTabella);
    }
    // Rolls back and hands the engine's error to FallisciMotore. It serves every failure after
    // BEGIN, so no failure leaves the transaction open.
    auto annulla = [this](int codice) {
        // The engine's message first: the rollback would replace it.
        const QString messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        FallisciMotore(mDb, mPercorso, codice, mTabella, messaggio);
    };
    {
        Istruzione q(mDb, sql);
        if (q.rc() != SQLITE_OK) {
            annulla(q.rc());
        }
        // Values to write first, then the rowid and the row as read.
        int indice = 1;
        // Placeholders are numbered from 1 in the order they appear in `sql`. The statement must
        // therefore put the new values before the condition from condizioneRigaIntatta. `nulli`
        // must be at least as long as `testi`.
        for (size_t i = 0; i < testi.size(); ++i) {
            q.legaTesto(indice++, testi[i], nulli[i]);
        }
        if (rigaLetta) {
            sqlite3_bind_int64(q.get(), indice++, rigaLetta->rowid);
            for (qsizetype c = 0; c < mColonne.size(); ++c) {
                legaValore(q.get(), indice++, rigaLetta->valori[static_cast<size_t>(c)]);
            }
        }
        rc = sqlite3_step(q.get());
        if (rc != SQLITE_DONE) {
            annulla(rc);
        }
    }
    // A statement guarded by condizioneRigaIntatta changes no row when the row differs or is gone.
    // The lookup by rowid alone tells the two cases apart, and it runs before the rollback ends
    // the transaction.
    if (rigaLetta && sqlite3_changes(mDb) != 1) {
        Istruzione esiste(
            mDb, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(Virgolette(mTabella)));
        sqlite3_bind_int64(esiste.get(), 1, rigaLetta->rowid);
        const bool presente = sqlite3_step(esiste.get()) == SQLITE_ROW;
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        if (presente) {
            FallisciArchivio(CodiceErrore::RecordCambiato,
                             QStringLiteral("Il record è stato modificato da un altro programma "
                                            "dopo essere stato letto. Chiudere e riaprire il "
                                            "record."));
        }
        FallisciArchivio(CodiceErrore::RecordEliminato,
                         QStringLiteral("Il record non è più presente nel database."));
    }
    // The table's own count, under the same write lock: another copy of the program may
    // have deleted rows since the window counted them.
    if (tranneUltimo && righeNelFile() == 0) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // The extra writes join the same transaction. Any exception they throw also undoes the row's
    // change, and it is passed on unchanged.
    if (inoltre) {
        try {
            inoltre();
        } catch (...) {
            sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // A commit that fails goes through annulla, so the engine's message about the commit reaches
    // the caller.
    rc = sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        annulla(rc);
    }
    return true;
}

// The count comes after the row's own statement, so a delete already shows in it. On failure it
// rolls back the transaction that scrivi opened before throwing.
qint64 ScrittoreRiga::righeNelFile() const {
    Istruzione q(mDb, QStringLiteral("SELECT count(*) FROM %1").arg(Virgolette(mTabella)));
    int rc = q.rc();
    if (rc == SQLITE_OK && (rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        return sqlite3_column_int64(q.get(), 0);
    }
    const QString messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    FallisciMotore(mDb, mPercorso, rc, mTabella, messaggio);
}
