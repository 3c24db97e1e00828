// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/EditorLegato.h"
#include "store/Errore.h"
#include "store/LettoreRighe.h"
#include "store/OrdineInDueTempi.h"
#include "store/PercorsoLibro.h"
#include "store/ScrittoreRiga.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A window's record source: its own connection to the database file, one query, and a current
// row. Running the query keeps only each row's rowid, in the query's order; a row's columns are
// read by rowid when it becomes current, or when a list line needs them (through one prepared
// statement, with a small cache that another connection's commit empties). A write or delete
// touches the current row only if it is still as it was read when it became current. A row
// deleted elsewhere since the run stays in the set until the next run, and reads as gone.
// Every failure throws ErroreTaccuvelo.
//
// The query is one of the windows' texts: "select * from <table> ..." or a bare table name. A
// query with no condition and no order is the table in rowid order, read only as far as it is
// walked: its first and last rows are found without reading the others. A query ordered by one
// column and nothing else has its first rows at once and the rest of its order a moment later
// (OrdineInDueTempi): a step that needs a row past them waits for the whole order.
// User text never goes into it: it is passed in `parametri` and bound to the `?` marks.
class OrigineRecord final {
  public:
    static constexpr int MassimoColonne = MassimoColonneLette;

    explicit OrigineRecord(QString percorsoFile = PercorsoDatabase());
    ~OrigineRecord();
    OrigineRecord(const OrigineRecord&) = delete;
    OrigineRecord& operator=(const OrigineRecord&) = delete;

    // Opens the file (never creating it), sets the query and runs it.
    void ApriOrigine(const QString& query, const QStringList& parametri = {});
    // The first half of ApriOrigine: the file and the updatable mode, no query yet.
    void Apri();
    void ImpostaQuery(const QString& query, const QStringList& parametri = {});
    // Runs the query again and makes its first row current. Edits held by the bound editors
    // are first written into the row that was current.
    void Riesegui();

    void MuoviPrimo();
    void MuoviUltimo();
    void MuoviSuccessivo();
    void MuoviPrecedente();
    bool FineRecord() const;
    bool HaRecordCorrente() const;
    // The number of rows in the set.
    int Conteggio() const;

    // Column n of the current row; a column without a value reads as an empty text.
    QString Campo(int n) const;
    int NumeroColonne() const { return mColonne; }

    // Makes current the first row, in the set's order, whose column equals `valore`
    // (letter case ignored). Returns false, and leaves the current row, when none does.
    bool TrovaPrimo(int colonna, const QString& valore);
    // The rowids of the file's rows whose column starts with `inizio`, letter case ignored as
    // Qt ignores it; the set's other rows may be among them.
    std::unordered_set<qint64> RowidConInizio(int colonna, const QString& inizio) const;
    bool NessunaCorrispondenza() const { return mNessunaCorrispondenza; }

    // Row identity: position in the set and the row's rowid in the file.
    int Posizione() const;
    qint64 RowidCorrente() const;
    void VaiA(int posizione);
    // Column n and rowid of the row at `posizione`, read without moving (editors untouched):
    // for the lines of a list. A row no longer in the file reads as empty texts.
    QString CampoIn(int posizione, int n) const;
    qint64 RowidIn(int posizione) const;
    // False when the row at `posizione` is no longer in the file.
    bool PresenteIn(int posizione) const;
    // Reads the current row again from the file. False when it is no longer there.
    bool RileggiCorrente();

    void AggiungiNuovo();
    void Modifica();
    void ImpostaCampo(int n, const QString& testo);
    void ScriviCampi();
    void AnnullaModifica();
    void Elimina();
    // Deletes the current row unless it is the table's last one, counted in the file at the
    // moment of the delete. False, and nothing deleted, when it is the last.
    bool EliminaSeNonUltimo();

    void LegaEditor(EditorLegato* editor);
    void RipristinaCampi();

  private:
    using Valore = ValoreLetto;
    using Riga = RigaLetta;
    enum class ModoScrittura { Nessuno, Modifica, Nuovo };
    // The current row is known by rowid but its place in a rowid-ordered set not yet.
    static constexpr int PosizioneDaTrovare = -2;

    void richiediConnessione() const;
    void richiediCorrente() const;
    void richiediPresente() const;
    void richiediColonna(int n) const;
    void richiediPosizione(int posizione) const;
    void eseguiQuery();
    void caricaChiavi() const;
    // The rowids of the file's rows where `condizione` holds: SQL over the column written as %1,
    // with one text parameter, `valore`.
    std::unordered_set<qint64> rowidDove(int colonna, const QString& condizione,
                                         const QString& valore) const;
    std::vector<qint64> leggiChiavi() const;
    std::unique_ptr<OrdineInDueTempi> leggiPerOrdinare() const;
    std::optional<qint64> rowidEstremo(bool ultimo) const;
    size_t righeStimate() const;
    const Riga& rigaIn(int posizione) const;
    void vaiA(int posizione);
    void vaiARowid(qint64 rowid, int posizione);
    void nessunaCorrente(bool fine);
    void riempiEditori();
    void scriviEditoriModificati();
    bool eliminaCorrente(bool tranneUltimo);
    [[noreturn]] void fallisci(int rc, const QString& contesto = {}, QString messaggio = {}) const;

    QString mPercorso;
    sqlite3* mDb = nullptr;
    // The failure of the last open or run, reported again by every step until one succeeds.
    std::optional<RecordErrore> mGuasto;
    QString mTabella;
    QString mSqlChiavi;
    QStringList mParametri;
    bool mQueryImpostata = false;
    bool mDifferita = false;
    // The one column of a query ordered by nothing else; empty for any other query.
    QString mColonnaOrdine;
    // The order still being made, while mChiavi holds only its first rows.
    mutable std::unique_ptr<OrdineInDueTempi> mOrdine;
    int mColonne = 0;
    QStringList mNomiColonne;
    LettoreRighe mLettore;
    ScrittoreRiga mScrittore;
    mutable std::vector<qint64> mChiavi;
    mutable bool mChiaviPronte = true;
    // Place of the current row in the set: -1 none, PosizioneDaTrovare, or its index.
    mutable int mCorrente = -1;
    Riga mRiga;        // the current row, as read when it became current
    int mProssimo = 0; // where a forward move goes from no current row
    bool mFine = true;
    bool mNessunaCorrispondenza = false;
    ModoScrittura mModo = ModoScrittura::Nessuno;
    std::vector<QString> mBuffer;
    std::vector<bool> mBufferNullo;
    std::vector<bool> mImpostato;
    std::vector<EditorLegato*> mEditori;
};
