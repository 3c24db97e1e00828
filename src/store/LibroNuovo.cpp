// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LibroNuovo.h"

#include "store/Errore.h"
#include "store/GuastoMotore.h"
#include "store/SchemaInerte.h"
#include "store/strumenti/CreaDatabase.h"
#include "store/strumenti/SchemaLibro.h"

#include <QFile>
#include <sqlite3.h>

namespace {
[[noreturn]] void fallisci(const QString& descrizione) {
    // Every failure of the new book throws with the generic code and the "Archivio" context.
    Fallisci(CodiceErrore::Generico, QStringLiteral("Archivio"), descrizione);
}
} // namespace

LibroNuovo::LibroNuovo(const QString& percorso) : mPercorso(percorso) {
    std::string messaggio;
    if (!CreaLibro(SchemaLibro, QFile::encodeName(percorso).toStdString(), messaggio)) {
        fallisci(QStringLiteral("Impossibile creare il nuovo database '%1': %2.")
                     .arg(percorso, QString::fromStdString(messaggio)));
    }
    // The file is opened read-write without SQLITE_OPEN_CREATE, so only the file CreaLibro has
    // just made is opened.
    controlla(sqlite3_open_v2(QFile::encodeName(percorso).constData(), &mDb, SQLITE_OPEN_READWRITE,
                              nullptr));
    // With extended codes on, `controlla` masks with 0xFF to find the primary code:
    // SQLITE_IOERR_WRITE becomes SQLITE_IOERR.
    sqlite3_extended_result_codes(mDb, 1);
    RendiSchemaInerte(mDb);
    // Every row goes into one transaction, committed only by `concludi`. Closing the connection in
    // the destructor without it rolls the rows back.
    esegui("BEGIN");
}

LibroNuovo::~LibroNuovo() {
    sqlite3_close_v2(mDb);
}

void LibroNuovo::aggiungiRiga(const QStringList& valori) {
    scrivi("INSERT INTO Rubrica VALUES (?, ?, ?, ?, ?, ?, ?, ?)", valori);
}

void LibroNuovo::impostaMittente(const QStringList& valori) {
    scrivi("UPDATE Mittente SET Mittente = ?, Indirizzo = ?, Cap = ?, Citta = ?, Provincia = ?",
           valori);
}

void LibroNuovo::concludi(int righe) {
    esegui("COMMIT");
    // The check runs after the commit, on what the file holds. integrity_check answers a single
    // "ok" when nothing is wrong, and the count must equal the rows the caller says it added.
    if (testo("PRAGMA integrity_check") != QLatin1String("ok") ||
        testo("SELECT count(*) FROM Rubrica").toInt() != righe) {
        fallisci(QStringLiteral("Il nuovo database '%1' non ha passato il controllo dopo la "
                                "scrittura.")
                     .arg(mPercorso));
    }
    // sqlite3_close is checked here. mDb is then null, so the destructor's close does nothing.
    controlla(sqlite3_close(mDb));
    mDb = nullptr;
}

void LibroNuovo::esegui(const char* sql) {
    controlla(sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr));
}

void LibroNuovo::scrivi(const char* sql, const QStringList& valori) {
    sqlite3_stmt* q = nullptr;
    controlla(sqlite3_prepare_v2(mDb, sql, -1, &q, nullptr));
    for (int i = 0; i < valori.size(); ++i) {
        const QByteArray v = valori[i].toUtf8();
        // Values are bound as text at positions 1 to n, in list order. SQLITE_TRANSIENT makes
        // SQLite copy each one, since `v` is gone at the end of the loop.
        sqlite3_bind_text(q, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(q);
    // The statement is finalized before the code is checked, so a failure does not leave it open.
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) {
        controlla(rc);
    }
}

QString LibroNuovo::testo(const char* sql) {
    sqlite3_stmt* q = nullptr;
    controlla(sqlite3_prepare_v2(mDb, sql, -1, &q, nullptr));
    QString t;
    // The first column of the first row, or an empty text when there is no row.
    if (sqlite3_step(q) == SQLITE_ROW) {
        t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    }
    sqlite3_finalize(q);
    return t;
}

void LibroNuovo::controlla(int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return;
    }
    QString perche;
    if ((rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_IOERR) {
        perche = QStringLiteral("il disco è pieno o non accetta scritture.");
    } else if (const auto g = GuastoComune(rc, mPercorso)) {
        perche = g->descrizione;
    } else {
        // Any other code takes the engine's own message, or an empty one without a connection.
        perche = QString::fromUtf8(mDb ? sqlite3_errmsg(mDb) : "") + QLatin1Char('.');
    }
    fallisci(
        QStringLiteral("Impossibile scrivere il nuovo database '%1': %2").arg(mPercorso, perche));
}
