#pragma once

#include "store/ArchivioScambio.h"
#include "store/Errore.h"

#include <QString>
#include <QStringList>
#include <vector>

// One record read from a file: where it stands (line of a CSV, number of a card) and its texts
// as read, before the book's rules are applied.
struct RecordLetto {
    int posizione = 0;
    RigaRubrica campi;
};

// What a reader gives: the records, in the file's order, and the columns or properties it found
// and could not place in the book.
struct Lettura {
    std::vector<RecordLetto> record;
    QStringList nonImportati;
    // "riga" for a CSV, "scheda" for a vCard: how the report names a record's place.
    QString unita = QStringLiteral("riga");
};

// The parts that hold more than blanks, one blank between them: name parts into one name.
inline QString UnisciNonVuoti(const QStringList& parti) {
    QStringList piene;
    for (const QString& p : parti) {
        if (!p.trimmed().isEmpty()) {
            piene << p;
        }
    }
    return piene.join(u' ');
}

// A file that cannot be read as the format says: the message names the line.
[[noreturn]] inline void IngressoNonValido(const QString& descrizione) {
    throw ErroreTaccuvelo(
        {CodiceErrore::Generico, QStringLiteral("Importazione"), descrizione, {}, 0});
}
