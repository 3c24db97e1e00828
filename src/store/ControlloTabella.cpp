// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ControlloTabella.h"

#include "store/Connessione.h"
#include "store/Errore.h"

#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

namespace {

// The windows read and write the two tables' columns by position: their order is the format.
struct TabellaAttesa {
    const char* nome;
    QStringList colonne;
};
const TabellaAttesa TabelleAttese[] = {
    {"Rubrica",
     {"COGNOME", "ATTIVITA", "TELEFONO", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "NOTE"}},
    {"Mittente", {"Mittente", "Indirizzo", "Cap", "Citta", "Provincia"}},
};

// True for a declared type under which SQLite stores a text that looks like a number as a
// number (integer, real or numeric affinity).
bool convertiInNumeri(const QString& dichiarato) {
    const QString t = dichiarato.toUpper();
    if (t.contains(QLatin1String("INT"))) {
        return true;
    }
    if (t.isEmpty() || t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("BLOB"))) {
        return false;
    }
    return true;
}

} // namespace

// Rows are opened and written by their rowid: a view (rows of other tables) or a table without
// rowids, as another tool may have made the book, is refused before anything is read.
void ControllaTipoTabella(sqlite3* db, const QString& percorso, const QString& tabella) {
    Istruzione q(db, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE "
                                    "NOCASE AND type IN ('table', 'view')"));
    if (q.rc() != SQLITE_OK) {
        FallisciMotore(db, percorso, q.rc(), tabella);
    }
    q.legaTesto(1, tabella);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            FallisciMotore(db, percorso, rc, tabella);
        }
        return;
    }
    const QString tipo =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1)));
    static const QRegularExpression senzaRowid(QStringLiteral(R"(\)\s*without\s+rowid\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString come;
    if (tipo == QLatin1String("view")) {
        come = QStringLiteral("è una vista (righe lette da altre tabelle), non una tabella");
    } else if (senzaRowid.match(sql).hasMatch()) {
        come = QStringLiteral("è una tabella senza identificativo di riga (WITHOUT ROWID)");
    } else {
        return;
    }
    FallisciArchivio(
        CodiceErrore::NonAggiornabile,
        QStringLiteral("La tabella '%1' del database '%2' %3: le sue righe non si possono "
                       "aprire né modificare. Il database è stato fatto da un altro "
                       "programma; per usarne le righe, importarle in un libro di "
                       "Taccuvelo con taccuvelo-scambio.")
            .arg(tabella, percorso, come));
}

// A table of the address book with a column missing, or out of place, would show and save
// texts in the wrong fields: it is refused before any row is read.
void ControllaColonne(sqlite3_stmt* q, const QString& tabella, int colonne) {
    for (const TabellaAttesa& t : TabelleAttese) {
        if (tabella.compare(QLatin1String(t.nome), Qt::CaseInsensitive) != 0) {
            continue;
        }
        QStringList trovate;
        for (int c = 0; c < colonne; ++c) {
            trovate << QString::fromUtf8(sqlite3_column_name(q, c));
        }
        for (const QString& attesa : t.colonne) {
            if (!trovate.contains(attesa, Qt::CaseInsensitive)) {
                FallisciArchivio(
                    CodiceErrore::ColonnaMancante,
                    QStringLiteral("Nella tabella '%1' del database manca la colonna '%2'.")
                        .arg(QLatin1String(t.nome), attesa));
            }
        }
        for (int c = 0; c < colonne; ++c) {
            if (c >= t.colonne.size() ||
                trovate[c].compare(t.colonne[c], Qt::CaseInsensitive) != 0) {
                FallisciArchivio(
                    CodiceErrore::ColonnaMancante,
                    QStringLiteral("Le colonne della tabella '%1' non sono quelle attese: "
                                   "%2.")
                        .arg(QLatin1String(t.nome), t.colonne.join(QStringLiteral(", "))));
            }
        }
        // A column of numbers would turn a typed postcode "00123" into 123.
        for (int c = 0; c < colonne; ++c) {
            const char* dichiarato = sqlite3_column_decltype(q, c);
            const QString tipo = QString::fromUtf8(dichiarato ? dichiarato : "");
            if (convertiInNumeri(tipo)) {
                FallisciArchivio(
                    CodiceErrore::ColonnaMancante,
                    QStringLiteral("La colonna '%1' della tabella '%2' è di tipo %3: il "
                                   "programma vi scriverebbe numeri al posto dei testi. "
                                   "Ogni colonna deve essere di tipo TEXT.")
                        .arg(trovate[c], QLatin1String(t.nome), tipo));
            }
        }
    }
}
