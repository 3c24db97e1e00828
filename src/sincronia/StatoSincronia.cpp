// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/StatoSincronia.h"

#include "store/Connessione.h"
#include "store/RigaSql.h"

#include <sqlite3.h>

namespace {

// Every address column, compared by its text as stored (a column without value as empty).
QString rigaIntatta() {
    // Placeholder 1 takes the rowid, and each column of ColonneRubrica takes the next one in
    // order, so eight columns give nine placeholders. IFNULL makes a missing value equal to an
    // empty bound text, and CAST with BINARY compares the exact stored text whatever the column's
    // type or collation.
    QStringList condizioni{QStringLiteral("rowid = ?")};
    for (const auto& colonna : ColonneRubrica) {
        condizioni << QStringLiteral("CAST(IFNULL(%1, '') AS TEXT) = ? COLLATE BINARY")
                          .arg(QLatin1String(colonna.nome));
    }
    return condizioni.join(QLatin1String(" AND "));
}

} // namespace

StatoSincronia::StatoSincronia(const QString& archivio)
    : mPercorso(archivio), mDb(ApriLibro(archivio)) {}

// Rolls back a transaction left open when a step between inizia and conferma threw, so the book
// never keeps half of such a change.
StatoSincronia::~StatoSincronia() {
    if (mInTransazione) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(mDb);
}

// The engine's message is copied into a QString before it is freed, since FallisciMotore receives
// the copy.
void StatoSincronia::esegui(const char* sql) {
    char* messaggio = nullptr;
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &messaggio);
    if (rc != SQLITE_OK) {
        const QString testo = QString::fromUtf8(messaggio ? messaggio : "");
        sqlite3_free(messaggio);
        FallisciMotore(mDb, mPercorso, rc, {}, testo);
    }
}

// Only SQLITE_DONE counts as success, so a statement that yields a row is treated as a failure
// too.
void StatoSincronia::esegui(Istruzione& q) {
    if (const int rc = sqlite3_step(q.get()); rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
}

// The flag is set only after BEGIN succeeds, so the destructor and annulla never roll back a
// transaction that was never opened.
void StatoSincronia::inizia() {
    esegui("BEGIN IMMEDIATE");
    mInTransazione = true;
}

// When COMMIT fails, the flag stays set and the transaction is still rolled back later.
void StatoSincronia::conferma() {
    esegui("COMMIT");
    mInTransazione = false;
}

void StatoSincronia::annulla() {
    if (mInTransazione) {
        esegui("ROLLBACK");
        mInTransazione = false;
    }
}

// Being linked means this table exists: collega creates it and scollega drops it.
bool StatoSincronia::collegato() {
    Istruzione q(mDb, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'SincroniaConto'"));
    return sqlite3_step(q.get()) == SQLITE_ROW;
}

// A table that is present but has no row also gives no account.
std::optional<ContoSincronia> StatoSincronia::conto() {
    if (!collegato()) {
        return std::nullopt;
    }
    Istruzione q(mDb, QStringLiteral("SELECT url, utente, token FROM SincroniaConto"));
    if (sqlite3_step(q.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return ContoSincronia{TestoColonna(q.get(), 0), TestoColonna(q.get(), 1),
                          TestoColonna(q.get(), 2)};
}

// Both tables are dropped and created again in one transaction, so a new link starts with no card
// links, and a failure anywhere leaves the previous link as it was. SincroniaLegami holds one
// group of row columns prefixed l for baseLibro and one prefixed s for baseScheda. The token
// starts empty.
void StatoSincronia::collega(const ContoSincronia& conto) {
    inizia();
    esegui("DROP TABLE IF EXISTS SincroniaConto");
    esegui("DROP TABLE IF EXISTS SincroniaLegami");
    esegui("CREATE TABLE SincroniaConto (url TEXT NOT NULL, utente TEXT NOT NULL, token TEXT)");
    const QString legami =
        QStringLiteral("CREATE TABLE SincroniaLegami (href TEXT PRIMARY KEY, uid TEXT, etag BLOB, "
                       "scheda BLOB, riga INTEGER, nuova INTEGER NOT NULL DEFAULT 0, %1, %2)")
            .arg(ColonneRigaTesto("l"), ColonneRigaTesto("s"));
    esegui(legami.toUtf8().constData());
    Istruzione q(mDb, QStringLiteral("INSERT INTO SincroniaConto VALUES (?, ?, '')"));
    q.legaTesto(1, conto.url);
    q.legaTesto(2, conto.utente);
    esegui(q);
    conferma();
}

void StatoSincronia::scollega() {
    inizia();
    esegui("DROP TABLE IF EXISTS SincroniaConto");
    esegui("DROP TABLE IF EXISTS SincroniaLegami");
    conferma();
}

// The UPDATE has no condition, so it sets the token of the one row collega inserted; with no
// transaction open it is committed at once.
void StatoSincronia::salvaToken(const QString& token) {
    Istruzione q(mDb, QStringLiteral("UPDATE SincroniaConto SET token = ?"));
    q.legaTesto(1, token);
    esegui(q);
}

namespace {

// The column order must follow selezioneLegami and salvaLegame: six fixed columns, then the book's
// base row, then the card's base row. With eight address columns, baseScheda starts at column 14.
Legame legameDa(sqlite3_stmt* q) {
    Legame l;
    l.href = TestoColonna(q, 0);
    l.uid = TestoColonna(q, 1);
    l.etag = ByteColonna(q, 2);
    l.scheda = ByteColonna(q, 3);
    l.riga = sqlite3_column_int64(q, 4);
    l.nuova = sqlite3_column_int(q, 5) != 0;
    l.baseLibro = RigaDa(q, 6);
    l.baseScheda = RigaDa(q, 6 + NumeroColonneRubrica);
    return l;
}

// The links; `conScheda` false leaves each card out (read as empty).
QString selezioneLegami(bool conScheda) {
    return QStringLiteral("SELECT href, uid, etag, %1, riga, nuova, %2, %3 FROM "
                          "SincroniaLegami")
        .arg(conScheda ? QLatin1String("scheda") : QLatin1String("NULL"), NomiColonneRiga("l"),
             NomiColonneRiga("s"));
}

} // namespace

// The last step's code tells the end of the rows (SQLITE_DONE) apart from a failure.
QList<Legame> StatoSincronia::legami() {
    QList<Legame> risultato;
    Istruzione q(mDb, selezioneLegami(false));
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        risultato << legameDa(q.get());
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc);
    }
    return risultato;
}

// An href without a link gives the same empty array as a link whose card is empty.
QByteArray StatoSincronia::scheda(const QString& href) {
    Istruzione q(mDb, QStringLiteral("SELECT scheda FROM SincroniaLegami WHERE href = ?"));
    q.legaTesto(1, href);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return ByteColonna(q.get(), 0);
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc);
    }
    return {};
}

std::optional<Legame> StatoSincronia::legame(const QString& href) {
    Istruzione q(mDb, selezioneLegami(true) + QLatin1String(" WHERE href = ?"));
    q.legaTesto(1, href);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return legameDa(q.get());
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc);
    }
    return std::nullopt;
}

// Six fixed values plus two base rows, which with eight address columns makes 22 placeholders.
// INSERT OR REPLACE on the href key replaces any link already kept for that href instead of
// failing.
void StatoSincronia::salvaLegame(const Legame& l) {
    QStringList segnaposti;
    for (int i = 0; i < 6 + 2 * NumeroColonneRubrica; ++i) {
        segnaposti << QStringLiteral("?");
    }
    Istruzione q(mDb, QStringLiteral("INSERT OR REPLACE INTO SincroniaLegami (href, uid, etag, "
                                     "scheda, riga, nuova, %1, %2) VALUES (%3)")
                          .arg(NomiColonneRiga("l"), NomiColonneRiga("s"), segnaposti.join(u',')));
    q.legaTesto(1, l.href);
    q.legaTesto(2, l.uid);
    LegaByte(q, 3, l.etag);
    LegaByte(q, 4, l.scheda);
    sqlite3_bind_int64(q.get(), 5, l.riga);
    sqlite3_bind_int(q.get(), 6, l.nuova ? 1 : 0);
    LegaRiga(q, 7, l.baseLibro);
    // The two base rows take consecutive ranges, as in legameDa: with eight columns, baseLibro
    // fills 7–14 and baseScheda fills 15–22.
    LegaRiga(q, 7 + NumeroColonneRubrica, l.baseScheda);
    esegui(q);
}

void StatoSincronia::togliLegame(const QString& href) {
    Istruzione q(mDb, QStringLiteral("DELETE FROM SincroniaLegami WHERE href = ?"));
    q.legaTesto(1, href);
    esegui(q);
}

namespace {

// Column names come from ColonneRubrica, so RigaDa reading from column 1 gets them in its own
// order, whatever order the table declares.
QString selezioneRighe() {
    QStringList nomi;
    for (const auto& colonna : ColonneRubrica) {
        nomi << QLatin1String(colonna.nome);
    }
    return QStringLiteral("SELECT rowid, %1 FROM Rubrica").arg(nomi.join(u", "));
}

} // namespace

QHash<qint64, RigaRubrica> StatoSincronia::righe() {
    QHash<qint64, RigaRubrica> risultato;
    Istruzione q(mDb, selezioneRighe());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        risultato.insert(sqlite3_column_int64(q.get(), 0), RigaDa(q.get(), 1));
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
    return risultato;
}

// A rowid with no row gives no value rather than a failure.
std::optional<RigaRubrica> StatoSincronia::riga(qint64 id) {
    Istruzione q(mDb, selezioneRighe() + QLatin1String(" WHERE rowid = ?"));
    sqlite3_bind_int64(q.get(), 1, id);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return RigaDa(q.get(), 1);
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
    return std::nullopt;
}

// The VALUES list is positional, so it relies on the table's columns standing in ColonneRubrica's
// order; the rowid returned is the one the engine just gave this connection.
qint64 StatoSincronia::aggiungiRiga(const RigaRubrica& riga) {
    Istruzione q(mDb, QStringLiteral("INSERT INTO Rubrica VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        // A column without a value stays without, as the windows save it.
        q.legaTesto(c + 1, riga[c], riga[c].isEmpty());
    }
    esegui(q);
    return sqlite3_last_insert_rowid(mDb);
}

// Placeholders come in this order: the new texts, then the rowid, then the read texts that
// rigaIntatta expects. With eight columns the new texts take 1–8, the rowid 9 and the read texts
// 10–17. When the row has changed since it was read, or is gone, the WHERE matches nothing, so the
// result is false and no row changes.
bool StatoSincronia::aggiornaRiga(qint64 id, const RigaRubrica& letta, const RigaRubrica& nuova) {
    QStringList assegnazioni;
    for (const auto& colonna : ColonneRubrica) {
        assegnazioni << QStringLiteral("%1 = ?").arg(QLatin1String(colonna.nome));
    }
    Istruzione q(mDb, QStringLiteral("UPDATE Rubrica SET %1 WHERE %2")
                          .arg(assegnazioni.join(u", "), rigaIntatta()));
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        q.legaTesto(c + 1, nuova[c], nuova[c].isEmpty());
    }
    sqlite3_bind_int64(q.get(), NumeroColonneRubrica + 1, id);
    LegaRiga(q, NumeroColonneRubrica + 2, letta);
    esegui(q);
    return sqlite3_changes(mDb) == 1;
}

// Same check as aggiornaRiga: the row is deleted only if it is still as read, and false means
// nothing was deleted.
bool StatoSincronia::eliminaRiga(qint64 id, const RigaRubrica& letta) {
    Istruzione q(mDb, QStringLiteral("DELETE FROM Rubrica WHERE %1").arg(rigaIntatta()));
    sqlite3_bind_int64(q.get(), 1, id);
    LegaRiga(q, 2, letta);
    esegui(q);
    return sqlite3_changes(mDb) == 1;
}

// The bin works on this connection, so its entries join whatever transaction is open here.
qint64 StatoSincronia::cestina(const QString& motivo, const QString& href, const QString& uid,
                               const QByteArray& scheda, const RigaRubrica& riga) {
    return CestinoLibro(mDb, mPercorso).metti(motivo, riga, href, uid, scheda);
}

qint64 StatoSincronia::cestinaScheda(const QString& href, const QString& uid,
                                     const QByteArray& scheda, const RigaRubrica& riga) {
    return CestinoLibro(mDb, mPercorso)
        .mettiScheda(QStringLiteral("eliminata nella rubrica"), riga, href, uid, scheda);
}

QList<VoceCestino> StatoSincronia::cestino() {
    return CestinoLibro(mDb, mPercorso).voci();
}

void StatoSincronia::togliDalCestino(qint64 numero) {
    CestinoLibro(mDb, mPercorso).togli(numero);
}

// Trace: if an entry's href still has a link naming row 12 and row 12 exists, its texts are
// written over row 12 and 12 is returned; if there is no link or no row 12, id stays 0 and a new
// row is added. A throw leaves the transaction open for annulla or the destructor to roll back.
qint64 StatoSincronia::ripristina(const VoceCestino& voce) {
    inizia();
    qint64 id = 0;
    const std::optional<Legame> legato =
        voce.href.isEmpty() || !collegato() ? std::nullopt : legame(voce.href);
    if (legato) {
        if (const std::optional<RigaRubrica> attuale = riga(legato->riga);
            attuale && aggiornaRiga(legato->riga, *attuale, voce.riga)) {
            id = legato->riga;
        }
    }
    // An id of 0 means no linked row took the entry.
    if (id == 0) {
        id = aggiungiRiga(voce.riga);
        if (collegato()) {
            // A link whose row is gone and held these texts: the card waits for this row.
            Istruzione q(mDb,
                         QStringLiteral("UPDATE SincroniaLegami SET riga = ? WHERE href = (SELECT "
                                        "href FROM SincroniaLegami WHERE riga NOT IN (SELECT "
                                        "rowid FROM Rubrica) AND %1 LIMIT 1)")
                             .arg(TestiRigaUguali("l")));
            sqlite3_bind_int64(q.get(), 1, id);
            LegaRiga(q, 2, voce.riga);
            esegui(q);
        }
    }
    // The entry leaves the bin in the same transaction as the row's return, so a rollback keeps it
    // in the bin.
    togliDalCestino(voce.numero);
    conferma();
    return id;
}
