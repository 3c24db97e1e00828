// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchivioScambio.h"

#include "store/Connessione.h"
#include "store/Errore.h"
#include "store/GuastoMotore.h"
#include "store/OrigineRecord.h"
#include "store/SchemaInerte.h"

#include <sqlite3.h>

namespace {

// Every failure in this file is raised with the source name Archivio.
[[noreturn]] void lancia(qint32 numero, const QString& descrizione) {
    Fallisci(numero, QStringLiteral("Archivio"), descrizione);
}

} // namespace

// sqlite3_config takes effect only before the engine is initialised; its return codes are ignored,
// so a late call leaves the settings as they were.
void ArchivioScambio::UnSoloFilo() {
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

ArchivioScambio::ArchivioScambio(const QString& percorso) : mPercorso(percorso) {
    // The same checks a window makes when it opens the address rows: the file is there, it is
    // a database, its address table has the expected columns in their order.
    OrigineRecord controllo(percorso);
    controllo.ApriOrigine(QStringLiteral("select * from Rubrica where 0"));

    // Opened without SQLITE_OPEN_CREATE, so a missing file fails instead of being created; NOMUTEX
    // matches the single-thread configuration.
    const QByteArray nome = percorso.toUtf8();
    const int rc = sqlite3_open_v2(nome.constData(), &mDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The open call can leave a handle even when it fails; closing it and clearing mDb makes
        // fallisci report with an empty engine message.
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        fallisci(rc);
    }
    // Extended result codes give fallisci the detailed failure code rather than its primary class.
    sqlite3_extended_result_codes(mDb, 1);
    RendiSchemaInerte(mDb);
    // Waits up to AttesaBloccoMs for another connection's lock before the step reports busy.
    sqlite3_busy_timeout(mDb, AttesaBloccoMs);
    // Temporary tables on disk, whatever the build's default, through a page cache of 8 MB.
    esegui("PRAGMA temp_store = FILE");
    esegui("PRAGMA temp.cache_size = -8000");
}

// Statements are finalised before the connection closes; finalising a null statement does nothing.
ArchivioScambio::~ArchivioScambio() {
    sqlite3_finalize(mInserimento);
    sqlite3_finalize(mLettura);
    sqlite3_finalize(mVistaNuova);
    sqlite3_finalize(mVisteConHash);
    if (mInTransazione) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(mDb);
}

namespace {

// The views point into the engine's buffer for the current row and stay valid only until the
// statement is stepped, reset or finalised. A NULL column becomes an empty view, the same as an
// empty text.
void testiDi(sqlite3_stmt* q, int prima, TestiRigaUtf8& testi) {
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, prima + c));
        testi[static_cast<size_t>(c)] =
            t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(q, prima + c)))
              : std::string_view();
    }
}

} // namespace

// Wraps the callback and drops the rowid.
void ArchivioScambio::leggiRighe(const std::function<void(const TestiRigaUtf8&)>& perRiga) {
    leggiRighe([&](qint64, const TestiRigaUtf8& testi) { perRiga(testi); });
}

void ArchivioScambio::leggiRighe(
    const std::function<void(qint64 id, const TestiRigaUtf8&)>& perRiga) {
    sqlite3_stmt* q = prepara("SELECT rowid, COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, CAP, CITTA, "
                              "PROVINCIA, NOTE FROM Rubrica ORDER BY rowid");
    TestiRigaUtf8 testi;
    int rc = SQLITE_DONE;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        testiDi(q, 1, testi);
        // A throwing callback still has the statement finalised before the exception goes on.
        try {
            perRiga(sqlite3_column_int64(q, 0), testi);
        } catch (...) {
            sqlite3_finalize(q);
            throw;
        }
    }
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) {
        fallisci(rc);
    }
}

void ArchivioScambio::inizia() {
    // The write lock is taken at once, so a book another program is updating is refused
    // before any row is read into the transaction.
    esegui("BEGIN IMMEDIATE");
    mInTransazione = true;
    // The insert is prepared once and reused by every later transaction until the destructor.
    if (!mInserimento) {
        mInserimento = prepara("INSERT INTO Rubrica (COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, "
                               "CAP, CITTA, PROVINCIA, NOTE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    }
}

// The read statement is prepared on first use and kept; a rowid with no row steps to SQLITE_DONE
// and gives false.
bool ArchivioScambio::uguale(qint64 id, const TestiRigaUtf8& riga) {
    if (!mLettura) {
        mLettura = prepara("SELECT COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, CAP, CITTA, "
                           "PROVINCIA, NOTE FROM Rubrica WHERE rowid = ?");
    }
    sqlite3_bind_int64(mLettura, 1, id);
    const int rc = sqlite3_step(mLettura);
    bool esito = false;
    if (rc == SQLITE_ROW) {
        TestiRigaUtf8 testi;
        testiDi(mLettura, 0, testi);
        esito = testi == riga;
    }
    // Reset comes before any failure is reported, so the kept statement is ready for the next
    // call.
    sqlite3_reset(mLettura);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fallisci(rc);
    }
    return esito;
}

// Needs inizia to have prepared the insert first. An empty view may have a null data pointer,
// which SQLite binds as NULL, so "" is passed to store an empty text. SQLITE_STATIC needs the
// texts to stay valid only through this step, which runs at once.
qint64 ArchivioScambio::aggiungi(const TestiRigaUtf8& riga) {
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const std::string_view t = riga[static_cast<size_t>(c)];
        sqlite3_bind_text(mInserimento, c + 1, t.empty() ? "" : t.data(),
                          static_cast<int>(t.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(mInserimento);
    sqlite3_reset(mInserimento);
    if (rc != SQLITE_DONE) {
        fallisci(rc);
    }
    return sqlite3_last_insert_rowid(mDb);
}

void ArchivioScambio::conferma() {
    esegui("COMMIT");
    mInTransazione = false;
}

// The flag is cleared before ROLLBACK, so a failing ROLLBACK is not tried again by the destructor.
void ArchivioScambio::annulla() {
    if (mInTransazione) {
        mInTransazione = false;
        esegui("ROLLBACK");
    }
}

// The temporary table and its insert are made on first use. The hash is stored bit for bit as a
// signed 64-bit value, and the same cast in cercaRigaVista makes lookups match. A repeated pair of
// hash and rowid is kept once.
void ArchivioScambio::ricordaRigaVista(quint64 hash, qint64 id) {
    if (!mVistaNuova) {
        esegui("CREATE TEMP TABLE IF NOT EXISTS RigheViste (hash INTEGER NOT NULL, id INTEGER "
               "NOT NULL, PRIMARY KEY (hash, id)) WITHOUT ROWID");
        mVistaNuova = prepara("INSERT OR IGNORE INTO temp.RigheViste (hash, id) VALUES (?, ?)");
    }
    sqlite3_bind_int64(mVistaNuova, 1, static_cast<sqlite3_int64>(hash));
    sqlite3_bind_int64(mVistaNuova, 2, id);
    const int rc = sqlite3_step(mVistaNuova);
    sqlite3_reset(mVistaNuova);
    if (rc != SQLITE_DONE) {
        fallisci(rc);
    }
}

// Before any ricordaRigaVista the temporary table may not exist, so nothing can match.
bool ArchivioScambio::cercaRigaVista(quint64 hash, const std::function<bool(qint64 id)>& uguale) {
    if (!mVistaNuova) {
        return false;
    }
    if (!mVisteConHash) {
        mVisteConHash = prepara("SELECT id FROM temp.RigheViste WHERE hash = ?");
    }
    sqlite3_stmt* q = mVisteConHash;
    sqlite3_bind_int64(q, 1, static_cast<sqlite3_int64>(hash));
    int rc = SQLITE_DONE;
    bool trovata = false;
    try {
        // Stops at the first rowid the callback accepts, leaving rc at SQLITE_ROW, which is why
        // that code is accepted below.
        while (!trovata && (rc = sqlite3_step(q)) == SQLITE_ROW) {
            trovata = uguale(sqlite3_column_int64(q, 0));
        }
    } catch (...) {
        sqlite3_reset(q);
        throw;
    }
    sqlite3_reset(q);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fallisci(rc);
    }
    return trovata;
}

// A failed prepare may still leave a statement, so it is finalised before the throw.
sqlite3_stmt* ArchivioScambio::prepara(const char* sql) {
    sqlite3_stmt* q = nullptr;
    const int rc = sqlite3_prepare_v2(mDb, sql, -1, &q, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(q);
        fallisci(rc);
    }
    return q;
}

void ArchivioScambio::esegui(const char* sql) {
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fallisci(rc);
    }
}

// Codes that GuastoComune knows get its number and text; any other code becomes a generic error
// with the engine's message, which is empty when there is no connection.
void ArchivioScambio::fallisci(int rc) const {
    if (const auto g = GuastoComune(rc, mPercorso)) {
        lancia(g->numero, g->descrizione);
    }
    lancia(CodiceErrore::Generico,
           QStringLiteral("Errore del database '%1': %2")
               .arg(mPercorso, QString::fromUtf8(mDb ? sqlite3_errmsg(mDb) : "")));
}
