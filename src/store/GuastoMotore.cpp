// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/GuastoMotore.h"

#include "store/Errore.h"

#include <sqlite3.h>

namespace {

// A write the book's own rules refuse (rules another tool put in its file).
GuastoMotore regolaDelLibro(int rc) {
    // This number and text are the defaults for constraint codes the switch does not name, such as
    // plain SQLITE_CONSTRAINT or a trigger's refusal.
    qint32 numero = CodiceErrore::RegolaNonRispettata;
    QString regola = QStringLiteral("un vincolo del database non è soddisfatto");
    // The switch is on the full extended code, so the specific cases match only when the
    // connection reports extended codes.
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        numero = CodiceErrore::ValoreDuplicato;
        regola = QStringLiteral("il database vuole unico un valore che un'altra riga ha già");
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        numero = CodiceErrore::CampoObbligatorio;
        regola = QStringLiteral("il database vuole pieno un campo rimasto vuoto");
        break;
    // A CHECK failure keeps the default RegolaNonRispettata number and changes only the wording.
    case SQLITE_CONSTRAINT_CHECK:
        regola = QStringLiteral("un controllo del database sui valori dei campi non è "
                                "soddisfatto");
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        numero = CodiceErrore::RecordCorrelato;
        regola = QStringLiteral("un riferimento a un'altra tabella del database non è valido");
        break;
    default:
        break;
    }
    return GuastoMotore{numero, QStringLiteral("La riga non rispetta una regola del database: ") +
                                    regola +
                                    QStringLiteral(". Non è stata salvata: correggere i campi "
                                                   "e riprovare.")};
}

} // namespace

std::optional<GuastoMotore> GuastoComune(int rc, const QString& percorso) {
    // This case is tested before masking, because its primary code is SQLITE_READONLY and it would
    // otherwise get the read-only text.
    if (rc == SQLITE_READONLY_DBMOVED) {
        return GuastoMotore{
            CodiceErrore::SolaLettura,
            QStringLiteral("Il file del database '%1' è stato spostato, rinominato o sostituito "
                           "mentre il programma lo teneva aperto: la modifica non è stata "
                           "salvata. Chiudere il programma e riaprirlo.")
                .arg(percorso)};
    }
    // The low byte is the primary code. For example, SQLITE_BUSY_SNAPSHOT (517) masks to 5, which
    // is SQLITE_BUSY, and gets the lock message.
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
        // The whole code is passed on, so regolaDelLibro can tell which kind of rule was broken.
        return regolaDelLibro(rc);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return GuastoMotore{CodiceErrore::DatabaseBloccato,
                            QStringLiteral("Il database è bloccato da un altro programma che lo "
                                           "sta aggiornando. Riprovare tra qualche istante.")};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    // A file that cannot be opened is told to the user as a read-only file or folder.
    case SQLITE_CANTOPEN:
        return GuastoMotore{CodiceErrore::SolaLettura,
                            QStringLiteral("Impossibile scrivere nel database '%1': il file o la "
                                           "sua cartella sono di sola lettura.")
                                .arg(percorso)};
    case SQLITE_FULL:
        return GuastoMotore{CodiceErrore::Generico,
                            QStringLiteral("Disco pieno: impossibile scrivere nel database.")};
    default:
        // Any other code gives no shared wording and is left to the caller.
        return std::nullopt;
    }
}
