// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OrigineRecord.h"

#include "store/CestinoLibro.h"
#include "store/Confronto.h"
#include "store/Connessione.h"
#include "store/ControlloTabella.h"
#include "store/Errore.h"
#include "store/Interrogazione.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>
#include <unordered_set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr size_t RigheDiUnSetGrande = 65536;
// More rows than any screen of a list shows.
constexpr size_t PrimeRighe = 256;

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
    mOrdine.reset();
    mLettore.chiudi();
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
    mOrdine.reset();
    mLettore.chiudi();
    sqlite3_close_v2(mDb);
    mDb = nullptr;
    mChiavi.clear();
    mChiaviPronte = true;
    mCorrente = -1;
    mFine = true;
    mGuasto.reset();
    try {
        mDb = ApriLibro(mPercorso);
        mLettore.collega(mDb, mPercorso);
    } catch (const ErroreTaccuvelo& e) {
        // No half-open connection: every later step reports this same failure.
        mLettore.chiudi();
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        mGuasto = e.record();
        throw;
    }
}

void OrigineRecord::ImpostaQuery(const QString& query, const QStringList& parametri) {
    static const QRegularExpression selezione(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)(\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tabella(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    static const QRegularExpression ordine(
        QStringLiteral(R"(^\s*order\s+by\s+([A-Za-z_][A-Za-z0-9_]*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString resto;
    if (const auto m = selezione.match(query); m.hasMatch()) {
        mTabella = m.captured(1);
        resto = m.captured(2);
    } else if (const auto t = tabella.match(query); t.hasMatch()) {
        mTabella = t.captured(1);
    } else {
        FallisciArchivio(CodiceErrore::Generico,
                         QStringLiteral("Interrogazione non valida: %1").arg(query));
    }
    mDifferita = resto.trimmed().isEmpty();
    const auto m = ordine.match(resto);
    mColonnaOrdine = m.hasMatch() ? m.captured(1) : QString();
    mSqlChiavi = QStringLiteral("SELECT rowid FROM ") + Virgolette(mTabella) +
                 ConConfrontiDelProgramma(resto);
    mParametri = parametri;
    mQueryImpostata = true;
}

void OrigineRecord::Riesegui() {
    if (!mDb) {
        richiediConnessione();
    }
    if (!mQueryImpostata) {
        FallisciArchivio(CodiceErrore::Generico,
                         QStringLiteral("Nessuna interrogazione impostata."));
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
    ControllaTipoTabella(mDb, mPercorso, mTabella);
    // The statement that reads a row by rowid gives the table's columns.
    sqlite3_stmt* lettura = nullptr;
    const QByteArray sqlLettura = (QStringLiteral("SELECT * FROM ") + Virgolette(mTabella) +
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
            FallisciArchivio(CodiceErrore::Generico,
                             QStringLiteral("La tabella '%1' ha troppe colonne.").arg(mTabella));
        }
        ControllaColonne(lettura, mTabella, colonne);
    } catch (...) {
        sqlite3_finalize(lettura);
        throw;
    }
    mOrdine.reset();
    std::vector<qint64> chiavi;
    std::unique_ptr<OrdineInDueTempi> ordine;
    try {
        if (!mDifferita && !mColonnaOrdine.isEmpty()) {
            ordine = leggiPerOrdinare();
        }
        if (ordine) {
            chiavi = ordine->avvia(PrimeRighe);
        } else if (!mDifferita) {
            chiavi = leggiChiavi();
        }
    } catch (...) {
        sqlite3_finalize(lettura);
        throw;
    }
    if (chiavi.size() >= RigheDiUnSetGrande) {
        liberaDopoUnSetGrande(chiavi);
    }
    mColonne = colonne;
    mNomiColonne.clear();
    for (int c = 0; c < colonne; ++c) {
        mNomiColonne << QString::fromUtf8(sqlite3_column_name(lettura, c));
    }
    mLettore.usa(lettura, mTabella, colonne);
    mScrittore.usa(mDb, mPercorso, mTabella, mNomiColonne);
    mChiavi = std::move(chiavi);
    mOrdine = std::move(ordine);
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

// The set as SQLite sorts it.
std::vector<qint64> OrigineRecord::leggiChiavi() const {
    Istruzione q(mDb, mSqlChiavi);
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    for (int i = 0; i < mParametri.size(); ++i) {
        q.legaTesto(i + 1, mParametri[i]);
    }
    std::vector<qint64> chiavi;
    chiavi.reserve(mChiavi.size());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        chiavi.push_back(sqlite3_column_int64(q.get(), 0));
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    return chiavi;
}

// The rows and the texts of the ordering column, in rowid order, for an order made here; null
// when a value is not a text (numbers and blobs are left to SQLite's own order of types).
std::unique_ptr<OrdineInDueTempi> OrigineRecord::leggiPerOrdinare() const {
    // The name bare: SQLite takes a quoted name that is no column for a text. In rowid order
    // even where an index of the column would give the texts in its own.
    Istruzione q(mDb, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                          .arg(mColonnaOrdine, Virgolette(mTabella)));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    auto ordine = std::make_unique<OrdineInDueTempi>();
    ordine->riserva(righeStimate());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const qint64 rowid = sqlite3_column_int64(q.get(), 0);
        switch (sqlite3_column_type(q.get(), 1)) {
        case SQLITE_NULL:
            ordine->aggiungiSenzaValore(rowid);
            break;
        case SQLITE_TEXT: {
            const auto* testo = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
            const auto byte = static_cast<size_t>(sqlite3_column_bytes(q.get(), 1));
            if (!ordine->aggiungi(rowid, std::string_view(testo, byte))) {
                return nullptr;
            }
            break;
        }
        default:
            return nullptr;
        }
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    return ordine;
}

// About how many rows the table has, for room made before reading them: the highest rowid is
// the number of rows of a table whose rows were never deleted, and is found without reading
// them.
size_t OrigineRecord::righeStimate() const {
    constexpr qint64 MassimoRiservato = 1 << 22;
    const auto ultimo = rowidEstremo(true);
    return ultimo ? static_cast<size_t>(std::clamp<qint64>(*ultimo, 0, MassimoRiservato)) : 0;
}

// The first or last rowid of the table, for a set in rowid order whose keys are not read yet.
std::optional<qint64> OrigineRecord::rowidEstremo(bool ultimo) const {
    Istruzione q(mDb, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid %2 LIMIT 1")
                          .arg(Virgolette(mTabella), ultimo ? QStringLiteral("DESC") : QString()));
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
    if (mOrdine) {
        mChiavi = mOrdine->completo();
        mOrdine.reset();
        if (mChiavi.size() >= RigheDiUnSetGrande) {
            liberaDopoUnSetGrande(mChiavi);
        }
        return;
    }
    if (mChiaviPronte) {
        return;
    }
    Istruzione q(mDb,
                 QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(Virgolette(mTabella)));
    if (q.rc() != SQLITE_OK) {
        fallisci(q.rc(), mTabella);
    }
    std::vector<qint64> chiavi;
    chiavi.reserve(righeStimate());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        chiavi.push_back(sqlite3_column_int64(q.get(), 0));
    }
    if (rc != SQLITE_DONE) {
        fallisci(rc, mTabella);
    }
    // Rows deleted since they were numbered leave room unused.
    if (chiavi.capacity() > 2 * chiavi.size()) {
        chiavi.shrink_to_fit();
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
    caricaChiavi();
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
    if (mOrdine) {
        return static_cast<int>(mOrdine->conteggio());
    }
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
    return TestoDi(mRiga.valori[static_cast<size_t>(n)]);
}

bool OrigineRecord::TrovaPrimo(int colonna, const QString& valore) {
    richiediConnessione();
    richiediColonna(colonna);
    caricaChiavi();
    // The rows of the file that meet the criteria, then the first of them in the set's order.
    const std::unordered_set<qint64> trovate = rowidDove(
        colonna, QStringLiteral("%1 = ? COLLATE ") + QLatin1String(CollazioneSenzaMaiuscole),
        valore);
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

std::unordered_set<qint64> OrigineRecord::RowidConInizio(int colonna, const QString& inizio) const {
    richiediConnessione();
    richiediColonna(colonna);
    // substr counts characters as Qt does for text without surrogate pairs.
    return rowidDove(colonna,
                     QStringLiteral("substr(%1, 1, ") + QString::number(inizio.size()) +
                         QStringLiteral(") = ? COLLATE ") + QLatin1String(CollazioneSenzaMaiuscole),
                     inizio);
}

std::unordered_set<qint64> OrigineRecord::rowidDove(int colonna, const QString& condizione,
                                                    const QString& valore) const {
    Istruzione q(mDb, QStringLiteral("SELECT rowid FROM ") + Virgolette(mTabella) +
                          QStringLiteral(" WHERE ") +
                          condizione.arg(Virgolette(mNomiColonne[colonna])));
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
    return trovate;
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
    return TestoDi(rigaIn(posizione).valori[static_cast<size_t>(n)]);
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
        mBuffer.push_back(TestoDi(v));
        mBufferNullo.push_back(v.tipo == SQLITE_NULL);
    }
    mImpostato.assign(static_cast<size_t>(mColonne), false);
    mModo = ModoScrittura::Modifica;
}

void OrigineRecord::ImpostaCampo(int n, const QString& testo) {
    if (mModo == ModoScrittura::Nessuno) {
        FallisciArchivio(CodiceErrore::NessunaModifica,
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
        FallisciArchivio(CodiceErrore::NessunaModifica,
                         QStringLiteral("Modifica del record non avviata: nessun nuovo record o "
                                        "modifica in corso."));
    }
    richiediConnessione();
    if (mModo == ModoScrittura::Nuovo) {
        QString colonne, segni;
        for (int c = 0; c < mColonne; ++c) {
            colonne += (c ? QStringLiteral(", ") : QString()) + Virgolette(mNomiColonne[c]);
            segni += c ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        mScrittore.scrivi(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(Virgolette(mTabella), colonne, segni),
                          mBuffer, mBufferNullo, nullptr);
        // A set in rowid order that is not read yet finds the new row when it is.
        if (mChiaviPronte) {
            caricaChiavi();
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
            if (!mImpostato[i] || (!mBufferNullo[i] && mBuffer[i] == TestoDi(mRiga.valori[i]))) {
                continue;
            }
            assegnazioni += (assegnazioni.isEmpty() ? QString() : QStringLiteral(", ")) +
                            Virgolette(mNomiColonne[c]) + QStringLiteral(" = ?");
            testi.push_back(mBuffer[static_cast<size_t>(c)]);
            nulli.push_back(mBufferNullo[static_cast<size_t>(c)]);
        }
        if (!assegnazioni.isEmpty()) {
            mScrittore.scrivi(
                QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(Virgolette(mTabella), assegnazioni) +
                    mScrittore.condizioneRigaIntatta(),
                testi, nulli, &mRiga);
            mLettore.dimentica(mRiga.rowid);
            // The row as now stored becomes the row as read.
            mLettore.leggi(mRiga.rowid, mRiga);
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
    // An address row goes to the book's bin, in the same transaction.
    const auto nelCestino = [this] {
        RigaRubrica riga;
        for (qsizetype k = 0; k < mNomiColonne.size(); ++k) {
            for (int c = 0; c < NumeroColonneRubrica; ++c) {
                if (mNomiColonne[k].compare(QLatin1String(ColonneRubrica[c].nome),
                                            Qt::CaseInsensitive) == 0) {
                    riga[c] = TestoDi(mRiga.valori[static_cast<size_t>(k)]);
                }
            }
        }
        CestinoLibro(mDb, mPercorso).metti(QStringLiteral("eliminata dalla finestra"), riga);
    };
    const bool rubrica = mTabella.compare(QLatin1String("Rubrica"), Qt::CaseInsensitive) == 0;
    if (!mScrittore.scrivi(QStringLiteral("DELETE FROM %1 WHERE ").arg(Virgolette(mTabella)) +
                               mScrittore.condizioneRigaIntatta(),
                           {}, {}, &mRiga, tranneUltimo,
                           rubrica ? std::function<void()>(nelCestino) : nullptr)) {
        return false;
    }
    mLettore.dimentica(mRiga.rowid);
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

// The row at a place of the set for a list line: from the cache while no other connection has
// committed since it was read.
const OrigineRecord::Riga& OrigineRecord::rigaIn(int posizione) const {
    return mLettore.conservata(mChiavi[static_cast<size_t>(posizione)]);
}

void OrigineRecord::vaiA(int posizione) {
    vaiARowid(mChiavi[static_cast<size_t>(posizione)], posizione);
}

// Makes the row current, read afresh from the file.
void OrigineRecord::vaiARowid(qint64 rowid, int posizione) {
    mModo = ModoScrittura::Nessuno;
    mCorrente = posizione;
    mFine = false;
    mLettore.dimentica(rowid);
    mLettore.leggi(rowid, mRiga);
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
                      ? TestoDi(mRiga.valori[static_cast<size_t>(e->colonna())])
                      : QString());
    }
}

void OrigineRecord::richiediConnessione() const {
    if (mGuasto) {
        throw ErroreTaccuvelo(*mGuasto);
    }
    if (!mDb) {
        FallisciArchivio(CodiceErrore::FileMancante,
                         QStringLiteral("Il database '%1' non è aperto.").arg(mPercorso));
    }
}

void OrigineRecord::richiediCorrente() const {
    richiediConnessione();
    if (mCorrente == -1) {
        FallisciArchivio(CodiceErrore::NessunRecordCorrente,
                         QStringLiteral("Nessun record corrente."));
    }
}

void OrigineRecord::richiediPresente() const {
    if (!mRiga.presente) {
        FallisciArchivio(CodiceErrore::RecordEliminato,
                         QStringLiteral("Il record non è più presente nel database."));
    }
}

void OrigineRecord::richiediColonna(int n) const {
    if (n < 0 || n >= mColonne) {
        FallisciArchivio(CodiceErrore::ColonnaMancante,
                         QStringLiteral("Nella tabella '%1' manca la colonna numero %2.")
                             .arg(mTabella)
                             .arg(n + 1));
    }
}

void OrigineRecord::richiediPosizione(int posizione) const {
    // The first rows of an order still being made are known already.
    if (posizione < 0 || posizione >= static_cast<int>(mChiavi.size())) {
        caricaChiavi();
    }
    if (posizione < 0 || posizione >= static_cast<int>(mChiavi.size())) {
        FallisciArchivio(CodiceErrore::NessunRecordCorrente,
                         QStringLiteral("Nessun record corrente."));
    }
}

void OrigineRecord::fallisci(int rc, const QString& contesto, QString messaggio) const {
    FallisciMotore(mDb, mPercorso, rc, contesto, std::move(messaggio));
}
