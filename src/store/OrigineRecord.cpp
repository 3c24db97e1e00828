#include "store/OrigineRecord.h"

#include "store/Confronto.h"
#include "store/Errore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <sqlite3.h>

namespace {

const QString OrigineArchivio = QStringLiteral("Archivio");
constexpr int AttesaBloccoMs = 5000;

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

[[noreturn]] void lancia(qint32 numero, const QString& descrizione) {
    throw ErroreTaccuvelo({numero, OrigineArchivio, descrizione, {}, 0});
}

QString virgolette(const QString& nome) {
    QString n = nome;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// One prepared statement, finalized on every path.
class Istruzione {
  public:
    Istruzione(sqlite3* db, const QString& sql) {
        const QByteArray testo = sql.toUtf8();
        mRc = sqlite3_prepare_v2(db, testo.constData(), static_cast<int>(testo.size()), &mStmt,
                                 nullptr);
    }
    ~Istruzione() { sqlite3_finalize(mStmt); }
    Istruzione(const Istruzione&) = delete;
    Istruzione& operator=(const Istruzione&) = delete;
    int rc() const { return mRc; }
    sqlite3_stmt* get() const { return mStmt; }
    void legaTesto(int indice, const QString& testo, bool nullo = false) {
        if (nullo) {
            sqlite3_bind_null(mStmt, indice);
            return;
        }
        const QByteArray utf8 = testo.toUtf8();
        sqlite3_bind_text(mStmt, indice, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    // A value as stored, byte for byte, whatever its type; null when `byte` is.
    void legaByte(int indice, const char* byte, size_t lunghezza) {
        if (!byte) {
            sqlite3_bind_null(mStmt, indice);
            return;
        }
        sqlite3_bind_blob64(mStmt, indice, byte, lunghezza, SQLITE_TRANSIENT);
    }

  private:
    sqlite3_stmt* mStmt = nullptr;
    int mRc = SQLITE_OK;
};

} // namespace

QString PercorsoDatabase() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Rubrica.mdb");
}

OrigineRecord::OrigineRecord(QString percorsoFile) : mPercorso(std::move(percorsoFile)) {}

OrigineRecord::~OrigineRecord() {
    sqlite3_close_v2(mDb);
}

void OrigineRecord::ApriOrigine(const QString& query, const QStringList& parametri) {
    Apri();
    ImpostaQuery(query, parametri);
    Riesegui();
}

void OrigineRecord::Apri() {
    sqlite3_close_v2(mDb);
    mDb = nullptr;
    mRighe.clear();
    mCorrente = -1;
    mFine = true;
    mGuasto.reset();
    try {
        apriFile();
    } catch (const ErroreTaccuvelo& e) {
        // No half-open connection: every later step reports this same failure.
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        mGuasto = e.record();
        throw;
    }
}

void OrigineRecord::apriFile() {
    const QFileInfo info(mPercorso);
    if (!info.exists() || !info.isFile()) {
        lancia(CodiceErrore::FileMancante,
               QStringLiteral("Impossibile trovare il file '%1'.").arg(mPercorso));
    }
    // Opened for reading and writing, never created: the file is delivered with the program.
    // Only the window's own thread uses the connection, so it takes no locks.
    const QByteArray percorso = mPercorso.toUtf8();
    const int rc = sqlite3_open_v2(percorso.constData(), &mDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        fallisci(rc);
    }
    sqlite3_extended_result_codes(mDb, 1);
    sqlite3_busy_timeout(mDb, AttesaBloccoMs);
    InstallaConfrontoSenzaMaiuscole(mDb);
    Istruzione prova(mDb, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    int esito = prova.rc();
    if (esito == SQLITE_OK) {
        esito = sqlite3_step(prova.get());
    }
    if (esito != SQLITE_ROW) {
        fallisci(esito);
    }
}

void OrigineRecord::ImpostaQuery(const QString& query, const QStringList& parametri) {
    static const QRegularExpression selezione(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)(\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tabella(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    QString resto;
    if (const auto m = selezione.match(query); m.hasMatch()) {
        mTabella = m.captured(1);
        resto = m.captured(2);
    } else if (const auto t = tabella.match(query); t.hasMatch()) {
        mTabella = t.captured(1);
    } else {
        lancia(CodiceErrore::Generico, QStringLiteral("Interrogazione non valida: %1").arg(query));
    }
    mSqlEsecuzione = QStringLiteral("SELECT rowid, * FROM ") + virgolette(mTabella) + resto;
    mParametri = parametri;
    mQueryImpostata = true;
}

void OrigineRecord::Riesegui() {
    if (!mDb) {
        richiediConnessione();
    }
    if (!mQueryImpostata) {
        lancia(CodiceErrore::Generico, QStringLiteral("Nessuna interrogazione impostata."));
    }
    if (!mGuasto) {
        scriviEditoriModificati();
    }
    try {
        eseguiQuery();
        mGuasto.reset();
    } catch (const ErroreTaccuvelo& e) {
        // Until a run succeeds, every step reports why the set could not be read.
        mGuasto = e.record();
        throw;
    }
}

void OrigineRecord::eseguiQuery() {
    Istruzione q(mDb, mSqlEsecuzione);
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    for (int i = 0; i < mParametri.size(); ++i) {
        q.legaTesto(i + 1, mParametri[i]);
    }
    const int colonne = sqlite3_column_count(q.get()) - 1;
    if (colonne > MassimoColonne) {
        lancia(CodiceErrore::Generico,
               QStringLiteral("La tabella '%1' ha troppe colonne.").arg(mTabella));
    }
    controllaColonne(q.get(), colonne);
    std::vector<Riga> righe;
    righe.reserve(mRighe.size());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        righe.push_back(rigaLetta(q.get(), 1, colonne));
        righe.back().rowid = sqlite3_column_int64(q.get(), 0);
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    mColonne = colonne;
    mNomiColonne.clear();
    for (int c = 0; c < colonne; ++c) {
        mNomiColonne << QString::fromUtf8(sqlite3_column_name(q.get(), c + 1));
    }
    mRighe = std::move(righe);
    mModo = ModoScrittura::Nessuno;
    if (mRighe.empty()) {
        mCorrente = -1;
        mFine = true;
        riempiEditori();
    } else {
        vaiA(0);
    }
}

// A table of the address book with a column missing, or out of place, would show and save
// texts in the wrong fields: it is refused before any row is read.
void OrigineRecord::controllaColonne(sqlite3_stmt* q, int colonne) const {
    for (const TabellaAttesa& t : TabelleAttese) {
        if (mTabella.compare(QLatin1String(t.nome), Qt::CaseInsensitive) != 0) {
            continue;
        }
        QStringList trovate;
        for (int c = 0; c < colonne; ++c) {
            trovate << QString::fromUtf8(sqlite3_column_name(q, c + 1));
        }
        for (const QString& attesa : t.colonne) {
            if (!trovate.contains(attesa, Qt::CaseInsensitive)) {
                lancia(CodiceErrore::ColonnaMancante,
                       QStringLiteral("Nella tabella '%1' del database manca la colonna '%2'.")
                           .arg(QLatin1String(t.nome), attesa));
            }
        }
        for (int c = 0; c < colonne; ++c) {
            if (c >= t.colonne.size() ||
                trovate[c].compare(t.colonne[c], Qt::CaseInsensitive) != 0) {
                lancia(CodiceErrore::ColonnaMancante,
                       QStringLiteral("Le colonne della tabella '%1' non sono quelle attese: "
                                      "%2.")
                           .arg(QLatin1String(t.nome), t.colonne.join(QStringLiteral(", "))));
            }
        }
    }
}

void OrigineRecord::MuoviPrimo() {
    richiediConnessione();
    if (mRighe.empty()) {
        richiediCorrente();
    }
    vaiA(0);
}

void OrigineRecord::MuoviUltimo() {
    richiediConnessione();
    if (mRighe.empty()) {
        richiediCorrente();
    }
    vaiA(static_cast<int>(mRighe.size()) - 1);
}

void OrigineRecord::MuoviSuccessivo() {
    richiediConnessione();
    if (mFine) {
        richiediCorrente();
    }
    const int prossimo = mCorrente >= 0 ? mCorrente + 1 : mProssimo;
    if (prossimo < static_cast<int>(mRighe.size())) {
        vaiA(prossimo);
    } else {
        mModo = ModoScrittura::Nessuno;
        mCorrente = -1;
        mFine = true;
    }
}

void OrigineRecord::MuoviPrecedente() {
    richiediConnessione();
    if (mCorrente > 0) {
        vaiA(mCorrente - 1);
    } else if (mFine && !mRighe.empty()) {
        vaiA(static_cast<int>(mRighe.size()) - 1);
    } else {
        richiediCorrente();
        // Before the first row: no current row, the next move forward goes to the first.
        mModo = ModoScrittura::Nessuno;
        mCorrente = -1;
        mProssimo = 0;
    }
}

bool OrigineRecord::FineRecord() const {
    return mFine;
}

bool OrigineRecord::HaRecordCorrente() const {
    return mCorrente >= 0;
}

int OrigineRecord::Conteggio() const {
    return static_cast<int>(mRighe.size());
}

QString OrigineRecord::Campo(int n) const {
    richiediCorrente();
    if (n < 0 || n >= mColonne) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                   .arg(mTabella)
                   .arg(n + 1));
    }
    if (mModo != ModoScrittura::Nessuno) {
        return mBuffer[static_cast<size_t>(n)];
    }
    return campoDi(mRighe[static_cast<size_t>(mCorrente)], n);
}

bool OrigineRecord::TrovaPrimo(int colonna, const QString& valore) {
    richiediConnessione();
    if (colonna < 0 || colonna >= mColonne) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                   .arg(mTabella)
                   .arg(colonna + 1));
    }
    for (size_t i = 0; i < mRighe.size(); ++i) {
        const Riga& r = mRighe[i];
        if (!nulloDi(r, colonna) && UgualiSenzaMaiuscole(campoDi(r, colonna), valore)) {
            mNessunaCorrispondenza = false;
            vaiA(static_cast<int>(i));
            return true;
        }
    }
    mNessunaCorrispondenza = true;
    return false;
}

qint64 OrigineRecord::RowidCorrente() const {
    richiediCorrente();
    return mRighe[static_cast<size_t>(mCorrente)].rowid;
}

void OrigineRecord::VaiA(int posizione) {
    richiediConnessione();
    if (posizione < 0 || posizione >= static_cast<int>(mRighe.size())) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
    vaiA(posizione);
}

QString OrigineRecord::CampoIn(int posizione, int n) const {
    richiediConnessione();
    if (posizione < 0 || posizione >= static_cast<int>(mRighe.size())) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
    if (n < 0 || n >= mColonne) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                   .arg(mTabella)
                   .arg(n + 1));
    }
    return campoDi(mRighe[static_cast<size_t>(posizione)], n);
}

qint64 OrigineRecord::RowidIn(int posizione) const {
    richiediConnessione();
    if (posizione < 0 || posizione >= static_cast<int>(mRighe.size())) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
    return mRighe[static_cast<size_t>(posizione)].rowid;
}

bool OrigineRecord::RileggiCorrente() {
    richiediCorrente();
    Riga& r = mRighe[static_cast<size_t>(mCorrente)];
    QString sql = QStringLiteral("SELECT ");
    for (int c = 0; c < mColonne; ++c) {
        sql += (c ? QStringLiteral(", ") : QString()) + virgolette(mNomiColonne[c]);
    }
    sql += QStringLiteral(" FROM ") + virgolette(mTabella) + QStringLiteral(" WHERE rowid = ?");
    Istruzione q(mDb, sql);
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    sqlite3_bind_int64(q.get(), 1, r.rowid);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE) {
        return false;
    }
    if (rc != SQLITE_ROW) {
        fallisci(rc, mTabella);
    }
    Riga letta = rigaLetta(q.get(), 0, mColonne);
    letta.rowid = r.rowid;
    r = std::move(letta);
    vaiA(mCorrente);
    return true;
}

void OrigineRecord::AggiungiNuovo() {
    richiediConnessione();
    mBuffer.assign(static_cast<size_t>(mColonne), QString());
    mBufferNullo.assign(static_cast<size_t>(mColonne), true);
    mModo = ModoScrittura::Nuovo;
}

void OrigineRecord::Modifica() {
    richiediCorrente();
    const Riga& r = mRighe[static_cast<size_t>(mCorrente)];
    mBuffer.clear();
    mBufferNullo.clear();
    for (int c = 0; c < mColonne; ++c) {
        mBuffer.push_back(campoDi(r, c));
        mBufferNullo.push_back(nulloDi(r, c));
    }
    mModo = ModoScrittura::Modifica;
}

void OrigineRecord::ImpostaCampo(int n, const QString& testo) {
    if (mModo == ModoScrittura::Nessuno) {
        lancia(CodiceErrore::NessunaModifica,
               QStringLiteral("Modifica del record non avviata: nessun nuovo record o "
                              "modifica in corso."));
    }
    if (n < 0 || n >= mColonne) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                   .arg(mTabella)
                   .arg(n + 1));
    }
    mBuffer[static_cast<size_t>(n)] = testo;
    mBufferNullo[static_cast<size_t>(n)] = false;
}

void OrigineRecord::ScriviCampi() {
    if (mModo == ModoScrittura::Nessuno) {
        lancia(CodiceErrore::NessunaModifica,
               QStringLiteral("Modifica del record non avviata: nessun nuovo record o "
                              "modifica in corso."));
    }
    richiediConnessione();
    if (mModo == ModoScrittura::Nuovo) {
        QString colonne, segni;
        for (int c = 0; c < mColonne; ++c) {
            colonne += (c ? QStringLiteral(", ") : QString()) + virgolette(mNomiColonne[c]);
            segni += c ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(virgolette(mTabella), colonne, segni);
        inTransazione(sql, mBuffer, mBufferNullo, nullptr);
        mRighe.push_back(rigaDa(sqlite3_last_insert_rowid(mDb), mBuffer, mBufferNullo));
        if (mCorrente < 0 && mFine) {
            mProssimo = static_cast<int>(mRighe.size()) - 1;
        }
    } else {
        richiediCorrente();
        Riga& r = mRighe[static_cast<size_t>(mCorrente)];
        // Only the columns whose text changed are written: the others keep their stored
        // bytes, even those that are not text or not valid UTF-8, and a column without a
        // value, which reads as an empty text, stays without one while its text is empty.
        QString assegnazioni;
        std::vector<QString> testi;
        std::vector<bool> nulli;
        quint32 cambiate = 0;
        for (int c = 0; c < mColonne; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (mBufferNullo[i] ? nulloDi(r, c) : mBuffer[i] == campoDi(r, c)) {
                continue;
            }
            cambiate |= 1u << c;
            assegnazioni += (assegnazioni.isEmpty() ? QString() : QStringLiteral(", ")) +
                            virgolette(mNomiColonne[c]) + " = ?";
            testi.push_back(mBuffer[i]);
            nulli.push_back(mBufferNullo[i]);
        }
        if (assegnazioni.isEmpty()) {
            assegnazioni = virgolette(mNomiColonne[0]) + " = " + virgolette(mNomiColonne[0]);
        }
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(virgolette(mTabella), assegnazioni) +
            condizioneRigaIntatta();
        inTransazione(sql, testi, nulli, &r);
        r = rigaScritta(r, cambiate);
    }
    mModo = ModoScrittura::Nessuno;
}

void OrigineRecord::AnnullaModifica() {
    mModo = ModoScrittura::Nessuno;
}

void OrigineRecord::Elimina() {
    eliminaCorrente(false);
}

bool OrigineRecord::EliminaSeNonUltimo() {
    return eliminaCorrente(true);
}

bool OrigineRecord::eliminaCorrente(bool tranneUltimo) {
    richiediCorrente();
    const Riga& r = mRighe[static_cast<size_t>(mCorrente)];
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE ").arg(virgolette(mTabella)) + condizioneRigaIntatta();
    if (!inTransazione(sql, {}, {}, &r, tranneUltimo)) {
        return false;
    }
    mRighe.erase(mRighe.begin() + mCorrente);
    mProssimo = mCorrente;
    mCorrente = -1;
    mFine = false;
    mModo = ModoScrittura::Nessuno;
    return true;
}

void OrigineRecord::LegaEditor(EditorLegato* editor) {
    mEditori.push_back(editor);
    if (mCorrente >= 0) {
        editor->riempi(Campo(editor->colonna()));
    }
}

void OrigineRecord::RipristinaCampi() {
    for (EditorLegato* e : mEditori) {
        e->riempi(mCorrente >= 0 && e->colonna() < mColonne
                      ? campoDi(mRighe[mCorrente], e->colonna())
                      : QString());
    }
}

// The row as it was read: a write or delete touches it only if nobody changed it meanwhile.
// Stored bytes are compared, so that a value that is not text, or not valid UTF-8, still
// matches itself.
QString OrigineRecord::condizioneRigaIntatta() const {
    QString condizione = QStringLiteral("rowid = ?");
    for (int c = 0; c < mColonne; ++c) {
        condizione += QStringLiteral(" AND CAST(") + virgolette(mNomiColonne[c]) +
                      QStringLiteral(" AS BLOB) IS ?");
    }
    return condizione;
}

bool OrigineRecord::inTransazione(const QString& sql, const std::vector<QString>& testi,
                                  const std::vector<bool>& nulli, const Riga* letta,
                                  bool tranneUltimo) {
    int rc = sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fallisci(rc, mTabella);
    }
    auto annulla = [this](int codice) {
        // The engine's message first: the rollback would replace it.
        const QString messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        fallisci(codice, mTabella, messaggio);
    };
    {
        Istruzione q(mDb, sql);
        if (q.rc() != SQLITE_OK) {
            annulla(q.rc());
        }
        // Values to write first, then the rowid and the row as read.
        int indice = 1;
        for (size_t i = 0; i < testi.size(); ++i) {
            q.legaTesto(indice++, testi[i], nulli[i]);
        }
        if (letta) {
            sqlite3_bind_int64(q.get(), indice++, letta->rowid);
            for (int c = 0; c < mColonne; ++c) {
                q.legaByte(indice++,
                           nulloDi(*letta, c) ? nullptr : letta->dati.data() + letta->fine[c],
                           letta->fine[c + 1] - letta->fine[c]);
            }
        }
        rc = sqlite3_step(q.get());
        if (rc != SQLITE_DONE) {
            annulla(rc);
        }
    }
    if (letta && sqlite3_changes(mDb) != 1) {
        Istruzione esiste(
            mDb, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(virgolette(mTabella)));
        sqlite3_bind_int64(esiste.get(), 1, letta->rowid);
        const bool presente = sqlite3_step(esiste.get()) == SQLITE_ROW;
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        if (presente) {
            lancia(CodiceErrore::RecordCambiato,
                   QStringLiteral("Il record è stato modificato da un altro programma dopo "
                                  "essere stato letto. Chiudere e riaprire il record."));
        }
        lancia(CodiceErrore::RecordEliminato,
               QStringLiteral("Il record non è più presente nel database."));
    }
    // The table's own count, under the same write lock: another copy of the program may
    // have deleted rows since this source counted them.
    if (tranneUltimo && righeNelFile() == 0) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    rc = sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        annulla(rc);
    }
    return true;
}

qint64 OrigineRecord::righeNelFile() const {
    Istruzione q(mDb, QStringLiteral("SELECT count(*) FROM %1").arg(virgolette(mTabella)));
    int rc = q.rc();
    if (rc == SQLITE_OK && (rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        return sqlite3_column_int64(q.get(), 0);
    }
    const QString messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    fallisci(rc, mTabella, messaggio);
}

void OrigineRecord::scriviEditoriModificati() {
    if (mCorrente < 0) {
        return;
    }
    bool modificati = false;
    for (EditorLegato* e : mEditori) {
        modificati = modificati || e->DatiModificati();
    }
    if (!modificati) {
        return;
    }
    Modifica();
    for (EditorLegato* e : mEditori) {
        if (e->DatiModificati()) {
            ImpostaCampo(e->colonna(), e->testo());
        }
    }
    ScriviCampi();
}

void OrigineRecord::vaiA(int posizione) {
    mModo = ModoScrittura::Nessuno;
    mCorrente = posizione;
    mFine = false;
    riempiEditori();
}

// With no current row (a run that found nothing) the editors show empty texts.
void OrigineRecord::riempiEditori() {
    for (EditorLegato* e : mEditori) {
        e->riempi(mCorrente >= 0 && e->colonna() < mColonne
                      ? campoDi(mRighe[static_cast<size_t>(mCorrente)], e->colonna())
                      : QString());
    }
}

void OrigineRecord::richiediConnessione() const {
    if (mGuasto) {
        throw ErroreTaccuvelo(*mGuasto);
    }
    if (!mDb) {
        lancia(CodiceErrore::FileMancante,
               QStringLiteral("Il database '%1' non è aperto.").arg(mPercorso));
    }
}

void OrigineRecord::richiediCorrente() const {
    richiediConnessione();
    if (mCorrente < 0) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
}

QString OrigineRecord::campoDi(const Riga& r, int n) const {
    return QString::fromUtf8(r.dati.data() + r.fine[static_cast<size_t>(n)],
                             static_cast<qsizetype>(r.fine[static_cast<size_t>(n) + 1] -
                                                    r.fine[static_cast<size_t>(n)]));
}

// Columns [prima, prima + colonne) of the statement's row, as stored: each value's bytes in
// one block, lengths first, then one allocation.
OrigineRecord::Riga OrigineRecord::rigaLetta(sqlite3_stmt* q, int prima, int colonne) {
    Riga r;
    std::array<const char*, MassimoColonne> byte{};
    for (int c = 0; c < colonne; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (sqlite3_column_type(q, prima + c) == SQLITE_NULL) {
            r.nulli |= 1u << c;
            r.fine[i + 1] = r.fine[i];
            continue;
        }
        // A blob's own bytes; any other value's as its text.
        byte[i] = sqlite3_column_type(q, prima + c) == SQLITE_BLOB
                      ? static_cast<const char*>(sqlite3_column_blob(q, prima + c))
                      : reinterpret_cast<const char*>(sqlite3_column_text(q, prima + c));
        r.fine[i + 1] = r.fine[i] + static_cast<quint32>(sqlite3_column_bytes(q, prima + c));
    }
    r.dati.resize(r.fine[static_cast<size_t>(colonne)]);
    for (int c = 0; c < colonne; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (byte[i] && r.fine[i + 1] > r.fine[i]) {
            std::memcpy(r.dati.data() + r.fine[i], byte[i], r.fine[i + 1] - r.fine[i]);
        }
    }
    return r;
}

// The row after a write of the columns in `cambiate`: those hold the new texts, the others
// their bytes as read.
OrigineRecord::Riga OrigineRecord::rigaScritta(const Riga& letta, quint32 cambiate) const {
    Riga r;
    r.rowid = letta.rowid;
    for (int c = 0; c < mColonne; ++c) {
        const size_t i = static_cast<size_t>(c);
        if ((cambiate >> c) & 1u) {
            if (mBufferNullo[i]) {
                r.nulli |= 1u << c;
            } else {
                r.dati += mBuffer[i].toStdString();
            }
        } else {
            r.nulli |= letta.nulli & (1u << c);
            r.dati.append(letta.dati, letta.fine[i], letta.fine[i + 1] - letta.fine[i]);
        }
        r.fine[i + 1] = static_cast<quint32>(r.dati.size());
    }
    return r;
}

OrigineRecord::Riga OrigineRecord::rigaDa(qint64 rowid, const std::vector<QString>& testi,
                                          const std::vector<bool>& nulli) const {
    Riga r;
    r.rowid = rowid;
    for (int c = 0; c < mColonne; ++c) {
        if (nulli[static_cast<size_t>(c)]) {
            r.nulli |= 1u << c;
        } else {
            r.dati += testi[static_cast<size_t>(c)].toStdString();
        }
        r.fine[static_cast<size_t>(c) + 1] = static_cast<quint32>(r.dati.size());
    }
    return r;
}

void OrigineRecord::fallisci(int rc, const QString& contesto, QString messaggio) const {
    if (messaggio.isEmpty() && mDb) {
        messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
    }
    static const QRegularExpression tabella(QStringLiteral("no such table: (\\S+)"));
    static const QRegularExpression colonna(QStringLiteral("no such column: (\\S+)"));
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        lancia(CodiceErrore::DatabaseBloccato,
               QStringLiteral("Il database è bloccato da un altro programma che lo sta "
                              "aggiornando. Riprovare tra qualche istante."));
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        if (mDb) {
            lancia(CodiceErrore::SolaLettura,
                   QStringLiteral("Impossibile scrivere nel database '%1': il file o la sua "
                                  "cartella sono di sola lettura.")
                       .arg(mPercorso));
        }
        lancia(CodiceErrore::FileMancante,
               QStringLiteral("Impossibile aprire il file '%1'.").arg(mPercorso));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        lancia(CodiceErrore::NonDatabase,
               QStringLiteral("Il file '%1' non è un database riconosciuto o è danneggiato.")
                   .arg(mPercorso));
    case SQLITE_FULL:
        lancia(CodiceErrore::Generico,
               QStringLiteral("Disco pieno: impossibile scrivere nel database."));
    case SQLITE_IOERR:
        lancia(CodiceErrore::Generico,
               QStringLiteral("Errore di lettura o scrittura del file '%1'.").arg(mPercorso));
    default:
        break;
    }
    if (const auto m = tabella.match(messaggio); m.hasMatch()) {
        lancia(
            CodiceErrore::TabellaMancante,
            QStringLiteral("Impossibile trovare la tabella '%1' nel database.").arg(m.captured(1)));
    }
    if (const auto m = colonna.match(messaggio); m.hasMatch()) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Impossibile trovare la colonna '%1' nella tabella '%2'.")
                   .arg(m.captured(1), contesto));
    }
    lancia(CodiceErrore::Generico, QStringLiteral("Errore del database: %1").arg(messaggio));
}
