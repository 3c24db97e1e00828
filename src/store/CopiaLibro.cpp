// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CopiaLibro.h"

#include "store/Connessione.h"
#include "store/Errore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

// The first column of the first row of `sql`, as text.
QString primoValore(sqlite3* db, const QString& percorso, const char* sql) {
    // The value is read while the statement is still alive, before Istruzione finalizes it. Both a
    // failed prepare and a step that gives no row are thrown as engine failures of `percorso`.
    Istruzione q(db, QString::fromLatin1(sql));
    if (q.rc() != SQLITE_OK) {
        FallisciMotore(db, percorso, q.rc());
    }
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW) {
        FallisciMotore(db, percorso, rc);
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
}

// Writes the backup into the file `provvisorio`, created if absent. It checks the finished file
// and gives the count of its Rubrica rows, so the number describes the copy itself rather than the
// book.
qint64 copia(sqlite3* libro, const QString& percorsoLibro, const QString& provvisorio) {
    sqlite3* grezza = nullptr;
    const int aperta = sqlite3_open_v2(QFile::encodeName(provvisorio).constData(), &grezza,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is wrapped before the result is checked, because SQLite usually returns a handle
    // even when the open fails, and that handle must be closed too.
    const LibroAperto copia(grezza);
    if (aperta != SQLITE_OK) {
        FallisciMotore(copia.get(), provvisorio, aperta);
    }
    // With extended codes on, failures of the copy reach FallisciMotore in their detailed form,
    // such as SQLITE_READONLY_DBMOVED rather than plain SQLITE_READONLY.
    sqlite3_extended_result_codes(copia.get(), 1);
    // In one step: the book is read under one lock, so the copy is the book of one moment.
    // Another program's write lock is waited for as the book's connection waits for any.
    sqlite3_backup* backup = sqlite3_backup_init(copia.get(), "main", libro, "main");
    // When sqlite3_backup_init fails, SQLite records the error on the destination connection,
    // which is why its code is read from the copy.
    if (!backup) {
        FallisciMotore(copia.get(), provvisorio, sqlite3_errcode(copia.get()));
    }
    // A count of -1 copies every page in one step. Finish is called before either result is
    // judged, so the backup object is released on every path. A failed step is charged to the book
    // being read, while a failed finish is charged to the copy.
    const int passo = sqlite3_backup_step(backup, -1);
    const int fine = sqlite3_backup_finish(backup);
    if (passo != SQLITE_DONE) {
        FallisciMotore(libro, percorsoLibro, passo);
    }
    if (fine != SQLITE_OK) {
        FallisciMotore(copia.get(), provvisorio, fine);
    }
    // The check gives the single row "ok" when the file is sound. Otherwise its first row
    // describes a problem.
    if (primoValore(copia.get(), provvisorio, "PRAGMA integrity_check") != QLatin1String("ok")) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Archivio"),
                 QStringLiteral("La copia '%1' non ha passato il controllo dopo la scrittura.")
                     .arg(provvisorio));
    }
    // A book with no Rubrica table fails here, in prepare, after the copy has already been
    // written.
    return primoValore(copia.get(), provvisorio, "SELECT count(*) FROM Rubrica").toLongLong();
}

} // namespace

// The book is opened first, so a missing file or one that is not a book fails before the
// destination folder is looked at.
qint64 CopiaLibro(const QString& libro, const QString& destinazione) {
    const LibroAperto origine(ApriLibro(libro));
    if (const QString cartella = QFileInfo(destinazione).absolutePath();
        !QFileInfo(cartella).isDir()) {
        Fallisci(
            CodiceErrore::FileMancante, QStringLiteral("Archivio"),
            QStringLiteral("La cartella '%1', dove scrivere la copia, non esiste.").arg(cartella));
    }
    // The temporary file sits beside the destination and carries the process id. For example,
    // "b.mdb" with pid 4242 gives "b.mdb.copia-4242", so two running programs never write the same
    // file.
    const QString provvisorio =
        destinazione + QStringLiteral(".copia-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(provvisorio);
    try {
        const qint64 righe = copia(origine.get(), libro, provvisorio);
        if (std::rename(QFile::encodeName(provvisorio).constData(),
                        QFile::encodeName(destinazione).constData()) != 0) {
            Fallisci(CodiceErrore::Generico, QStringLiteral("Archivio"),
                     QStringLiteral("Impossibile dare alla copia il nome '%1'.").arg(destinazione));
        }
        return righe;
    } catch (...) {
        QFile::remove(provvisorio);
        throw;
    }
}
