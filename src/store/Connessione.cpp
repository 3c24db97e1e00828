// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Connessione.h"

#include "store/Confronto.h"
#include "store/Errore.h"
#include "store/GuastoMotore.h"
#include "store/SchemaInerte.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace {

// True when the file's header says it keeps a write-ahead log: reading it then needs files
// made beside it.
bool conRegistroWal(const QString& percorso) {
    QFile f(percorso);
    // A file that cannot be opened is treated as having no log.
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray intestazione = f.read(20);
    // In SQLite's header, bytes 18 and 19 are the write and read format versions; 2 in both marks
    // WAL mode.
    return intestazione.size() == 20 && intestazione.startsWith("SQLite format 3") &&
           intestazione[18] == 2 && intestazione[19] == 2;
}

// Another copy of the program holding the file: try again every millisecond, for up to
// AttesaBloccoMs. Short tries find the gaps between another copy's quick writes, which a backoff
// to longer sleeps can miss until it gives up.
int attendiBlocco(void*, int tentativi) {
    // Thread-local, so each thread times its own wait; a count of 0 marks the start of a new wait
    // and resets the clock. Returning 0 makes SQLite give up with SQLITE_BUSY.
    static thread_local std::chrono::steady_clock::time_point inizio;
    const auto adesso = std::chrono::steady_clock::now();
    if (tentativi == 0) {
        inizio = adesso;
    }
    if (adesso - inizio >= std::chrono::milliseconds(AttesaBloccoMs)) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void impostaConnessione(sqlite3* db, const QString& percorso) {
    // Extended codes come first so later failures, the probe's included, can be told apart.
    sqlite3_extended_result_codes(db, 1);
    RendiSchemaInerte(db);
    // Installed before the probe, so a file held by another copy is waited on here too.
    sqlite3_busy_handler(db, attendiBlocco, nullptr);
    InstallaConfrontoSenzaMaiuscole(db);
    // Reading the schema forces SQLite to read the file, so a file that is not a database, or that
    // cannot be read, fails now rather than at first use.
    Istruzione prova(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    int esito = prova.rc();
    if (esito == SQLITE_OK) {
        esito = sqlite3_step(prova.get());
    }
    if (esito != SQLITE_ROW) {
        // The primary code is the low byte of an extended one.
        const int principale = esito & 0xFF;
        if ((principale == SQLITE_CANTOPEN || principale == SQLITE_READONLY) &&
            conRegistroWal(percorso)) {
            FallisciArchivio(
                CodiceErrore::SolaLettura,
                QStringLiteral("Impossibile aprire il database '%1': il file tiene un "
                               "registro delle scritture (modalità WAL), che va creato "
                               "accanto al file, e la sua cartella è di sola lettura. "
                               "Spostare il file in una cartella in cui si possa scrivere, "
                               "o rendere scrivibile la sua cartella.")
                    .arg(percorso));
        }
        FallisciMotore(db, percorso, esito);
    }
}

} // namespace

sqlite3* ApriLibro(const QString& percorso) {
    const QFileInfo info(percorso);
    // Checked before SQLite opens the file, so a missing file or one without permission gets a
    // message of its own.
    if (!info.exists() || !info.isFile()) {
        FallisciArchivio(CodiceErrore::FileMancante,
                         QStringLiteral("Impossibile trovare il file '%1'.").arg(percorso));
    }
    if (QFile f(percorso); !f.open(QIODevice::ReadOnly)) {
        FallisciArchivio(
            CodiceErrore::FileNonLeggibile,
            QStringLiteral("Impossibile leggere il file '%1': i suoi permessi non consentono "
                           "a questo utente di aprirlo. Chiedere a chi amministra il "
                           "computer di dare a questo utente il permesso di leggere e "
                           "scrivere il file.")
                .arg(percorso));
    }
    // Opened for reading and writing, never created: the file is delivered with the program.
    // Only the window's own thread uses the connection, so it takes no locks.
    sqlite3* db = nullptr;
    const QByteArray nome = percorso.toUtf8();
    // SQLite usually returns a handle even when the open fails, which lets FallisciMotore read its
    // message and the catch close it.
    const int rc = sqlite3_open_v2(nome.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK) {
            FallisciMotore(db, percorso, rc);
        }
        impostaConnessione(db, percorso);
    } catch (...) {
        // Any failure during setup closes the handle before rethrowing, so no half-set connection
        // is returned.
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

void ChiudiLibro::operator()(sqlite3* db) const {
    // sqlite3_close_v2 defers the actual close while statements of the connection remain
    // unfinalized.
    sqlite3_close_v2(db);
}

QString Virgolette(const QString& nome) {
    QString n = nome;
    // Inner quotes are doubled: ab"c becomes "ab""c".
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void FallisciArchivio(qint32 numero, const QString& descrizione) {
    Fallisci(numero, QStringLiteral("Archivio"), descrizione);
}

void FallisciMotore(sqlite3* db, const QString& percorso, int rc, const QString& contesto,
                    QString messaggio) {
    // With no message from the caller, the connection's last error text is used.
    if (messaggio.isEmpty() && db) {
        messaggio = QString::fromUtf8(sqlite3_errmsg(db));
    }
    // Compiled once and reused by every call.
    static const QRegularExpression tabella(QStringLiteral("no such table: (\\S+)"));
    static const QRegularExpression colonna(QStringLiteral("no such column: (\\S+)"));
    // Before a connection exists, a refused open means the file itself could not be opened.
    const int primario = rc & 0xFF;
    // Only when called without a connection, so an open that has a handle goes through the mapping
    // below.
    if (!db &&
        (primario == SQLITE_READONLY || primario == SQLITE_PERM || primario == SQLITE_CANTOPEN)) {
        FallisciArchivio(CodiceErrore::FileMancante,
                         QStringLiteral("Impossibile aprire il file '%1'.").arg(percorso));
    }
    // Failures that GuastoComune recognises take precedence over every mapping below.
    if (const auto g = GuastoComune(rc, percorso)) {
        FallisciArchivio(g->numero, g->descrizione);
    }
    switch (primario) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        FallisciArchivio(
            CodiceErrore::NonDatabase,
            QStringLiteral("Il file '%1' non è un database riconosciuto o è danneggiato.")
                .arg(percorso));
    case SQLITE_IOERR:
        FallisciArchivio(
            CodiceErrore::Generico,
            QStringLiteral("Errore di lettura o scrittura del file '%1'.").arg(percorso));
    default:
        break;
    }
    // The name is taken up to the first space of SQLite's message; for a column, `contesto` names
    // the table in the text shown.
    if (const auto m = tabella.match(messaggio); m.hasMatch()) {
        FallisciArchivio(
            CodiceErrore::TabellaMancante,
            QStringLiteral("Impossibile trovare la tabella '%1' nel database.").arg(m.captured(1)));
    }
    if (const auto m = colonna.match(messaggio); m.hasMatch()) {
        FallisciArchivio(CodiceErrore::ColonnaMancante,
                         QStringLiteral("Impossibile trovare la colonna '%1' nella tabella '%2'.")
                             .arg(m.captured(1), contesto));
    }
    FallisciArchivio(CodiceErrore::Generico,
                     QStringLiteral("Errore del database: %1").arg(messaggio));
}

Istruzione::Istruzione(sqlite3* db, const QString& sql) {
    const QByteArray testo = sql.toUtf8();
    // The prepare code is kept rather than acted on: a failed prepare leaves the statement null,
    // and callers read rc() before stepping, as passo does.
    mRc =
        sqlite3_prepare_v2(db, testo.constData(), static_cast<int>(testo.size()), &mStmt, nullptr);
}

Istruzione::~Istruzione() {
    // Finalizing a null statement does nothing, so a failed prepare is safe to destroy.
    sqlite3_finalize(mStmt);
}

void Istruzione::legaTesto(int indice, const QString& testo, bool nullo) {
    // With `nullo` set the text is ignored and SQL NULL is bound.
    if (nullo) {
        sqlite3_bind_null(mStmt, indice);
        return;
    }
    const QByteArray utf8 = testo.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` is destroyed
    // when this function returns.
    sqlite3_bind_text(mStmt, indice, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}
