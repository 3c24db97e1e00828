#pragma once

#include "store/EditorLegato.h"
#include "store/Errore.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The folder of the program followed by the database file's name.
QString PercorsoDatabase();

// A window's record source: its own connection to the database file, one query, the result
// set held with each row's rowid, and a current row. Every failure throws ErroreTaccuvelo.
//
// The query is one of the windows' texts: "select * from <table> ..." or a bare table name.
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
    int Conteggio() const;

    // Column n of the current row; a column without a value reads as an empty text.
    QString Campo(int n) const;
    int NumeroColonne() const { return mColonne; }

    // Makes current the first row, in the set's order, whose column equals `valore`
    // (letter case ignored). Returns false, and leaves the current row, when none does.
    bool TrovaPrimo(int colonna, const QString& valore);
    bool NessunaCorrispondenza() const { return mNessunaCorrispondenza; }

    // Row identity: position in the set and the row's rowid in the file.
    int Posizione() const { return mCorrente; }
    qint64 RowidCorrente() const;
    void VaiA(int posizione);
    // Column n and rowid of the row at `posizione`, read without moving (editors untouched):
    // for filling a list of many rows.
    QString CampoIn(int posizione, int n) const;
    qint64 RowidIn(int posizione) const;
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
    struct Riga {
        qint64 rowid = 0;
        quint32 nulli = 0;
        std::array<quint32, MassimoColonne + 1> fine{};
        std::string dati;
    };
    enum class ModoScrittura { Nessuno, Modifica, Nuovo };

    void apriFile();
    void richiediConnessione() const;
    void richiediCorrente() const;
    void eseguiQuery();
    void controllaColonne(sqlite3_stmt* q, int colonne) const;
    void vaiA(int posizione);
    void riempiEditori();
    QString condizioneRigaIntatta() const;
    void scriviEditoriModificati();
    // Writes in a transaction of its own. With `letta`, only if that row is still as it was
    // read. With `tranneUltimo`, false and nothing written when the table would be left empty.
    bool inTransazione(const QString& sql, const std::vector<QString>& testi,
                       const std::vector<bool>& nulli, const Riga* letta,
                       bool tranneUltimo = false);
    qint64 righeNelFile() const;
    bool eliminaCorrente(bool tranneUltimo);
    QString campoDi(const Riga& r, int n) const;
    bool nulloDi(const Riga& r, int n) const { return (r.nulli >> n) & 1u; }
    static Riga rigaLetta(sqlite3_stmt* q, int prima, int colonne);
    Riga rigaScritta(const Riga& letta, quint32 cambiate) const;
    Riga rigaDa(qint64 rowid, const std::vector<QString>& testi,
                const std::vector<bool>& nulli) const;
    [[noreturn]] void fallisci(int rc, const QString& contesto = {}, QString messaggio = {}) const;

    QString mPercorso;
    sqlite3* mDb = nullptr;
    // The failure of the last open or run, reported again by every step until one succeeds.
    std::optional<RecordErrore> mGuasto;
    QString mTabella;
    QString mSqlEsecuzione;
    QStringList mParametri;
    bool mQueryImpostata = false;
    int mColonne = 0;
    QStringList mNomiColonne;
    std::vector<Riga> mRighe;
    int mCorrente = -1; // -1: no current row
    int mProssimo = 0;  // where a forward move goes from no current row
    bool mFine = true;
    bool mNessunaCorrispondenza = false;
    ModoScrittura mModo = ModoScrittura::Nessuno;
    std::vector<QString> mBuffer;
    std::vector<bool> mBufferNullo;
    std::vector<EditorLegato*> mEditori;
};
