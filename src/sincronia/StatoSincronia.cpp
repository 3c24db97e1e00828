#include "sincronia/StatoSincronia.h"

#include "store/Connessione.h"

#include <sqlite3.h>

namespace {

// The eight columns' names for a statement, each with `prefisso`.
QString colonne(const char* prefisso) {
    QStringList nomi;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        nomi << QStringLiteral("%1%2").arg(QLatin1String(prefisso)).arg(c);
    }
    return nomi.join(u", ");
}

// The same, each declared as text.
QString colonneTesto(const char* prefisso) {
    return colonne(prefisso).replace(QLatin1String(","), QLatin1String(" TEXT,")) +
           QLatin1String(" TEXT");
}

QString testoColonna(sqlite3_stmt* q, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(q, i)) : QString();
}

QByteArray byteColonna(sqlite3_stmt* q, int i) {
    const auto* t = static_cast<const char*>(sqlite3_column_blob(q, i));
    return t ? QByteArray(t, sqlite3_column_bytes(q, i)) : QByteArray();
}

RigaRubrica rigaDa(sqlite3_stmt* q, int prima) {
    RigaRubrica r;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = testoColonna(q, prima + c);
    }
    return r;
}

void legaRiga(Istruzione& q, int primo, const RigaRubrica& r) {
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        q.legaTesto(primo + c, r[c]);
    }
}

void legaByte(Istruzione& q, int indice, const QByteArray& byte) {
    sqlite3_bind_blob(q.get(), indice, byte.constData(), static_cast<int>(byte.size()),
                      SQLITE_TRANSIENT);
}

// Every address column, compared by its text as stored (a column without value as empty).
QString rigaIntatta() {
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

StatoSincronia::~StatoSincronia() {
    if (mInTransazione) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(mDb);
}

void StatoSincronia::esegui(const char* sql) {
    char* messaggio = nullptr;
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &messaggio);
    if (rc != SQLITE_OK) {
        const QString testo = QString::fromUtf8(messaggio ? messaggio : "");
        sqlite3_free(messaggio);
        FallisciMotore(mDb, mPercorso, rc, {}, testo);
    }
}

void StatoSincronia::esegui(Istruzione& q) {
    if (const int rc = sqlite3_step(q.get()); rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
}

void StatoSincronia::inizia() {
    esegui("BEGIN IMMEDIATE");
    mInTransazione = true;
}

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

bool StatoSincronia::collegato() {
    Istruzione q(mDb, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'SincroniaConto'"));
    return sqlite3_step(q.get()) == SQLITE_ROW;
}

std::optional<ContoSincronia> StatoSincronia::conto() {
    if (!collegato()) {
        return std::nullopt;
    }
    Istruzione q(mDb, QStringLiteral("SELECT url, utente, token FROM SincroniaConto"));
    if (sqlite3_step(q.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return ContoSincronia{testoColonna(q.get(), 0), testoColonna(q.get(), 1),
                          testoColonna(q.get(), 2)};
}

void StatoSincronia::collega(const ContoSincronia& conto) {
    inizia();
    esegui("DROP TABLE IF EXISTS SincroniaConto");
    esegui("DROP TABLE IF EXISTS SincroniaLegami");
    esegui("CREATE TABLE SincroniaConto (url TEXT NOT NULL, utente TEXT NOT NULL, token TEXT)");
    const QString legami =
        QStringLiteral("CREATE TABLE SincroniaLegami (href TEXT PRIMARY KEY, uid TEXT, etag BLOB, "
                       "scheda BLOB, riga INTEGER, nuova INTEGER NOT NULL DEFAULT 0, %1, %2)")
            .arg(colonneTesto("l"), colonneTesto("s"));
    esegui(legami.toUtf8().constData());
    const QString cestino =
        QStringLiteral("CREATE TABLE IF NOT EXISTS SincroniaCestino (numero INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, quando TEXT, motivo TEXT, href TEXT, uid TEXT, scheda "
                       "BLOB, %1)")
            .arg(colonneTesto("c"));
    esegui(cestino.toUtf8().constData());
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
    esegui("DROP TABLE IF EXISTS SincroniaCestino");
    conferma();
}

void StatoSincronia::salvaToken(const QString& token) {
    Istruzione q(mDb, QStringLiteral("UPDATE SincroniaConto SET token = ?"));
    q.legaTesto(1, token);
    esegui(q);
}

namespace {

Legame legameDa(sqlite3_stmt* q) {
    Legame l;
    l.href = testoColonna(q, 0);
    l.uid = testoColonna(q, 1);
    l.etag = byteColonna(q, 2);
    l.scheda = byteColonna(q, 3);
    l.riga = sqlite3_column_int64(q, 4);
    l.nuova = sqlite3_column_int(q, 5) != 0;
    l.baseLibro = rigaDa(q, 6);
    l.baseScheda = rigaDa(q, 6 + NumeroColonneRubrica);
    return l;
}

// The links; `conScheda` false leaves each card out (read as empty).
QString selezioneLegami(bool conScheda) {
    return QStringLiteral("SELECT href, uid, etag, %1, riga, nuova, %2, %3 FROM "
                          "SincroniaLegami")
        .arg(conScheda ? QLatin1String("scheda") : QLatin1String("NULL"), colonne("l"),
             colonne("s"));
}

} // namespace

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

QByteArray StatoSincronia::scheda(const QString& href) {
    Istruzione q(mDb, QStringLiteral("SELECT scheda FROM SincroniaLegami WHERE href = ?"));
    q.legaTesto(1, href);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return byteColonna(q.get(), 0);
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

void StatoSincronia::salvaLegame(const Legame& l) {
    QStringList segnaposti;
    for (int i = 0; i < 6 + 2 * NumeroColonneRubrica; ++i) {
        segnaposti << QStringLiteral("?");
    }
    Istruzione q(mDb, QStringLiteral("INSERT OR REPLACE INTO SincroniaLegami (href, uid, etag, "
                                     "scheda, riga, nuova, %1, %2) VALUES (%3)")
                          .arg(colonne("l"), colonne("s"), segnaposti.join(u',')));
    q.legaTesto(1, l.href);
    q.legaTesto(2, l.uid);
    legaByte(q, 3, l.etag);
    legaByte(q, 4, l.scheda);
    sqlite3_bind_int64(q.get(), 5, l.riga);
    sqlite3_bind_int(q.get(), 6, l.nuova ? 1 : 0);
    legaRiga(q, 7, l.baseLibro);
    legaRiga(q, 7 + NumeroColonneRubrica, l.baseScheda);
    esegui(q);
}

void StatoSincronia::togliLegame(const QString& href) {
    Istruzione q(mDb, QStringLiteral("DELETE FROM SincroniaLegami WHERE href = ?"));
    q.legaTesto(1, href);
    esegui(q);
}

namespace {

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
        risultato.insert(sqlite3_column_int64(q.get(), 0), rigaDa(q.get(), 1));
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
    return risultato;
}

std::optional<RigaRubrica> StatoSincronia::riga(qint64 id) {
    Istruzione q(mDb, selezioneRighe() + QLatin1String(" WHERE rowid = ?"));
    sqlite3_bind_int64(q.get(), 1, id);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return rigaDa(q.get(), 1);
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc, QStringLiteral("Rubrica"));
    }
    return std::nullopt;
}

qint64 StatoSincronia::aggiungiRiga(const RigaRubrica& riga) {
    Istruzione q(mDb, QStringLiteral("INSERT INTO Rubrica VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        // A column without a value stays without, as the windows save it.
        q.legaTesto(c + 1, riga[c], riga[c].isEmpty());
    }
    esegui(q);
    return sqlite3_last_insert_rowid(mDb);
}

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
    legaRiga(q, NumeroColonneRubrica + 2, letta);
    esegui(q);
    return sqlite3_changes(mDb) == 1;
}

bool StatoSincronia::eliminaRiga(qint64 id, const RigaRubrica& letta) {
    Istruzione q(mDb, QStringLiteral("DELETE FROM Rubrica WHERE %1").arg(rigaIntatta()));
    sqlite3_bind_int64(q.get(), 1, id);
    legaRiga(q, 2, letta);
    esegui(q);
    return sqlite3_changes(mDb) == 1;
}

qint64 StatoSincronia::cestina(const QString& motivo, const QString& href, const QString& uid,
                               const QByteArray& scheda, const RigaRubrica& riga) {
    Istruzione q(mDb, QStringLiteral("INSERT INTO SincroniaCestino (quando, motivo, href, uid, "
                                     "scheda, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(colonne("c")));
    q.legaTesto(1, QDateTime::currentDateTime().toString(Qt::ISODate));
    q.legaTesto(2, motivo);
    q.legaTesto(3, href);
    q.legaTesto(4, uid);
    legaByte(q, 5, scheda);
    legaRiga(q, 6, riga);
    esegui(q);
    return sqlite3_last_insert_rowid(mDb);
}

QList<VoceCestino> StatoSincronia::cestino() {
    QList<VoceCestino> risultato;
    Istruzione q(mDb, QStringLiteral("SELECT numero, quando, motivo, href, uid, scheda, %1 FROM "
                                     "SincroniaCestino ORDER BY numero")
                          .arg(colonne("c")));
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        VoceCestino v;
        v.numero = sqlite3_column_int64(q.get(), 0);
        v.quando = QDateTime::fromString(testoColonna(q.get(), 1), Qt::ISODate);
        v.motivo = testoColonna(q.get(), 2);
        v.href = testoColonna(q.get(), 3);
        v.uid = testoColonna(q.get(), 4);
        v.scheda = byteColonna(q.get(), 5);
        v.riga = rigaDa(q.get(), 6);
        risultato << v;
    }
    if (rc != SQLITE_DONE) {
        FallisciMotore(mDb, mPercorso, rc);
    }
    return risultato;
}

void StatoSincronia::togliDalCestino(qint64 numero) {
    Istruzione q(mDb, QStringLiteral("DELETE FROM SincroniaCestino WHERE numero = ?"));
    sqlite3_bind_int64(q.get(), 1, numero);
    esegui(q);
}
