// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"

#include "store/strumenti/CreaDatabase.h"

#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace {
// Without the create flag, a missing file fails instead of making an empty database. The handle is
// closed even on failure because the open call can leave one allocated. The 5000 ms busy timeout
// makes statements wait for locks held by other connections instead of failing at once.
sqlite3* apri(const QString& percorso) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(percorso.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open test database");
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}
} // namespace

// Throws when the temporary folder cannot be made or the schema cannot be built; the file lives
// inside that folder.
DatabaseProva::DatabaseProva() {
    if (!mCartella.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    mCartellaPercorso = mCartella.path();
    mPercorso = mCartella.filePath(QStringLiteral("Rubrica.mdb"));
    std::string messaggio;
    if (!CreaDatabase(TACCUVELO_SCHEMA, mPercorso.toStdString(), messaggio)) {
        throw std::runtime_error(messaggio);
    }
}

// All rows go in one transaction through one prepared statement.
void DatabaseProva::aggiungiRighe(const QList<QStringList>& righe) {
    sqlite3* db = apri(mPercorso);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Rubrica VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (const QStringList& riga : righe) {
        for (int c = 0; c < 8; ++c) {
            // Missing columns are bound as empty text, not NULL, and entries past the eighth are
            // ignored: {"Rossi","Mario"} binds those two and six empty texts.
            const QByteArray t = c < riga.size() ? riga[c].toUtf8() : QByteArray("");
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `t` is destroyed at the end of
            // each pass.
            sqlite3_bind_text(st, c + 1, t.constData(), static_cast<int>(t.size()),
                              SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // Reset lets the same statement run again for the next row, whose bindings replace these.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void DatabaseProva::esegui(const QString& sql) {
    sqlite3* db = apri(mPercorso);
    char* errore = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &errore);
    // The message is copied before `sqlite3_free`, and the connection is closed before throwing,
    // so nothing is left open on error.
    const std::string messaggio = errore ? errore : "";
    sqlite3_free(errore);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(messaggio);
    }
}

QList<QStringList> DatabaseProva::leggi(const QString& sql) const {
    sqlite3* db = apri(mPercorso);
    sqlite3_stmt* st = nullptr;
    QList<QStringList> righe;
    // A query that cannot be prepared yields an empty list rather than an error.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList riga;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // NULL becomes a null QString so tests can tell it from an empty text.
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    riga << QString();
                } else {
                    riga << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                        sqlite3_column_bytes(st, c));
                }
            }
            righe << riga;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return righe;
}

QByteArray DatabaseProva::byte() const {
    QFile f(mPercorso);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
