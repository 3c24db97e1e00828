#include "store/GuastoMotore.h"

#include "store/Errore.h"

#include <sqlite3.h>

std::optional<GuastoMotore> GuastoComune(int rc, const QString& percorso) {
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return GuastoMotore{CodiceErrore::DatabaseBloccato,
                            QStringLiteral("Il database è bloccato da un altro programma che lo "
                                           "sta aggiornando. Riprovare tra qualche istante.")};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return GuastoMotore{CodiceErrore::SolaLettura,
                            QStringLiteral("Impossibile scrivere nel database '%1': il file o la "
                                           "sua cartella sono di sola lettura.")
                                .arg(percorso)};
    case SQLITE_FULL:
        return GuastoMotore{CodiceErrore::Generico,
                            QStringLiteral("Disco pieno: impossibile scrivere nel database.")};
    default:
        return std::nullopt;
    }
}
