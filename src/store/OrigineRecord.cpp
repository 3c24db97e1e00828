#include "store/OrigineRecord.h"

#include "store/Confronto.h"
#include "store/Errore.h"
#include "store/GuastoMotore.h"
#include "store/Interrogazione.h"
#include "store/SchemaInerte.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <unordered_set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString OrigineArchivio = QStringLiteral("Archivio");
constexpr int AttesaBloccoMs = 5000;
constexpr size_t RigheDiUnSetGrande = 65536;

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

// True when the file's header says it keeps a write-ahead log: reading it then needs files
// made beside it.
bool conRegistroWal(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray intestazione = f.read(20);
    return intestazione.size() == 20 && intestazione.startsWith("SQLite format 3") &&
           intestazione[18] == 2 && intestazione[19] == 2;
}

// Another copy of the program holding the file: try again every millisecond, for up to
// AttesaBloccoMs. Short tries find the gaps between another copy's quick writes, which a backoff
// to longer sleeps can miss until it gives up.
int attendiBlocco(void*, int tentativi) {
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

[[noreturn]] void lancia(qint32 numero, const QString& descrizione) {
    Fallisci(numero, OrigineArchivio, descrizione);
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

  private:
    sqlite3_stmt* mStmt = nullptr;
    int mRc = SQLITE_OK;
};

// A large set is kept at its exact size; what its growth and the sort left free in the heap
// goes back to the system, so that a window holds its rowids and little more.
void liberaDopoUnSetGrande(std::vector<qint64>& chiavi) {
    chiavi.shrink_to_fit();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

OrigineRecord::OrigineRecord(QString percorsoFile) : mPercorso(std::move(percorsoFile)) {}

OrigineRecord::~OrigineRecord() {
    sqlite3_finalize(mLettura);
    sqlite3_finalize(mVersione);
    sqlite3_close_v2(mDb);
    const bool grande = mChiavi.capacity() >= RigheDiUnSetGrande;
    std::vector<qint64>().swap(mChiavi);
#ifdef __GLIBC__
    // A window that held a large set gives its memory back to the system, not only to the heap:
    // once the window is gone, since its view frees its own rows after its source.
    if (grande) {
        if (QCoreApplication* programma = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                programma, [] { malloc_trim(0); }, Qt::QueuedConnection);
        } else {
            malloc_trim(0);
        }
    }
#endif
}

void OrigineRecord::ApriOrigine(const QString& query, const QStringList& parametri) {
    Apri();
    ImpostaQuery(query, parametri);
    Riesegui();
}

void OrigineRecord::Apri() {
    sqlite3_finalize(mLettura);
    sqlite3_finalize(mVersione);
    mLettura = nullptr;
    mVersione = nullptr;
    sqlite3_close_v2(mDb);
    mDb = nullptr;
    mChiavi.clear();
    mChiaviPronte = true;
    for (VoceCache& v : mCache) {
        v.valida = false;
    }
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
    if (QFile f(mPercorso); !f.open(QIODevice::ReadOnly)) {
        lancia(CodiceErrore::FileNonLeggibile,
               QStringLiteral("Impossibile leggere il file '%1': i suoi permessi non consentono "
                              "a questo utente di aprirlo. Chiedere a chi amministra il "
                              "computer di dare a questo utente il permesso di leggere e "
                              "scrivere il file.")
                   .arg(mPercorso));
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
    RendiSchemaInerte(mDb);
    sqlite3_busy_handler(mDb, attendiBlocco, nullptr);
    InstallaConfrontoSenzaMaiuscole(mDb);
    Istruzione prova(mDb, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    int esito = prova.rc();
    if (esito == SQLITE_OK) {
        esito = sqlite3_step(prova.get());
    }
    if (esito != SQLITE_ROW) {
        const int principale = esito & 0xFF;
        if ((principale == SQLITE_CANTOPEN || principale == SQLITE_READONLY) &&
            conRegistroWal(mPercorso)) {
            lancia(CodiceErrore::SolaLettura,
                   QStringLiteral("Impossibile aprire il database '%1': il file tiene un "
                                  "registro delle scritture (modalità WAL), che va creato "
                                  "accanto al file, e la sua cartella è di sola lettura. "
                                  "Spostare il file in una cartella in cui si possa scrivere, "
                                  "o rendere scrivibile la sua cartella.")
                       .arg(mPercorso));
        }
        fallisci(esito);
    }
    esito = sqlite3_prepare_v3(mDb, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                               &mVersione, nullptr);
    if (esito != SQLITE_OK) {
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
    mDifferita = resto.trimmed().isEmpty();
    mSqlChiavi = QStringLiteral("SELECT rowid FROM ") + virgolette(mTabella) +
                 ConConfrontiDelProgramma(resto);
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

// Rows are opened and written by their rowid: a view (rows of other tables) or a table without
// rowids, as another tool may have made the book, is refused before anything is read.
void OrigineRecord::controllaTipoTabella() const {
    Istruzione q(mDb, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE "
                                     "NOCASE AND type IN ('table', 'view')"));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    q.legaTesto(1, mTabella);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            fallisci(rc, mTabella);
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
    lancia(CodiceErrore::NonAggiornabile,
           QStringLiteral("La tabella '%1' del database '%2' %3: le sue righe non si possono "
                          "aprire né modificare. Il database è stato fatto da un altro "
                          "programma; per usarne le righe, importarle in un libro di "
                          "Taccuvelo con taccuvelo-scambio.")
               .arg(mTabella, mPercorso, come));
}

void OrigineRecord::eseguiQuery() {
    controllaTipoTabella();
    // The statement that reads a row by rowid gives the table's columns.
    sqlite3_stmt* lettura = nullptr;
    const QByteArray sqlLettura = (QStringLiteral("SELECT * FROM ") + virgolette(mTabella) +
                                   QStringLiteral(" WHERE rowid = ?"))
                                      .toUtf8();
    int rc = sqlite3_prepare_v3(mDb, sqlLettura.constData(), static_cast<int>(sqlLettura.size()),
                                SQLITE_PREPARE_PERSISTENT, &lettura, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(lettura);
        fallisci(rc, mTabella);
    }
    const int colonne = sqlite3_column_count(lettura);
    try {
        if (colonne > MassimoColonne) {
            lancia(CodiceErrore::Generico,
                   QStringLiteral("La tabella '%1' ha troppe colonne.").arg(mTabella));
        }
        controllaColonne(lettura, colonne);
    } catch (...) {
        sqlite3_finalize(lettura);
        throw;
    }
    std::vector<qint64> chiavi;
    if (!mDifferita) {
        Istruzione q(mDb, mSqlChiavi);
        if (q.rc() != SQLITE_OK) {
            sqlite3_finalize(lettura);
            fallisci(q.rc(), mTabella);
        }
        for (int i = 0; i < mParametri.size(); ++i) {
            q.legaTesto(i + 1, mParametri[i]);
        }
        chiavi.reserve(mChiavi.size());
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            chiavi.push_back(sqlite3_column_int64(q.get(), 0));
        }
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(lettura);
            fallisci(rc, mTabella);
        }
    }
    if (chiavi.size() >= RigheDiUnSetGrande) {
        liberaDopoUnSetGrande(chiavi);
    }
    sqlite3_finalize(mLettura);
    mLettura = lettura;
    mColonne = colonne;
    mNomiColonne.clear();
    for (int c = 0; c < colonne; ++c) {
        mNomiColonne << QString::fromUtf8(sqlite3_column_name(mLettura, c));
    }
    for (VoceCache& v : mCache) {
        v.valida = false;
    }
    mChiavi = std::move(chiavi);
    mChiaviPronte = !mDifferita;
    mModo = ModoScrittura::Nessuno;
    if (mDifferita) {
        if (const auto primo = rowidEstremo(false)) {
            vaiARowid(*primo, 0);
        } else {
            nessunaCorrente(true);
            riempiEditori();
        }
    } else if (mChiavi.empty()) {
        nessunaCorrente(true);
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
            trovate << QString::fromUtf8(sqlite3_column_name(q, c));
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
        // A column of numbers would turn a typed postcode "00123" into 123.
        for (int c = 0; c < colonne; ++c) {
            const char* dichiarato = sqlite3_column_decltype(q, c);
            const QString tipo = QString::fromUtf8(dichiarato ? dichiarato : "");
            if (convertiInNumeri(tipo)) {
                lancia(CodiceErrore::ColonnaMancante,
                       QStringLiteral("La colonna '%1' della tabella '%2' è di tipo %3: il "
                                      "programma vi scriverebbe numeri al posto dei testi. "
                                      "Ogni colonna deve essere di tipo TEXT.")
                           .arg(trovate[c], QLatin1String(t.nome), tipo));
            }
        }
    }
}

// The first or last rowid of the table, for a set in rowid order whose keys are not read yet.
std::optional<qint64> OrigineRecord::rowidEstremo(bool ultimo) const {
    Istruzione q(mDb, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid %2 LIMIT 1")
                          .arg(virgolette(mTabella), ultimo ? QStringLiteral("DESC") : QString()));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_ROW) {
        return sqlite3_column_int64(q.get(), 0);
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    return std::nullopt;
}

// A set in rowid order reads its keys when a step first needs places in it. The current row
// keeps its place even if it was deleted elsewhere meanwhile.
void OrigineRecord::caricaChiavi() const {
    if (mChiaviPronte) {
        return;
    }
    Istruzione q(mDb,
                 QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(virgolette(mTabella)));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    std::vector<qint64> chiavi;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        chiavi.push_back(sqlite3_column_int64(q.get(), 0));
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    if (mCorrente != -1) {
        auto it = std::lower_bound(chiavi.begin(), chiavi.end(), mRiga.rowid);
        if (it == chiavi.end() || *it != mRiga.rowid) {
            it = chiavi.insert(it, mRiga.rowid);
        }
        mCorrente = static_cast<int>(it - chiavi.begin());
    }
    mChiavi = std::move(chiavi);
    mChiaviPronte = true;
}

void OrigineRecord::MuoviPrimo() {
    richiediConnessione();
    if (!mChiaviPronte) {
        const auto primo = rowidEstremo(false);
        if (!primo) {
            nessunaCorrente(true);
            richiediCorrente();
        }
        vaiARowid(*primo, 0);
        return;
    }
    if (mChiavi.empty()) {
        richiediCorrente();
    }
    vaiA(0);
}

void OrigineRecord::MuoviUltimo() {
    richiediConnessione();
    if (!mChiaviPronte) {
        const auto ultimo = rowidEstremo(true);
        if (!ultimo) {
            nessunaCorrente(true);
            richiediCorrente();
        }
        vaiARowid(*ultimo, PosizioneDaTrovare);
        return;
    }
    if (mChiavi.empty()) {
        richiediCorrente();
    }
    vaiA(static_cast<int>(mChiavi.size()) - 1);
}

void OrigineRecord::MuoviSuccessivo() {
    richiediConnessione();
    if (mFine) {
        richiediCorrente();
    }
    caricaChiavi();
    const int prossimo = mCorrente >= 0 ? mCorrente + 1 : mProssimo;
    if (prossimo < static_cast<int>(mChiavi.size())) {
        vaiA(prossimo);
    } else {
        nessunaCorrente(true);
    }
}

void OrigineRecord::MuoviPrecedente() {
    richiediConnessione();
    caricaChiavi();
    if (mCorrente > 0) {
        vaiA(mCorrente - 1);
    } else if (mFine && !mChiavi.empty()) {
        vaiA(static_cast<int>(mChiavi.size()) - 1);
    } else {
        richiediCorrente();
        // Before the first row: no current row, the next move forward goes to the first.
        nessunaCorrente(false);
        mProssimo = 0;
    }
}

bool OrigineRecord::FineRecord() const {
    return mFine;
}

bool OrigineRecord::HaRecordCorrente() const {
    return mCorrente != -1;
}

int OrigineRecord::Conteggio() const {
    if (mDb && !mGuasto) {
        caricaChiavi();
    }
    return static_cast<int>(mChiavi.size());
}

int OrigineRecord::Posizione() const {
    if (mCorrente == PosizioneDaTrovare) {
        caricaChiavi();
    }
    return mCorrente;
}

QString OrigineRecord::Campo(int n) const {
    richiediCorrente();
    richiediColonna(n);
    if (mModo != ModoScrittura::Nessuno) {
        return mBuffer[static_cast<size_t>(n)];
    }
    richiediPresente();
    return testoDi(mRiga.valori[static_cast<size_t>(n)]);
}

bool OrigineRecord::TrovaPrimo(int colonna, const QString& valore) {
    richiediConnessione();
    richiediColonna(colonna);
    caricaChiavi();
    // The rows of the file that meet the criteria, then the first of them in the set's order.
    Istruzione q(mDb, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? COLLATE %3")
                          .arg(virgolette(mTabella), virgolette(mNomiColonne[colonna]),
                               QLatin1String(CollazioneSenzaMaiuscole)));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    q.legaTesto(1, valore);
    std::unordered_set<qint64> trovate;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        trovate.insert(sqlite3_column_int64(q.get(), 0));
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    if (!trovate.empty()) {
        for (size_t i = 0; i < mChiavi.size(); ++i) {
            if (trovate.count(mChiavi[i])) {
                mNessunaCorrispondenza = false;
                vaiA(static_cast<int>(i));
                return true;
            }
        }
    }
    mNessunaCorrispondenza = true;
    return false;
}

qint64 OrigineRecord::RowidCorrente() const {
    richiediCorrente();
    return mRiga.rowid;
}

void OrigineRecord::VaiA(int posizione) {
    richiediConnessione();
    richiediPosizione(posizione);
    vaiA(posizione);
}

QString OrigineRecord::CampoIn(int posizione, int n) const {
    richiediConnessione();
    richiediPosizione(posizione);
    richiediColonna(n);
    return testoDi(rigaIn(posizione).valori[static_cast<size_t>(n)]);
}

qint64 OrigineRecord::RowidIn(int posizione) const {
    richiediConnessione();
    richiediPosizione(posizione);
    return mChiavi[static_cast<size_t>(posizione)];
}

bool OrigineRecord::PresenteIn(int posizione) const {
    richiediConnessione();
    richiediPosizione(posizione);
    return rigaIn(posizione).presente;
}

bool OrigineRecord::RileggiCorrente() {
    richiediCorrente();
    // By rowid: a set in rowid order may not have read its keys yet.
    vaiARowid(mRiga.rowid, mCorrente);
    return mRiga.presente;
}

void OrigineRecord::AggiungiNuovo() {
    richiediConnessione();
    mBuffer.assign(static_cast<size_t>(mColonne), QString());
    mBufferNullo.assign(static_cast<size_t>(mColonne), true);
    mImpostato.assign(static_cast<size_t>(mColonne), false);
    mModo = ModoScrittura::Nuovo;
}

void OrigineRecord::Modifica() {
    richiediCorrente();
    richiediPresente();
    mBuffer.clear();
    mBufferNullo.clear();
    for (int c = 0; c < mColonne; ++c) {
        const Valore& v = mRiga.valori[static_cast<size_t>(c)];
        mBuffer.push_back(testoDi(v));
        mBufferNullo.push_back(v.tipo == SQLITE_NULL);
    }
    mImpostato.assign(static_cast<size_t>(mColonne), false);
    mModo = ModoScrittura::Modifica;
}

void OrigineRecord::ImpostaCampo(int n, const QString& testo) {
    if (mModo == ModoScrittura::Nessuno) {
        lancia(CodiceErrore::NessunaModifica,
               QStringLiteral("Modifica del record non avviata: nessun nuovo record o "
                              "modifica in corso."));
    }
    richiediColonna(n);
    mBuffer[static_cast<size_t>(n)] = testo;
    mBufferNullo[static_cast<size_t>(n)] = false;
    mImpostato[static_cast<size_t>(n)] = true;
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
        inTransazione(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(virgolette(mTabella), colonne, segni),
                      mBuffer, mBufferNullo, false);
        // A set in rowid order that is not read yet finds the new row when it is.
        if (mChiaviPronte) {
            mChiavi.push_back(sqlite3_last_insert_rowid(mDb));
            if (mCorrente == -1 && mFine) {
                mProssimo = static_cast<int>(mChiavi.size()) - 1;
            }
        }
    } else {
        richiediCorrente();
        richiediPresente();
        // Only the columns set to another text are written: the others stay as stored, byte
        // for byte, even those that are not text or not valid UTF-8; a column without a value,
        // which reads as an empty text, stays without one while its text is empty.
        QString assegnazioni;
        std::vector<QString> testi;
        std::vector<bool> nulli;
        for (int c = 0; c < mColonne; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (!mImpostato[i] || (!mBufferNullo[i] && mBuffer[i] == testoDi(mRiga.valori[i]))) {
                continue;
            }
            assegnazioni += (assegnazioni.isEmpty() ? QString() : QStringLiteral(", ")) +
                            virgolette(mNomiColonne[c]) + QStringLiteral(" = ?");
            testi.push_back(mBuffer[static_cast<size_t>(c)]);
            nulli.push_back(mBufferNullo[static_cast<size_t>(c)]);
        }
        if (!assegnazioni.isEmpty()) {
            inTransazione(
                QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(virgolette(mTabella), assegnazioni) +
                    condizioneRigaIntatta(),
                testi, nulli, true);
            dimenticaInCache(mRiga.rowid);
            // The row as now stored becomes the row as read.
            leggiRiga(mRiga.rowid, mRiga);
        }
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
    richiediPresente();
    caricaChiavi();
    if (!inTransazione(QStringLiteral("DELETE FROM %1 WHERE ").arg(virgolette(mTabella)) +
                           condizioneRigaIntatta(),
                       {}, {}, true, tranneUltimo)) {
        return false;
    }
    dimenticaInCache(mRiga.rowid);
    mChiavi.erase(mChiavi.begin() + mCorrente);
    mProssimo = mCorrente;
    nessunaCorrente(false);
    return true;
}

void OrigineRecord::LegaEditor(EditorLegato* editor) {
    mEditori.push_back(editor);
    if (mCorrente != -1) {
        editor->riempi(mModo != ModoScrittura::Nessuno || mRiga.presente ? Campo(editor->colonna())
                                                                         : QString());
    }
}

void OrigineRecord::RipristinaCampi() {
    riempiEditori();
}

// The row as it was read: a write or delete touches it only if nobody changed it meanwhile.
// Each column is compared with the value read, of the same type and the same bytes.
QString OrigineRecord::condizioneRigaIntatta() const {
    QString condizione = QStringLiteral("rowid = ?");
    for (int c = 0; c < mColonne; ++c) {
        condizione += QStringLiteral(" AND ") + virgolette(mNomiColonne[c]) +
                      QStringLiteral(" IS ? COLLATE BINARY");
    }
    return condizione;
}

void OrigineRecord::legaValore(sqlite3_stmt* q, int indice, const Valore& v) const {
    const int n = static_cast<int>(v.byte.size());
    switch (v.tipo) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(q, indice, v.intero);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(q, indice, v.reale);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(q, indice, v.byte.data(), n, SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(q, indice, v.byte.data(), n, SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(q, indice);
    }
}

bool OrigineRecord::inTransazione(const QString& sql, const std::vector<QString>& testi,
                                  const std::vector<bool>& nulli, bool conRigaLetta,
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
        if (conRigaLetta) {
            sqlite3_bind_int64(q.get(), indice++, mRiga.rowid);
            for (int c = 0; c < mColonne; ++c) {
                legaValore(q.get(), indice++, mRiga.valori[static_cast<size_t>(c)]);
            }
        }
        rc = sqlite3_step(q.get());
        if (rc != SQLITE_DONE) {
            annulla(rc);
        }
    }
    if (conRigaLetta && sqlite3_changes(mDb) != 1) {
        Istruzione esiste(
            mDb, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(virgolette(mTabella)));
        sqlite3_bind_int64(esiste.get(), 1, mRiga.rowid);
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
    // have deleted rows since this set was counted.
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
    if (mCorrente == -1) {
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

// Reads a row by rowid through the one prepared statement. False when it is not in the file.
bool OrigineRecord::leggiRiga(qint64 rowid, Riga& r) const {
    sqlite3_reset(mLettura);
    sqlite3_bind_int64(mLettura, 1, rowid);
    const int rc = sqlite3_step(mLettura);
    r.rowid = rowid;
    r.presente = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(mLettura);
        fallisci(rc, mTabella);
    }
    for (int c = 0; c < MassimoColonne; ++c) {
        Valore& v = r.valori[static_cast<size_t>(c)];
        v.tipo = r.presente && c < mColonne ? sqlite3_column_type(mLettura, c) : SQLITE_NULL;
        v.byte.clear();
        v.intero = 0;
        v.reale = 0;
        if (v.tipo == SQLITE_INTEGER) {
            v.intero = sqlite3_column_int64(mLettura, c);
        } else if (v.tipo == SQLITE_FLOAT) {
            v.reale = sqlite3_column_double(mLettura, c);
        }
        if (v.tipo == SQLITE_BLOB) {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(mLettura, c));
            v.byte.assign(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(mLettura, c)));
        } else if (v.tipo != SQLITE_NULL) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(mLettura, c));
            v.byte.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(mLettura, c)));
        }
    }
    sqlite3_reset(mLettura);
    return r.presente;
}

// The row at a place of the set for a list line: from the cache while no other connection has
// committed since it was read.
const OrigineRecord::Riga& OrigineRecord::rigaIn(int posizione) const {
    const int rc = sqlite3_step(mVersione);
    const qint64 versione = rc == SQLITE_ROW ? sqlite3_column_int64(mVersione, 0) : -2;
    sqlite3_reset(mVersione);
    if (versione != mVersioneNota) {
        for (VoceCache& v : mCache) {
            v.valida = false;
        }
        mVersioneNota = versione;
    }
    const qint64 rowid = mChiavi[static_cast<size_t>(posizione)];
    VoceCache* scelta = &mCache[0];
    for (VoceCache& v : mCache) {
        if (v.valida && v.riga.rowid == rowid) {
            v.uso = ++mUsi;
            return v.riga;
        }
        if (!v.valida || (scelta->valida && v.uso < scelta->uso)) {
            scelta = &v;
        }
    }
    scelta->valida = false;
    leggiRiga(rowid, scelta->riga);
    scelta->valida = true;
    scelta->uso = ++mUsi;
    return scelta->riga;
}

void OrigineRecord::dimenticaInCache(qint64 rowid) const {
    for (VoceCache& v : mCache) {
        if (v.valida && v.riga.rowid == rowid) {
            v.valida = false;
        }
    }
}

void OrigineRecord::vaiA(int posizione) {
    vaiARowid(mChiavi[static_cast<size_t>(posizione)], posizione);
}

// Makes the row current, read afresh from the file.
void OrigineRecord::vaiARowid(qint64 rowid, int posizione) {
    mModo = ModoScrittura::Nessuno;
    mCorrente = posizione;
    mFine = false;
    dimenticaInCache(rowid);
    leggiRiga(rowid, mRiga);
    riempiEditori();
}

void OrigineRecord::nessunaCorrente(bool fine) {
    mModo = ModoScrittura::Nessuno;
    mCorrente = -1;
    mFine = fine;
}

// With no current row (a run that found nothing), or one deleted elsewhere, the editors show
// empty texts.
void OrigineRecord::riempiEditori() {
    for (EditorLegato* e : mEditori) {
        e->riempi(mCorrente != -1 && mRiga.presente && e->colonna() < mColonne
                      ? testoDi(mRiga.valori[static_cast<size_t>(e->colonna())])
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
    if (mCorrente == -1) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
}

void OrigineRecord::richiediPresente() const {
    if (!mRiga.presente) {
        lancia(CodiceErrore::RecordEliminato,
               QStringLiteral("Il record non è più presente nel database."));
    }
}

void OrigineRecord::richiediColonna(int n) const {
    if (n < 0 || n >= mColonne) {
        lancia(CodiceErrore::ColonnaMancante,
               QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                   .arg(mTabella)
                   .arg(n + 1));
    }
}

void OrigineRecord::richiediPosizione(int posizione) const {
    caricaChiavi();
    if (posizione < 0 || posizione >= static_cast<int>(mChiavi.size())) {
        lancia(CodiceErrore::NessunRecordCorrente, QStringLiteral("Nessun record corrente."));
    }
}

QString OrigineRecord::testoDi(const Valore& v) {
    return QString::fromUtf8(v.byte.data(), static_cast<qsizetype>(v.byte.size()));
}

void OrigineRecord::fallisci(int rc, const QString& contesto, QString messaggio) const {
    if (messaggio.isEmpty() && mDb) {
        messaggio = QString::fromUtf8(sqlite3_errmsg(mDb));
    }
    static const QRegularExpression tabella(QStringLiteral("no such table: (\\S+)"));
    static const QRegularExpression colonna(QStringLiteral("no such column: (\\S+)"));
    // Before a connection exists, a refused open means the file itself could not be opened.
    const int primario = rc & 0xFF;
    if (!mDb &&
        (primario == SQLITE_READONLY || primario == SQLITE_PERM || primario == SQLITE_CANTOPEN)) {
        lancia(CodiceErrore::FileMancante,
               QStringLiteral("Impossibile aprire il file '%1'.").arg(mPercorso));
    }
    if (const auto g = GuastoComune(rc, mPercorso)) {
        lancia(g->numero, g->descrizione);
    }
    switch (primario) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        lancia(CodiceErrore::NonDatabase,
               QStringLiteral("Il file '%1' non è un database riconosciuto o è danneggiato.")
                   .arg(mPercorso));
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
