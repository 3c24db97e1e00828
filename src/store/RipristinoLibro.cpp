// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/RipristinoLibro.h"

#include "store/BloccoLibro.h"
#include "store/Connessione.h"
#include "store/CopiaLibro.h"
#include "store/CopieAutomatiche.h"
#include "store/Errore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <memory>
#include <sqlite3.h>

namespace {

[[noreturn]] void rifiuta(const QString& descrizione) {
    Fallisci(CodiceErrore::Generico, QStringLiteral("Ripristino"), descrizione);
}

// The first column of the first row of `sql` as text; empty when it cannot be read.
QString primo(sqlite3* db, const char* sql) {
    Istruzione q(db, QString::fromLatin1(sql));
    if (q.rc() != SQLITE_OK || sqlite3_step(q.get()) != SQLITE_ROW) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
}

// The copy opened for reading, once found to be a sound book.
LibroAperto copiaSana(const QString& copia) {
    if (!QFileInfo(copia).isFile()) {
        rifiuta(QStringLiteral("La copia '%1' non esiste.").arg(copia));
    }
    sqlite3* grezza = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(copia).constData(), &grezza,
                                   SQLITE_OPEN_READONLY, nullptr);
    LibroAperto db(grezza);
    const QString controllo =
        rc == SQLITE_OK ? primo(db.get(), "PRAGMA integrity_check") : QString();
    if (controllo != QLatin1String("ok")) {
        rifiuta(QStringLiteral("'%1' non è una rubrica sana (%2): la rubrica non è stata toccata.")
                    .arg(copia, controllo.isEmpty() ? QStringLiteral("non si legge")
                                                    : controllo.left(200)));
    }
    if (primo(db.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('Rubrica', 'Mittente')") != QLatin1String("2") ||
        primo(db.get(), "SELECT count(*) FROM (SELECT COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, CAP, "
                        "CITTA, PROVINCIA, NOTE FROM Rubrica LIMIT 0)")
            .isEmpty()) {
        rifiuta(QStringLiteral("'%1' non ha le tabelle di una rubrica di Taccuvelo: la rubrica non "
                               "è stata toccata.")
                    .arg(copia));
    }
    return db;
}

// What the engine keeps beside a book while a write is under way.
const char* const Accanto[] = {"-journal", "-wal"};

// The book of before as its files are, when it cannot be read: moved out of the way, so that
// nothing of it can be played over the restored book.
void conservaFile(const QString& libro, const QString& dove) {
    if (!QFile::copy(libro, dove)) {
        rifiuta(QStringLiteral("Impossibile conservare la rubrica di prima in '%1': la rubrica "
                               "non è stata toccata.")
                    .arg(dove));
    }
    for (const char* accanto : Accanto) {
        const QString file = libro + QLatin1String(accanto);
        if (QFileInfo::exists(file) && !QFile::rename(file, dove + QLatin1String(accanto))) {
            rifiuta(QStringLiteral("Impossibile spostare '%1' accanto alla rubrica conservata.")
                        .arg(file));
        }
    }
}

} // namespace

EsitoRipristino RipristinaLibro(const QString& copia, const QString& libro) {
    const LibroAperto origine = copiaSana(copia);
    if (QFileInfo::exists(libro) &&
        QFileInfo(copia).canonicalFilePath() == QFileInfo(libro).canonicalFilePath()) {
        rifiuta(QStringLiteral("'%1' è la rubrica stessa: indicare una copia.").arg(copia));
    }
    // Held to the end: neither the program nor a sync starts meanwhile.
    QLockFile programma(BloccoProgramma(libro));
    QLockFile sincronia(BloccoSincronia(libro));
    if (!programma.tryLock(0)) {
        rifiuta(QStringLiteral("Taccuvelo ha la rubrica aperta: chiuderlo e riprovare."));
    }
    if (!sincronia.tryLock(0)) {
        rifiuta(QStringLiteral("Una sincronizzazione sta usando la rubrica: riprovare quando è "
                               "finita."));
    }

    EsitoRipristino esito;
    const QFileInfo info(libro);
    const QString cartella = CopieAutomatiche(libro).cartella();
    if (!QDir().mkpath(cartella)) {
        rifiuta(QStringLiteral("Impossibile creare la cartella delle copie '%1'.").arg(cartella));
    }
    esito.conservato = cartella + u'/' + info.completeBaseName() +
                       QLatin1String("-prima-del-ripristino-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                       QLatin1String(".mdb");
    sqlite3* grezza = nullptr;
    bool leggibile = info.exists();
    if (leggibile) {
        try {
            CopiaLibro(libro, esito.conservato);
            grezza = ApriLibro(libro); // a journal the old book left is settled here
        } catch (const ErroreTaccuvelo&) {
            leggibile = false;
        }
    }
    if (!leggibile) {
        if (info.exists()) {
            conservaFile(libro, esito.conservato);
        } else {
            esito.conservato.clear();
        }
        // Nothing of the old book to write through: the copy is written beside it and takes
        // its name in one step.
        esito.righe = CopiaLibro(copia, libro);
        return esito;
    }
    const LibroAperto destinazione(grezza);
    sqlite3_backup* backup = sqlite3_backup_init(destinazione.get(), "main", origine.get(), "main");
    if (!backup) {
        FallisciMotore(destinazione.get(), libro, sqlite3_errcode(destinazione.get()));
    }
    const int passo = sqlite3_backup_step(backup, -1);
    const int fine = sqlite3_backup_finish(backup);
    if (passo != SQLITE_DONE) {
        FallisciMotore(destinazione.get(), libro, passo);
    }
    if (fine != SQLITE_OK) {
        FallisciMotore(destinazione.get(), libro, fine);
    }
    if (primo(destinazione.get(), "PRAGMA integrity_check") != QLatin1String("ok")) {
        rifiuta(QStringLiteral("La rubrica ripristinata non ha passato il controllo: quella di "
                               "prima è in '%1'.")
                    .arg(esito.conservato));
    }
    esito.righe = primo(destinazione.get(), "SELECT count(*) FROM Rubrica").toLongLong();
    return esito;
}
