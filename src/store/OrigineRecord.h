#pragma once

#include "store/EditorLegato.h"
#include "store/Errore.h"
#include "store/PercorsoLibro.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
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
// walked: its first and last rows are found without reading the others.
// User text never goes into it: it is passed in `parametri` and bound to the `?` marks.
class OrigineRecord final {
  public:
    static constexpr int MassimoColonne = 8;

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
    // A column as stored: its type, its bytes (a number's as text) and a number's value.
    struct Valore {
        int tipo = 0;
        std::string byte;
        qint64 intero = 0;
        double reale = 0;
    };
    struct Riga {
        qint64 rowid = 0;
        bool presente = false;
        std::array<Valore, MassimoColonne> valori;
    };
    struct VoceCache {
        Riga riga;
        quint64 uso = 0;
        bool valida = false;
    };
    enum class ModoScrittura { Nessuno, Modifica, Nuovo };
    // The current row is known by rowid but its place in a rowid-ordered set not yet.
    static constexpr int PosizioneDaTrovare = -2;

    void apriFile();
    void richiediConnessione() const;
    void richiediCorrente() const;
    void richiediPresente() const;
    void richiediColonna(int n) const;
    void richiediPosizione(int posizione) const;
    void eseguiQuery();
    void controllaTipoTabella() const;
    void controllaColonne(sqlite3_stmt* q, int colonne) const;
    void caricaChiavi() const;
    std::optional<qint64> rowidEstremo(bool ultimo) const;
    bool leggiRiga(qint64 rowid, Riga& r) const;
    const Riga& rigaIn(int posizione) const;
    void dimenticaInCache(qint64 rowid) const;
    void vaiA(int posizione);
    void vaiARowid(qint64 rowid, int posizione);
    void nessunaCorrente(bool fine);
    void riempiEditori();
    QString condizioneRigaIntatta() const;
    void scriviEditoriModificati();
    void legaValore(sqlite3_stmt* q, int indice, const Valore& v) const;
    // Writes in a transaction of its own; with `conRigaLetta`, only if the current row is still
    // as it was read. With `tranneUltimo`, false and nothing written when the table would be
    // left empty.
    bool inTransazione(const QString& sql, const std::vector<QString>& testi,
                       const std::vector<bool>& nulli, bool conRigaLetta,
                       bool tranneUltimo = false);
    qint64 righeNelFile() const;
    bool eliminaCorrente(bool tranneUltimo);
    static QString testoDi(const Valore& v);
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
    int mColonne = 0;
    QStringList mNomiColonne;
    // A row by rowid, and the data version that tells another connection's commits.
    sqlite3_stmt* mLettura = nullptr;
    sqlite3_stmt* mVersione = nullptr;
    mutable qint64 mVersioneNota = -1;
    mutable std::vector<qint64> mChiavi;
    mutable bool mChiaviPronte = true;
    mutable std::array<VoceCache, 64> mCache;
    mutable quint64 mUsi = 0;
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
