// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/ErroreDi.h"
#include "comune/Tasti.h"
#include "finestre/CampiLegati.h"
#include "store/CestinoLibro.h"
#include "store/Confronto.h"
#include "store/CopieAutomatiche.h"
#include "store/Errore.h"
#include "store/Interrogazione.h"
#include "store/OrigineRecord.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QtTest>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Tests the record source over an SQLite address-book file whose table is Rubrica, along with its
// Italian and case-blind collations, LIKE matching, bound editors, deletion bin and automatic
// copies, as one Qt Test suite. Each case builds a fresh DatabaseProva, opens an OrigineRecord on
// its path with a query, and drives the cursor, edit and write calls. It then compares the errors
// caught by erroreDi, and the file's rows or bytes, with what it expects. Writes follow a fixed
// order: Modifica or AggiungiNuovo, then ImpostaCampo, then ScriviCampi. Helpers stand in for
// other programs: a thread holding the write lock, permission changes under another file-system
// uid, and tables rebuilt as views or WITHOUT ROWID.
const QString QueryElenco = QStringLiteral("select * from Rubrica order by cognome");

// Column 0 of every row, walking the set from the first row to its end.
QStringList cognomi(OrigineRecord& o) {
    QStringList esito;
    // Starts from the first row and leaves the cursor past the end, so FineRecord is true
    // afterwards. A caller that needs a current row again must move first.
    o.MuoviPrimo();
    while (!o.FineRecord()) {
        esito << o.Campo(0);
        o.MuoviSuccessivo();
    }
    return esito;
}

// Root may write any file: while this lives, file access runs as nobody, so permission bits
// count. For anyone else it only sets the permissions.
class PermessiDiProva {
  public:
    // Keeps both paths as local 8-bit bytes because chmod takes a C string. The destructor later
    // sets fixed modes (0700 and 0600), not the modes the paths had before.
    PermessiDiProva(const QString& cartella, mode_t modoCartella, const QString& file,
                    mode_t modoFile)
        : mCartella(cartella.toLocal8Bit()), mFile(file.toLocal8Bit()) {
        chmod(mFile.constData(), modoFile);
        chmod(mCartella.constData(), modoCartella);
        // setfsuid changes only the uid used for file-system permission checks, so the rest of the
        // process keeps its root identity.
        if (geteuid() == 0) {
            setfsuid(65534);
        }
    }
    // Switches the file-system uid back to root before the chmod calls. Otherwise they would run
    // as the other uid and could not change modes on files it does not own.
    ~PermessiDiProva() {
        if (geteuid() == 0) {
            setfsuid(0);
        }
        chmod(mCartella.constData(), 0700);
        chmod(mFile.constData(), 0600);
    }

  private:
    QByteArray mCartella;
    QByteArray mFile;
};

} // namespace

// Each private slot is a test case that QtTest runs in declaration order. A slot ending in _data
// fills rows that the slot of the same name without the suffix reads through QFETCH.
class TestStore : public QObject {
    Q_OBJECT
  private slots:
    void fileMancanteNonCreato();
    void apriFallisce_data();
    void apriFallisce();
    void movimentiEConteggio();
    void campoSenzaValoreLetto();
    void trovaPrimo_data();
    void trovaPrimo();
    void aggiungiNuovo();
    void modificaTocaSoloLaRigaCorrente();
    void impostaCampoSenzaModifica();
    void eliminaTocaSoloLaRigaCorrente();
    void rigaCambiataAltrove_data();
    void rigaCambiataAltrove();
    void scritturaRifiutata_data();
    void scritturaRifiutata();
    void libroDiAltriRifiutato_data();
    void libroDiAltriRifiutato();
    void regoleDelLibro_data();
    void regoleDelLibro();
    void triggerDelLibroNonScattano();
    void fileSpostatoMentreAperto();
    void bloccoAltrove_data();
    void bloccoAltrove();
    void mittenteVuotoFallisceAllaPrimaLettura();
    void rieseguiScriveGliEditori();
    void rieseguiSenzaRigheSvuotaGliEditori();
    void ripristinaCampi();
    void ordineSenzaMaiuscole();
    void ordineItaliano_data();
    void ordineItaliano();
    void confrontoRapidoComeIcu();
    void confrontiNellaQuery_data();
    void confrontiNellaQuery();
    void indiceNocaseRestaIntegro();
    void rigaCambiataDopoLaLettura();
    void rigaEliminataDopoLaLettura();
    void insiemeInOrdineDiRowid();
    void ordineDiUnLibroGrande_data();
    void ordineDiUnLibroGrande();
    void insiemeLasciatoMentreSiOrdina();
    void ugualeSenzaMaiuscole_data();
    void ugualeSenzaMaiuscole();
    void corrispondeLike_data();
    void corrispondeLike();
    void likeNellaQuery_data();
    void likeNellaQuery();
    void multirigaLimite_data();
    void multirigaLimite();
    void datiModificati_data();
    void datiModificati();
    void eliminataNelCestino();
    void cestinoTenuto_data();
    void cestinoTenuto();
    void copieTenute_data();
    void copieTenute();
};

// The missing path is reported through ApriOrigine with FileMancante and a message naming the
// path. After each failed call the test checks that no file has been created there.
void TestStore::fileMancanteNonCreato() {
    DatabaseProva db;
    const QString percorso = db.cartella() + QStringLiteral("/Assente.mdb");
    OrigineRecord o(percorso);
    const RecordErrore e = erroreDi([&] { o.ApriOrigine(QueryElenco); });
    QCOMPARE(e.numero, CodiceErrore::FileMancante);
    QCOMPARE(e.descrizione, QStringLiteral("Impossibile trovare il file '%1'.").arg(percorso));
    // Only a non-empty origine is required; its exact text is not fixed by this test.
    QVERIFY(!e.origine.isEmpty());
    QVERIFY(!QFile::exists(percorso));
    // Every later step fails too, and still nothing appears.
    QCOMPARE(erroreDi([&] { o.MuoviPrimo(); }).numero, CodiceErrore::FileMancante);
    QVERIFY(!QFile::exists(percorso));

    // A folder by that name is no file either.
    QVERIFY(QDir(db.cartella()).mkdir(QStringLiteral("Cartella.mdb")));
    OrigineRecord cartella(db.cartella() + QStringLiteral("/Cartella.mdb"));
    QCOMPARE(erroreDi([&] { cartella.ApriOrigine(QueryElenco); }).numero,
             CodiceErrore::FileMancante);
}

// A null QByteArray means the file DatabaseProva made is left as it is. QByteArray("") is empty
// but not null, so that row truncates the file to zero bytes. The test expects that to read as a
// database without Rubrica rather than as a non-database.
void TestStore::apriFallisce_data() {
    QTest::addColumn<QByteArray>("contenutoFile"); // null: the delivered database
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("descrizione"); // %1 is the file's path

    QTest::newRow("file di testo")
        << QByteArray("Rossi Mario, via Roma 1\n") << QueryElenco << CodiceErrore::NonDatabase
        << "Il file '%1' non è un database riconosciuto o è danneggiato.";
    QTest::newRow("file vuoto") << QByteArray("") << QueryElenco << CodiceErrore::TabellaMancante
                                << "Impossibile trovare la tabella 'Rubrica' nel database.";
    QTest::newRow("tabella mancante, select")
        << QByteArray() << "select * from Indirizzi" << CodiceErrore::TabellaMancante
        << "Impossibile trovare la tabella 'Indirizzi' nel database.";
    // A bare table name used as the query is accepted like a select, so its missing table is
    // reported in the same words.
    QTest::newRow("tabella mancante, nome nudo")
        << QByteArray() << "Indirizzi" << CodiceErrore::TabellaMancante
        << "Impossibile trovare la tabella 'Indirizzi' nel database.";
}

void TestStore::apriFallisce() {
    QFETCH(QByteArray, contenutoFile);
    QFETCH(QString, query);
    QFETCH(int, numero);
    QFETCH(QString, descrizione);
    DatabaseProva db;
    // Only a non-null content replaces the file. Truncate makes the empty row really zero bytes
    // long.
    if (!contenutoFile.isNull()) {
        QFile f(db.percorso());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenutoFile);
    }
    OrigineRecord o(db.percorso());
    const RecordErrore e = erroreDi([&] { o.ApriOrigine(query); });
    QCOMPARE(e.numero, numero);
    // descrizione is a local copy fetched from the row, so replace fills the path into it without
    // touching the table data.
    QCOMPARE(e.descrizione, descrizione.replace(QStringLiteral("%1"), db.percorso()));
    // A failed open must leave the file exactly as written, byte for byte.
    if (!contenutoFile.isNull()) {
        QCOMPARE(db.byte(), contenutoFile);
    }
}

void TestStore::movimentiEConteggio() {
    DatabaseProva db;
    // The rows are inserted out of order. QueryElenco sorts by cognome, so the set reads Bianchi,
    // Rossi, Verdi and the first row is current right after the open.
    db.aggiungiRighe({{"Verdi", "Fabbro"}, {"Bianchi", "Oste"}, {"Rossi", "Medico"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    QCOMPARE(o.Campo(0), QStringLiteral("Bianchi"));
    QCOMPARE(o.Campo(1), QStringLiteral("Oste"));
    // Rubrica has eight columns, indexes 0 to 7, so Campo(8) at the end is one past the range.
    QCOMPARE(o.NumeroColonne(), 8);
    QCOMPARE(o.Conteggio(), 3);

    o.MuoviSuccessivo();
    QCOMPARE(o.Campo(0), QStringLiteral("Rossi"));
    o.MuoviUltimo();
    QCOMPARE(o.Campo(0), QStringLiteral("Verdi"));
    QVERIFY(!o.FineRecord());
    o.MuoviSuccessivo();
    QVERIFY(o.FineRecord());
    QVERIFY(!o.HaRecordCorrente());
    // Past the end there is no current row: reading a field and stepping further both fail with
    // NessunRecordCorrente.
    QCOMPARE(erroreDi([&] { o.Campo(0); }).numero, CodiceErrore::NessunRecordCorrente);
    QCOMPARE(erroreDi([&] { o.MuoviSuccessivo(); }).numero, CodiceErrore::NessunRecordCorrente);

    // Back from past the end comes to the last row; back from the first leaves no row.
    o.MuoviPrecedente();
    QCOMPARE(o.Campo(0), QStringLiteral("Verdi"));
    o.MuoviPrecedente();
    QCOMPARE(o.Campo(0), QStringLiteral("Rossi"));
    // Before the first row is a state of its own. There is no current row, yet FineRecord stays
    // false, and the next forward step lands on Bianchi.
    o.MuoviPrimo();
    o.MuoviPrecedente();
    QVERIFY(!o.HaRecordCorrente());
    QVERIFY(!o.FineRecord());
    o.MuoviSuccessivo();
    QCOMPARE(o.Campo(0), QStringLiteral("Bianchi"));

    // Walking the set does not change its size; Conteggio is still 3 afterwards.
    QCOMPARE(cognomi(o), QStringList({"Bianchi", "Rossi", "Verdi"}));
    QCOMPARE(o.Conteggio(), 3);
    // Moving to the first row restores a current row, so the error raised below is the column
    // error, not the no-row one.
    o.MuoviPrimo();
    QCOMPARE(erroreDi([&] { o.Campo(8); }).numero, CodiceErrore::ColonnaMancante);
}

void TestStore::campoSenzaValoreLetto() {
    DatabaseProva db;
    // Only COGNOME is given, so the other seven columns hold SQL NULL.
    db.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME) VALUES ('Neri')"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.MuoviPrimo();
    QCOMPARE(o.Campo(0), QStringLiteral("Neri"));
    for (int c = 1; c < 8; ++c) {
        // The comparison is with a default QString, which QString equality treats as equal to an
        // empty text. The check therefore accepts null or empty.
        QCOMPARE(o.Campo(c), QString());
    }
}

void TestStore::trovaPrimo_data() {
    QTest::addColumn<int>("colonna");
    QTest::addColumn<QString>("valore");
    QTest::addColumn<bool>("trovato");
    QTest::addColumn<QString>("cognome"); // current row afterwards

    // Sorted, the rows are Bianchi, Rossi, Verdi, Zanni. The test starts each row on Zanni, the
    // last one, so a miss is seen when the cursor stays on Zanni.
    QTest::newRow("stesso testo") << 0 << "Rossi" << true << "Rossi";
    QTest::newRow("maiuscole ignorate") << 0 << "ROSSI" << true << "Rossi";
    QTest::newRow("accentate ignorate") << 5 << "CITTÀ DI CASTELLO" << true << "Bianchi";
    // Rossi, Verdi and Zanni all have Roma in some letter case in column 5. Rossi comes first in
    // the sorted order, so it is the one found.
    QTest::newRow("primo nell'ordine") << 5 << "roma" << true << "Rossi";
    // Column 1 is NULL for Rossi, which is inserted by SQL without ATTIVITA, and empty text for
    // Verdi. The empty search matches Verdi only, even though Rossi comes first.
    QTest::newRow("testo vuoto, il nullo no") << 1 << "" << true << "Verdi";
    QTest::newRow("nessuno resta dov'era") << 0 << "Neri" << false << "Zanni";
    // The match is on the whole text: Ross does not find Rossi.
    QTest::newRow("parte del testo non basta") << 0 << "Ross" << false << "Zanni";
}

void TestStore::trovaPrimo() {
    QFETCH(int, colonna);
    QFETCH(QString, valore);
    QFETCH(bool, trovato);
    QFETCH(QString, cognome);
    DatabaseProva db;
    db.aggiungiRighe({{"Zanni", "Oste", "", "", "", "Roma"},
                      {"Bianchi", "Fabbro", "", "", "", "città di castello"}});
    // Inserted through SQL so that ATTIVITA stays NULL, unlike Verdi's explicit empty text.
    db.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME, CITTA) VALUES ('Rossi', 'ROMA')"));
    db.aggiungiRighe({{"Verdi", "", "", "", "", "Roma"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // Searching from the last row shows that TrovaPrimo scans the set from its first row, and that
    // a miss leaves the cursor where it was.
    o.MuoviUltimo();
    QCOMPARE(o.TrovaPrimo(colonna, valore), trovato);
    QCOMPARE(o.NessunaCorrispondenza(), !trovato);
    QCOMPARE(o.Campo(0), cognome);
    // A search moves the cursor only; it never changes the size of the set.
    QCOMPARE(o.Conteggio(), 4);
}

void TestStore::aggiungiNuovo() {
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.AggiungiNuovo();
    // The values include apostrophes and a newline, and the row read back must equal them exactly.
    const QStringList nuova = {"D'Amico Rosa", "Sarta", "06 123", "Via dell'Orso 2",
                               "00186",        "Roma",  "RM",     "riga uno\nriga due"};
    for (int c = 0; c < 8; ++c) {
        o.ImpostaCampo(c, nuova[c]);
    }
    o.ScriviCampi();
    // Conteggio grows as soon as ScriviCampi adds the row, without a re-run.
    QCOMPARE(o.Conteggio(), 2);
    const QList<QStringList> righe = db.righeRubrica();
    QCOMPARE(righe.size(), 2);
    QCOMPARE(righe[1], nuova);

    // Columns left unset hold no value.
    o.AggiungiNuovo();
    o.ImpostaCampo(0, QStringLiteral("Neri"));
    o.ScriviCampi();
    const QStringList terza = db.righeRubrica().value(2);
    QCOMPARE(terza.value(0), QStringLiteral("Neri"));
    // isNull tells a NULL apart from an empty text, which a QCOMPARE against an empty QString
    // could not do.
    QVERIFY(terza.value(1).isNull());
    QCOMPARE(o.Conteggio(), 3);
}

void TestStore::modificaTocaSoloLaRigaCorrente() {
    DatabaseProva db;
    // The first two rows differ only in TELEFONO, so the write must find its row by identity, not
    // by matching values.
    db.aggiungiRighe({{"Rossi", "Fabbro", "111"}, {"Rossi", "Fabbro", "222"}, {"Verdi"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.MuoviPrimo();
    o.MuoviSuccessivo();
    QCOMPARE(o.Campo(2), QStringLiteral("222"));
    o.Modifica();
    o.ImpostaCampo(2, QStringLiteral("999"));
    o.ImpostaCampo(7, QStringLiteral("nota"));
    o.ScriviCampi();
    QCOMPARE(o.Campo(2), QStringLiteral("999"));
    const QList<QStringList> righe = db.righeRubrica();
    // Unset columns are listed as empty texts; QStringList equality treats a null QString as equal
    // to an empty one either way.
    QCOMPARE(righe[0], QStringList({"Rossi", "Fabbro", "111", "", "", "", "", ""}));
    QCOMPARE(righe[1], QStringList({"Rossi", "Fabbro", "999", "", "", "", "", "nota"}));
    QCOMPARE(righe[2].value(0), QStringLiteral("Verdi"));

    // A second write of the same row, now as the source holds it.
    o.Modifica();
    o.ImpostaCampo(2, QStringLiteral("000"));
    o.ScriviCampi();
    QCOMPARE(db.righeRubrica()[1].value(2), QStringLiteral("000"));
    // Row 0, which has the same surname and activity, is checked again to show the second write
    // also touched only its own row.
    QCOMPARE(db.righeRubrica()[0].value(2), QStringLiteral("111"));
}

void TestStore::impostaCampoSenzaModifica() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    // Without Modifica or AggiungiNuovo first, both setting a field and writing fail with
    // NessunaModifica.
    QCOMPARE(erroreDi([&] { o.ImpostaCampo(0, QStringLiteral("X")); }).numero,
             CodiceErrore::NessunaModifica);
    QCOMPARE(erroreDi([&] { o.ScriviCampi(); }).numero, CodiceErrore::NessunaModifica);
    // A move drops an edit that was not written.
    o.Modifica();
    o.ImpostaCampo(0, QStringLiteral("X"));
    o.MuoviPrimo();
    // Both the source's current row and the file still hold the old surname.
    QCOMPARE(o.Campo(0), QStringLiteral("Rossi"));
    QCOMPARE(db.righeRubrica()[0].value(0), QStringLiteral("Rossi"));
}

void TestStore::eliminaTocaSoloLaRigaCorrente() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "111"}, {"Rossi", "", "222"}, {"Verdi", "", "333"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.MuoviPrimo();
    o.MuoviSuccessivo();
    // The middle row (222) is deleted; the set shrinks to 2 and no row is current.
    o.Elimina();
    QCOMPARE(o.Conteggio(), 2);
    QCOMPARE(erroreDi([&] { o.Campo(0); }).numero, CodiceErrore::NessunRecordCorrente);
    // One step forward from the deleted position lands on the row that followed it (333), not on
    // the first row.
    o.MuoviSuccessivo();
    QCOMPARE(o.Campo(2), QStringLiteral("333"));
    const QList<QStringList> righe = db.righeRubrica();
    QCOMPARE(righe.size(), 2);
    QCOMPARE(righe[0].value(2), QStringLiteral("111"));
    QCOMPARE(righe[1].value(2), QStringLiteral("333"));
}

void TestStore::rigaCambiataAltrove_data() {
    QTest::addColumn<QString>("altrove");
    // When elimina is false, the action is Modifica, ImpostaCampo, ScriviCampi on the found row.
    QTest::addColumn<bool>("elimina"); // else a write of the row
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("descrizione");

    const QString tolta = QStringLiteral("DELETE FROM Rubrica WHERE TELEFONO = '222'");
    const QString cambiata = QStringLiteral("UPDATE Rubrica SET NOTE = 'x' WHERE TELEFONO = '222'");
    const QString nonPresente = QStringLiteral("Il record non è più presente nel database.");
    QTest::newRow("scrittura, riga eliminata")
        << tolta << false << CodiceErrore::RecordEliminato << nonPresente;
    QTest::newRow("eliminazione, riga eliminata")
        << tolta << true << CodiceErrore::RecordEliminato << nonPresente;
    QTest::newRow("scrittura, riga cambiata")
        << cambiata << false << CodiceErrore::RecordCambiato
        << "Il record è stato modificato da un altro programma dopo essere stato letto. "
           "Chiudere e riaprire il record.";
}

void TestStore::rigaCambiataAltrove() {
    QFETCH(QString, altrove);
    QFETCH(bool, elimina);
    QFETCH(int, numero);
    QFETCH(QString, descrizione);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "111"}, {"Rossi", "", "222"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // The two Rossi rows tie under the sort, so the 222 row is located explicitly by its
    // telephone.
    QVERIFY(o.TrovaPrimo(2, QStringLiteral("222")));
    // The change is made through DatabaseProva, outside the record source that has already read
    // the row.
    db.esegui(altrove);
    const QList<QStringList> prima = db.righeRubrica();
    const RecordErrore e = erroreDi([&] {
        if (elimina) {
            o.Elimina();
        } else {
            o.Modifica();
            o.ImpostaCampo(0, QStringLiteral("Bianchi"));
            o.ScriviCampi();
        }
    });
    QCOMPARE(e.numero, numero);
    QCOMPARE(e.descrizione, descrizione);
    // The snapshot is taken after the outside change, so equality shows the refused operation
    // wrote nothing at all.
    QCOMPARE(db.righeRubrica(), prima);
}

void TestStore::scritturaRifiutata_data() {
    QTest::addColumn<int>("modoCartella");
    QTest::addColumn<int>("modoFile");
    // Each row makes one of the two unwritable while the other stays writable, and both must give
    // the same error and message.
    QTest::newRow("file di sola lettura") << 0755 << 0444;
    QTest::newRow("cartella di sola lettura") << 0555 << 0666;
}

void TestStore::scritturaRifiutata() {
    QFETCH(int, modoCartella);
    QFETCH(int, modoFile);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi"}});
    const QByteArray prima = db.byte();
    {
        PermessiDiProva permessi(db.cartella(), static_cast<mode_t>(modoCartella), db.percorso(),
                                 static_cast<mode_t>(modoFile));
        OrigineRecord o(db.percorso());
        o.ApriOrigine(QStringLiteral("Rubrica"));
        // Reading still works under these modes; only writes are refused.
        QCOMPARE(o.Campo(0), QStringLiteral("Rossi"));
        const QString descrizione =
            QStringLiteral("Impossibile scrivere nel database '%1': il file o la sua cartella "
                           "sono di sola lettura.")
                .arg(db.percorso());
        const RecordErrore scrittura = erroreDi([&] {
            o.Modifica();
            o.ImpostaCampo(0, QStringLiteral("Bianchi"));
            o.ScriviCampi();
        });
        QCOMPARE(scrittura.numero, CodiceErrore::SolaLettura);
        QCOMPARE(scrittura.descrizione, descrizione);
        const RecordErrore aggiunta = erroreDi([&] {
            o.AggiungiNuovo();
            o.ImpostaCampo(0, QStringLiteral("Verdi"));
            o.ScriviCampi();
        });
        QCOMPARE(aggiunta.numero, CodiceErrore::SolaLettura);
        // Deletion is refused the same way as edits and additions.
        QCOMPARE(erroreDi([&] { o.Elimina(); }).numero, CodiceErrore::SolaLettura);
    }
    // Three refused writes leave the file byte for byte as it was.
    QCOMPARE(db.byte(), prima);
}

namespace {
// Another program holding the file's write lock from a thread of its own, until told to let go.
class BloccoAltrove {
  public:
    // Blocks until the thread has opened its own connection, begun an IMMEDIATE transaction and
    // made its update. When the constructor returns, the write lock is already held.
    explicit BloccoAltrove(const QString& percorso) {
        std::promise<void> preso;
        auto presoF = preso.get_future();
        mFilo = std::thread([this, p = percorso.toStdString(), preso = std::move(preso)]() mutable {
            sqlite3* db = nullptr;
            sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // Like any program sharing a file, it waits for a reader to let go before committing.
            sqlite3_busy_timeout(db, 10000);
            // BEGIN IMMEDIATE makes SQLite take the write lock at once rather than at the first
            // write.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "UPDATE Rubrica SET NOTE = 'altrove' WHERE TELEFONO = '222'", nullptr,
                         nullptr, nullptr);
            // Tells the constructor the lock is held, then waits until lascia is called before
            // committing.
            preso.set_value();
            mLascia.get_future().wait();
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        presoF.wait();
    }
    void lascia() {
        // mLasciato guards against a second set_value, which a std::promise rejects by throwing.
        // Both the release thread and finisci may call lascia.
        if (!mLasciato) {
            mLasciato = true;
            mLascia.set_value();
        }
    }
    // Lets go and waits until the other program has committed and closed.
    void finisci() {
        lascia();
        if (mFilo.joinable()) {
            mFilo.join();
        }
    }
    // Joining here keeps a joinable std::thread from being destroyed, which would end the program.
    // The join still happens when a failed check returns from the test early.
    ~BloccoAltrove() { finisci(); }

  private:
    std::promise<void> mLascia;
    bool mLasciato = false;
    std::thread mFilo;
};
} // namespace

namespace {
// The eight Rubrica columns, all TEXT, in the order Campo numbers them: 0 COGNOME up to 7 NOTE.
const QString ColonneTesto = QStringLiteral(
    "COGNOME TEXT, ATTIVITA TEXT, TELEFONO TEXT, INDIRIZZO TEXT, CAP TEXT, CITTA TEXT, "
    "PROVINCIA TEXT, NOTE TEXT");
// Rubrica made again as `definizione` (a CREATE TABLE with %1 for its columns), rows kept.
QString rifaiRubrica(const QString& definizione) {
    // The copy uses SELECT *, which relies on the new table having the same columns in the same
    // order as the old one.
    return QStringLiteral("ALTER TABLE Rubrica RENAME TO Vecchia; ") +
           definizione.arg(ColonneTesto) +
           QStringLiteral("; INSERT INTO Rubrica SELECT * FROM Vecchia; DROP TABLE Vecchia;");
}
} // namespace

void TestStore::libroDiAltriRifiutato_data() {
    QTest::addColumn<QString>("schema");
    // come is the phrase the error message must contain for each kind of table.
    QTest::addColumn<QString>("come");
    // The real table is renamed Vera and a view called Rubrica reads all of its rows.
    QTest::newRow("vista") << "ALTER TABLE Rubrica RENAME TO Vera; CREATE VIEW Rubrica AS "
                              "SELECT * FROM Vera;"
                           << "è una vista (righe lette da altre tabelle), non una tabella";
    // COGNOME becomes the primary key. The two surnames inserted by the test are distinct, so the
    // copy into the new table succeeds.
    QTest::newRow("senza rowid") << rifaiRubrica(QStringLiteral(
                                        "CREATE TABLE Rubrica (%1, PRIMARY KEY (COGNOME)) "
                                        "WITHOUT ROWID"))
                                 << "è una tabella senza identificativo di riga (WITHOUT ROWID)";
}

// A book whose rows have no rowid of their own is refused when it is opened, saying why.
void TestStore::libroDiAltriRifiutato() {
    QFETCH(QString, schema);
    QFETCH(QString, come);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi"}, {"Verdi"}});
    db.esegui(schema);
    // The open is refused before anything is written, so the bytes must stay identical.
    const QByteArray prima = db.byte();
    OrigineRecord o(db.percorso());
    const RecordErrore e = erroreDi([&] { o.ApriOrigine(QueryElenco); });
    QCOMPARE(e.numero, CodiceErrore::NonAggiornabile);
    QCOMPARE(e.descrizione,
             QStringLiteral("La tabella 'Rubrica' del database '%1' %2: le sue righe non si "
                            "possono aprire né modificare. Il database è stato fatto da un altro "
                            "programma; per usarne le righe, importarle in un libro di Taccuvelo "
                            "con taccuvelo-scambio.")
                 .arg(db.percorso(), come));
    QCOMPARE(db.byte(), prima);
}

void TestStore::regoleDelLibro_data() {
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("telefono"); // written on Verdi's row
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("regola");
    QTest::newRow("valore unico") << "CREATE UNIQUE INDEX Unico ON Rubrica (TELEFONO);"
                                  << "06-1" << CodiceErrore::ValoreDuplicato
                                  << "il database vuole unico un valore che un'altra riga ha già";
    QTest::newRow("controllo")
        << rifaiRubrica(QStringLiteral("CREATE TABLE Rubrica (%1, CHECK (TELEFONO <> '999'))"))
        << "999" << CodiceErrore::RegolaNonRispettata
        << "un controllo del database sui valori dei campi non è soddisfatto";
}

// A write the book's own rules refuse is told in Italian, and the row stays as it was.
void TestStore::regoleDelLibro() {
    QFETCH(QString, schema);
    QFETCH(QString, telefono);
    QFETCH(int, numero);
    QFETCH(QString, regola);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "06-1"}, {"Verdi", "", "02-2"}});
    db.esegui(schema);
    const QList<QStringList> prima = db.righeRubrica();
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // Sorted by surname, the last row is Verdi, the row the data rows write on.
    o.MuoviUltimo();
    const RecordErrore e = erroreDi([&] {
        o.Modifica();
        o.ImpostaCampo(2, telefono);
        o.ScriviCampi();
    });
    QCOMPARE(e.numero, numero);
    // The message is a fixed prefix, the rule's phrase from the data row, and a fixed closing
    // sentence.
    QCOMPARE(e.descrizione, QStringLiteral("La riga non rispetta una regola del database: ") +
                                regola +
                                QStringLiteral(". Non è stata salvata: correggere i campi e "
                                               "riprovare."));
    QCOMPARE(db.righeRubrica(), prima);
}

// Triggers another tool left in the book do not run on the program's writes: an edit, an
// addition and a deletion touch their own row and nothing else.
void TestStore::triggerDelLibroNonScattano() {
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi"}, {"Rossi"}, {"Verdi"}});
    // If they ran, Dopo would delete every other row after an update, Nuova would overwrite
    // Mittente, and Via would empty the table before a delete.
    db.esegui(QStringLiteral(
        "CREATE TRIGGER Dopo AFTER UPDATE ON Rubrica BEGIN "
        "DELETE FROM Rubrica WHERE rowid <> new.rowid; END; "
        "CREATE TRIGGER Nuova AFTER INSERT ON Rubrica BEGIN "
        "UPDATE Mittente SET Mittente = 'PIRATA'; END; "
        "CREATE TRIGGER Via BEFORE DELETE ON Rubrica BEGIN DELETE FROM Rubrica; END;"));
    // Mittente is read before any write so that the final check shows the insert trigger changed
    // nothing there.
    const QList<QStringList> mittente = db.leggi(QStringLiteral("SELECT * FROM Mittente"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    o.MuoviPrimo();
    o.Modifica();
    o.ImpostaCampo(2, QStringLiteral("999"));
    o.ScriviCampi();
    o.AggiungiNuovo();
    o.ImpostaCampo(0, QStringLiteral("Neri"));
    o.ScriviCampi();
    // ApriOrigine is called again on the same source to rerun the query, so the set now includes
    // the added Neri row.
    o.ApriOrigine(QueryElenco);
    QVERIFY(o.TrovaPrimo(0, QStringLiteral("Verdi")));
    o.Elimina();
    // Bianchi got its 999, Neri was added, Verdi was deleted and Rossi is untouched. Neri's NULL
    // telephone compares equal to the empty text.
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, TELEFONO FROM Rubrica ORDER BY COGNOME")),
             (QList<QStringList>{{"Bianchi", "999"}, {"Neri", ""}, {"Rossi", ""}}));
    QCOMPARE(db.leggi(QStringLiteral("SELECT * FROM Mittente")), mittente);
}

// The book's file moved away and another put in its place while the window holds it open: the
// write is refused and the user told what happened, not that the file is read-only.
void TestStore::fileSpostatoMentreAperto() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    const QString altrove = db.cartella() + QStringLiteral("/Spostata.mdb");
    // The original file is moved aside and an identical copy is put at its path, so the path holds
    // a different file with the same contents.
    QVERIFY(QFile::rename(db.percorso(), altrove));
    QVERIFY(QFile::copy(altrove, db.percorso()));
    const RecordErrore e = erroreDi([&] {
        o.Modifica();
        o.ImpostaCampo(0, QStringLiteral("Bianchi"));
        o.ScriviCampi();
    });
    // The code is the read-only one, but the message must name the moved or replaced file instead
    // of permissions.
    QCOMPARE(e.numero, CodiceErrore::SolaLettura);
    QCOMPARE(e.descrizione,
             QStringLiteral("Il file del database '%1' è stato spostato, rinominato o sostituito "
                            "mentre il programma lo teneva aperto: la modifica non è stata "
                            "salvata. Chiudere il programma e riaprirlo.")
                 .arg(db.percorso()));
    // The file now at the path keeps the old surname.
    QCOMPARE(db.righeRubrica().at(0).at(0), QStringLiteral("Rossi"));
}

void TestStore::bloccoAltrove_data() {
    QTest::addColumn<int>("rilascioMs"); // when the other program lets go; -1 after our write
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("descrizione");
    QTest::addColumn<QString>("telefono"); // the first row's as then stored
    // Released after 300 ms, the lock is waited out, so the write succeeds. erroreDi is expected
    // to give number 0 and an empty description when nothing is thrown.
    QTest::newRow("breve: atteso") << 300 << 0 << ""
                                   << "999";
    // With -1 the lock is held until after the write, so the write fails and Rossi's telephone
    // stays 111.
    QTest::newRow("lungo: la scrittura fallisce")
        << -1 << int(CodiceErrore::DatabaseBloccato)
        << "Il database è bloccato da un altro programma che lo sta aggiornando. Riprovare tra "
           "qualche istante."
        << "111";
}

void TestStore::bloccoAltrove() {
    QFETCH(int, rilascioMs);
    QFETCH(int, numero);
    QFETCH(QString, descrizione);
    QFETCH(QString, telefono);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "111"}, {"Verdi", "", "222"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.MuoviPrimo();
    // The lock is taken after the source has opened and read its row, so only the write meets it.
    BloccoAltrove blocco(db.percorso());
    // The other program lets go a moment after our write has started waiting, or after it.
    std::thread rilascio([&blocco, rilascioMs] {
        if (rilascioMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rilascioMs));
            blocco.lascia();
        }
    });
    const RecordErrore e = erroreDi([&] {
        o.Modifica();
        o.ImpostaCampo(2, QStringLiteral("999"));
        o.ScriviCampi();
    });
    // The release thread is joined before finisci, so lascia is never called from two threads at
    // once.
    rilascio.join();
    blocco.finisci();
    QCOMPARE(e.numero, numero);
    QCOMPARE(e.descrizione, descrizione);
    const QList<QStringList> righe = db.righeRubrica();
    QCOMPARE(righe[0].value(2), telefono);
    // The other program's update to Verdi's note is committed in both rows, whether or not our
    // write waited.
    QCOMPARE(righe[1].value(7), QStringLiteral("altrove"));
}

void TestStore::mittenteVuotoFallisceAllaPrimaLettura() {
    DatabaseProva db;
    db.esegui(QStringLiteral("DELETE FROM Mittente"));
    OrigineRecord o(db.percorso());
    // With Mittente emptied, the open itself succeeds on a set of zero rows that is already at its
    // end.
    o.ApriOrigine(QStringLiteral("select * from Mittente"));
    QCOMPARE(o.Conteggio(), 0);
    QVERIFY(o.FineRecord());
    // Only the first attempt to move onto or read a row fails, with NessunRecordCorrente and its
    // own message.
    const RecordErrore e = erroreDi([&] { o.MuoviPrimo(); });
    QCOMPARE(e.numero, CodiceErrore::NessunRecordCorrente);
    QCOMPARE(e.descrizione, QStringLiteral("Nessun record corrente."));
    QCOMPARE(erroreDi([&] { o.Campo(0); }).numero, CodiceErrore::NessunRecordCorrente);
    QCOMPARE(erroreDi([&] { o.Modifica(); }).numero, CodiceErrore::NessunRecordCorrente);
}

void TestStore::rieseguiScriveGliEditori() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "Fabbro", "111", "", "", "", "", "vecchia"},
                      {"Bianchi", "Oste", "222"},
                      {"Verdi", "Medico", "333"}});
    QWidget finestra;
    auto* cognome = new CampoLegato(0, 32, &finestra);
    auto* telefono = new CampoLegato(2, 33, &finestra);
    auto* note = new CampoMultirigaLegato(7, 79, &finestra);
    auto* layout = new QVBoxLayout(&finestra);
    layout->addWidget(cognome);
    layout->addWidget(telefono);
    layout->addWidget(note);
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // Binding ties each editor to the column given as the first constructor argument; the test
    // expects later moves to refill it.
    o.LegaEditor(cognome);
    o.LegaEditor(telefono);
    o.LegaEditor(note);
    finestra.show();
    // The window must be active so that the typed keys reach the focused editor.
    QVERIFY(QTest::qWaitForWindowActive(&finestra));

    QVERIFY(o.TrovaPrimo(0, QStringLiteral("rossi")));
    QCOMPARE(note->toPlainText(), QStringLiteral("vecchia"));
    telefono->setFocus();
    telefono->selectAll();
    // selectAll replaces the bound text with the typed one, which marks the editor as modified.
    QTest::keyClicks(telefono, QStringLiteral("06 555"));
    // The note is set by code, not typed; datiModificati shows that this also counts as a change.
    note->setPlainText(QStringLiteral("nuova\nseconda riga"));
    QVERIFY(telefono->DatiModificati());
    QVERIFY(!cognome->DatiModificati());

    // Riesegui writes the held edits into the row that was current, then reruns the query. The
    // first row of the new run, Bianchi, becomes current and fills the editors.
    o.Riesegui();
    // The edits went into the row that was current, and nowhere else.
    const QList<QStringList> righe = db.righeRubrica();
    QCOMPARE(righe[0],
             QStringList({"Rossi", "Fabbro", "06 555", "", "", "", "", "nuova\nseconda riga"}));
    QCOMPARE(righe[1], QStringList({"Bianchi", "Oste", "222", "", "", "", "", ""}));
    QCOMPARE(righe[2], QStringList({"Verdi", "Medico", "333", "", "", "", "", ""}));
    // The first row is current and shows in the editors, unchanged.
    QCOMPARE(o.Campo(0), QStringLiteral("Bianchi"));
    QCOMPARE(cognome->text(), QStringLiteral("Bianchi"));
    QCOMPARE(telefono->text(), QStringLiteral("222"));
    QCOMPARE(note->toPlainText(), QString());
    QVERIFY(!cognome->DatiModificati());
    QVERIFY(!telefono->DatiModificati());
    QVERIFY(!note->DatiModificati());

    // Nothing held: a re-run writes nothing.
    const QByteArray prima = db.byte();
    o.Riesegui();
    QCOMPARE(db.byte(), prima);
}

void TestStore::rieseguiSenzaRigheSvuotaGliEditori() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "111"}, {"Verdi", "", "333"}});
    QWidget finestra;
    auto* cognome = new CampoLegato(0, 32, &finestra);
    auto* telefono = new CampoLegato(2, 33, &finestra);
    OrigineRecord o(db.percorso());
    // The parameter is bound as ROSSI. The equality is matched without regard to case, so the set
    // holds only Rossi's row.
    o.ApriOrigine(QStringLiteral("select * from Rubrica where cognome = ?"), {"ROSSI"});
    o.LegaEditor(cognome);
    o.LegaEditor(telefono);
    // Binding fills the editor at once from the current row, before any move.
    QCOMPARE(telefono->text(), QStringLiteral("111"));
    // The edit makes the row leave the set: after the re-run no row is current.
    cognome->setText(QStringLiteral("Neri"));
    o.Riesegui();
    QCOMPARE(db.righeRubrica()[0].value(0), QStringLiteral("Neri"));
    QCOMPARE(o.Conteggio(), 0);
    QCOMPARE(erroreDi([&] { o.MuoviPrimo(); }).numero, CodiceErrore::NessunRecordCorrente);
    QCOMPARE(cognome->text(), QString());
    QCOMPARE(telefono->text(), QString());
    // Emptied by the source, not by the user: a further re-run writes nothing.
    const QByteArray prima = db.byte();
    o.Riesegui();
    QCOMPARE(db.byte(), prima);
}

void TestStore::ripristinaCampi() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "111", "", "", "", "", "nota"}});
    QWidget finestra;
    auto* telefono = new CampoLegato(2, 33, &finestra);
    auto* note = new CampoMultirigaLegato(7, 79, &finestra);
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    o.LegaEditor(telefono);
    o.LegaEditor(note);
    telefono->setText(QStringLiteral("999"));
    note->setPlainText(QStringLiteral("altra"));
    const QByteArray prima = db.byte();
    // Each editor gets the current row's value back and its modified flag is cleared, without
    // touching the file.
    o.RipristinaCampi();
    QCOMPARE(telefono->text(), QStringLiteral("111"));
    QCOMPARE(note->toPlainText(), QStringLiteral("nota"));
    QVERIFY(!telefono->DatiModificati());
    QVERIFY(!note->DatiModificati());
    // Nothing is marked modified any more, so the run writes nothing.
    o.Riesegui();
    QCOMPARE(db.byte(), prima);
}

void TestStore::ordineSenzaMaiuscole() {
    DatabaseProva db;
    db.aggiungiRighe(
        {{"rossi"}, {"Zeta"}, {"àrco"}, {"Bianchi"}, {"ROSSI"}, {"ÀRCO"}, {"Rossi"}, {"bianchi"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    const QStringList ordine = cognomi(o);
    QCOMPARE(ordine.size(), 8);
    for (qsizetype i = 1; i < ordine.size(); ++i) {
        // Each neighbouring pair must be non-decreasing under the case-blind comparison; a failure
        // prints the whole order.
        QVERIFY2(ConfrontaSenzaMaiuscole(ordine[i - 1], ordine[i]) <= 0,
                 qPrintable(ordine.join(QLatin1Char(','))));
    }
    // Texts that differ only in letter case sit next to each other.
    QCOMPARE(qAbs(ordine.indexOf("àrco") - ordine.indexOf("ÀRCO")), 1);
    QCOMPARE(qAbs(ordine.indexOf("Bianchi") - ordine.indexOf("bianchi")), 1);
    // The lowest index among the three case variants of rossi starts a run of three. All three
    // must match rossi in any case, which shows they sit together.
    const qsizetype primoRossi =
        std::min({ordine.indexOf("rossi"), ordine.indexOf("ROSSI"), ordine.indexOf("Rossi")});
    QCOMPARE(ordine.mid(primoRossi, 3).filter("rossi", Qt::CaseInsensitive).size(), 3);
    QCOMPARE(ordine.indexOf("Bianchi") < ordine.indexOf("Zeta"), true);
    QCOMPARE(ordine.indexOf("rossi") < ordine.indexOf("Zeta"), true);
}

void TestStore::ordineItaliano_data() {
    QTest::addColumn<QStringList>("righe");
    // Texts in order; those that differ only in letter case in one group, in either order.
    QTest::addColumn<QList<QStringList>>("gruppi");

    QTest::newRow("accentate con la loro lettera")
        << QStringList{"ZETA", "ÈRRE", "ERRE", "ARCO", "Àrco", "BIANCHI"}
        << QList<QStringList>{{"ARCO"}, {"Àrco"}, {"BIANCHI"}, {"ERRE"}, {"ÈRRE"}, {"ZETA"}};
    QTest::newRow("l'accento conta dopo le lettere")
        << QStringList{"CANTUCCI", "CANTÙ", "CANTU", "cantù"}
        << QList<QStringList>{{"CANTU"}, {"CANTÙ", "cantù"}, {"CANTUCCI"}};
    QTest::newRow("maiuscole e minuscole accanto")
        << QStringList{"rossi", "Verdi", "ROSSI", "niccolò", "NICCOLÒ", "Niccolo", "Rossi"}
        << QList<QStringList>{
               {"Niccolo"}, {"niccolò", "NICCOLÒ"}, {"rossi", "ROSSI", "Rossi"}, {"Verdi"}};
    QTest::newRow("spazi e segni prima delle lettere")
        << QStringList{"DE LUCA", "DAMIANI", "D`AMICO", "DELL`ORTO", "DEL MONTE"}
        << QList<QStringList>{{"D`AMICO"}, {"DAMIANI"}, {"DE LUCA"}, {"DEL MONTE"}, {"DELL`ORTO"}};
}

void TestStore::ordineItaliano() {
    QFETCH(QStringList, righe);
    QFETCH(QList<QStringList>, gruppi);
    DatabaseProva db;
    QList<QStringList> daAggiungere;
    for (const QString& r : righe) {
        daAggiungere << QStringList{r};
    }
    db.aggiungiRighe(daAggiungere);
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    const QStringList ordine = cognomi(o);
    qsizetype i = 0;
    for (const QStringList& gruppo : gruppi) {
        QStringList trovati = ordine.mid(i, gruppo.size());
        QStringList attesi = gruppo;
        // Both lists are sorted before comparing, because the order inside a group of case
        // variants is not fixed.
        trovati.sort();
        attesi.sort();
        QCOMPARE(trovati, attesi);
        i += gruppo.size();
    }
    // The groups must cover the whole set, so no row is missing or extra.
    QCOMPARE(i, ordine.size());
    for (qsizetype k = 1; k < ordine.size(); ++k) {
        QVERIFY(ConfrontaSenzaMaiuscole(ordine[k - 1], ordine[k]) <= 0);
    }
}

// The table of ASCII weights gives the collator's own answer, for texts with and without
// accents, marks, blanks, signs and control characters.
void TestStore::confrontoRapidoComeIcu() {
    const CollatoreItaliano c;
    // The pieces include multi-letter sequences, a combining accent, control characters and
    // look-alike letters, mixed in random texts.
    const QStringList pezzi{"a",      "A",  "b", "Z",      "z",  "0",    "9",  " ", "`",
                            "'",      "-",  ".", "~",      "_",  "à",    "À",  "è", "É",
                            "ò",      "ù",  "ß", "\u0301", "\t", "\x01", "K",  "k", "ſ",
                            "\u212A", "ae", "æ", "ij",     "ch", "ll",   "l·l"};
    // The fixed seed makes the 20,000 pairs the same on every run, so a failure can be reproduced.
    std::mt19937 g(14);
    auto testo = [&] {
        QString t;
        // Each text is zero to six pieces long, so empty texts are among those compared.
        const int n = std::uniform_int_distribution<int>(0, 6)(g);
        for (int i = 0; i < n; ++i) {
            t += pezzi[std::uniform_int_distribution<qsizetype>(0, pezzi.size() - 1)(g)];
        }
        return t.toStdString();
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = testo();
        std::string b = testo();
        // One pair in three gets a leading part of a put in front of b, so that long common
        // beginnings are compared too.
        if (i % 3 == 0) {
            b = a.substr(0, std::min(a.size(), b.size())) + b;
        }
        const int rapido = c.confronta(a, b);
        const int icu = c.confrontaIcu(a, b);
        // Only the sign of each result must agree; the magnitudes may differ.
        QVERIFY2((rapido > 0) == (icu > 0) && (rapido < 0) == (icu < 0),
                 qPrintable(QStringLiteral("[%1] [%2]: %3 invece di %4")
                                .arg(QString::fromStdString(a), QString::fromStdString(b))
                                .arg(rapido)
                                .arg(icu)));
    }
}

void TestStore::confrontiNellaQuery_data() {
    QTest::addColumn<QString>("resto");
    QTest::addColumn<QString>("atteso");

    QTest::newRow("ordine") << " order by cognome"
                            << " order by cognome COLLATE ITALIANO";
    QTest::newRow("ordine discendente") << " ORDER BY Cognome DESC"
                                        << " ORDER BY Cognome COLLATE ITALIANO DESC";
    // An ORDER BY term that already names a collation is left as written.
    QTest::newRow("ordine con collazione data") << " order by cognome collate binary"
                                                << " order by cognome collate binary";
    QTest::newRow("uguale a un testo") << " where cognome = 'ROSSI'"
                                       << " where cognome = 'ROSSI' COLLATE SENZA_MAIUSCOLE";
    QTest::newRow("uguale a un parametro, diverso, ordine")
        << " where citta = ? or note <> ? order by cognome"
        << " where citta = ? COLLATE SENZA_MAIUSCOLE or note <> ? COLLATE SENZA_MAIUSCOLE "
           "order by cognome COLLATE ITALIANO";
    // The = and the words order by inside a quoted text, with its doubled quote, are not
    // rewritten; only the comparison outside the quotes is.
    QTest::newRow("segni dentro il testo") << " where note = 'a = ''b'' order by x'"
                                           << " where note = 'a = ''b'' order by x' COLLATE "
                                              "SENZA_MAIUSCOLE";
    // LIKE and its ESCAPE clause are left as they are.
    QTest::newRow("LIKE invariato") << " where COGNOME LIKE ? ESCAPE '\\' OR NOTE LIKE ?"
                                    << " where COGNOME LIKE ? ESCAPE '\\' OR NOTE LIKE ?";
    QTest::newRow("niente") << ""
                            << "";
}

void TestStore::confrontiNellaQuery() {
    QFETCH(QString, resto);
    QFETCH(QString, atteso);
    QCOMPARE(ConConfrontiDelProgramma(resto), atteso);
}

// An index that another tool built on a column with SQLite's own NOCASE stays sound after the
// program saves, changes and deletes rows whose surnames differ only in accented letters' case.
void TestStore::indiceNocaseRestaIntegro() {
    DatabaseProva db;
    db.esegui(QStringLiteral("CREATE INDEX ix ON Rubrica(COGNOME)"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    for (const char* cognome : {"àBC", "ÀBC", "ÈVB", "èvb", "ZETA", "Ève", "Òscar"}) {
        o.AggiungiNuovo();
        o.ImpostaCampo(0, cognome);
        o.ScriviCampi();
    }
    o.ApriOrigine(QueryElenco);
    // The accents make these surnames differ only in the case of accented letters, which is where
    // the program's case-blind rules and the index's comparison can disagree.
    QVERIFY(o.TrovaPrimo(0, QStringLiteral("ève")));
    o.Modifica();
    o.ImpostaCampo(0, QStringLiteral("àbc"));
    o.ScriviCampi();
    QVERIFY(o.TrovaPrimo(0, QStringLiteral("òSCAR")));
    o.Elimina();
    QCOMPARE(db.leggi(QStringLiteral("PRAGMA integrity_check")),
             QList<QStringList>{{QStringLiteral("ok")}});
    // The index finds each row by its text as SQLite's NOCASE compares it (A to Z folded).
    const QList<std::pair<QString, QString>> conteggi{{"àBC", "2"}, {"ÀBC", "1"},  {"ÈVB", "1"},
                                                      {"èVB", "1"}, {"zeta", "1"}, {"Òscar", "0"}};
    for (const auto& [cognome, numero] : conteggi) {
        // INDEXED BY makes SQLite answer through ix, so an index left in the wrong order would
        // give wrong counts here.
        QCOMPARE(db.leggi(QStringLiteral("SELECT count(*) FROM Rubrica INDEXED BY ix "
                                         "WHERE COGNOME = '%1'")
                              .arg(cognome)),
                 QList<QStringList>{{numero}});
    }
}

// Another copy of the program changes a row after the run: its line shows the new text, and a
// write started before that change is refused.
void TestStore::rigaCambiataDopoLaLettura() {
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi", "", "111"}, {"Rossi", "", "222"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // CampoIn reads a field at a position in the set, here position 1 (Rossi) column 2, without
    // moving the cursor.
    QCOMPARE(o.CampoIn(1, 2), QStringLiteral("222"));
    o.MuoviUltimo();
    o.Modifica();
    o.ImpostaCampo(2, QStringLiteral("999"));
    // The outside change comes after Modifica and ImpostaCampo but before ScriviCampi.
    db.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '333' WHERE COGNOME = 'Rossi'"));
    // CampoIn already shows the outside value, while the held edit still stands against the old
    // one.
    QCOMPARE(o.CampoIn(1, 2), QStringLiteral("333"));
    QCOMPARE(erroreDi([&] { o.ScriviCampi(); }).numero, CodiceErrore::RecordCambiato);
    QCOMPARE(db.leggi(QStringLiteral("SELECT TELEFONO FROM Rubrica WHERE COGNOME = 'Rossi'")),
             QList<QStringList>{{"333"}});
    // Made current again, it is read afresh and can be written.
    o.MuoviUltimo();
    QCOMPARE(o.Campo(2), QStringLiteral("333"));
    o.Modifica();
    o.ImpostaCampo(2, QStringLiteral("999"));
    o.ScriviCampi();
    QCOMPARE(o.CampoIn(1, 2), QStringLiteral("999"));
}

// Another copy deletes a row after the run: it stays in the set until the next run, reads as
// empty texts and as gone, and refuses writes.
void TestStore::rigaEliminataDopoLaLettura() {
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi", "", "111"}, {"Rossi", "", "222"}, {"Verdi", "", "333"}});
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    QCOMPARE(o.CampoIn(1, 0), QStringLiteral("Rossi"));
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'Rossi'"));
    // The deleted row still counts and keeps its place until the next run.
    QCOMPARE(o.Conteggio(), 3);
    QVERIFY(o.PresenteIn(0));
    QVERIFY(!o.PresenteIn(1));
    QCOMPARE(o.CampoIn(1, 0), QString());
    // VaiA makes position 1 current directly. RileggiCorrente returns false because the row no
    // longer exists.
    o.VaiA(1);
    QVERIFY(!o.RileggiCorrente());
    QCOMPARE(erroreDi([&] { o.Campo(0); }).numero, CodiceErrore::RecordEliminato);
    QCOMPARE(erroreDi([&] { o.Modifica(); }).numero, CodiceErrore::RecordEliminato);
    QCOMPARE(erroreDi([&] { o.Elimina(); }).numero, CodiceErrore::RecordEliminato);
    // The step forward leaves the gone row for Verdi, which reads normally.
    o.MuoviSuccessivo();
    QCOMPARE(o.Campo(0), QStringLiteral("Verdi"));
    // The re-run drops the deleted row, leaving two.
    o.Riesegui();
    QCOMPARE(o.Conteggio(), 2);
    QCOMPARE(cognomi(o), QStringList({"Bianchi", "Verdi"}));
}

// A set with no condition and no order: the table in rowid order, its last row found without
// walking to it, and its place known when a step needs it, even once it is deleted elsewhere.
void TestStore::insiemeInOrdineDiRowid() {
    DatabaseProva db;
    db.aggiungiRighe({{"Verdi"}, {"Bianchi"}, {"Rossi"}});
    OrigineRecord o(db.percorso());
    // A bare table name gives rowid order, Verdi, Bianchi, Rossi, with Verdi current at once.
    o.ApriOrigine(QStringLiteral("Rubrica"));
    QCOMPARE(o.Campo(0), QStringLiteral("Verdi"));
    o.MuoviUltimo();
    QCOMPARE(o.Campo(0), QStringLiteral("Rossi"));
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'Rossi'"));
    // The deleted last row keeps position 2 and the set still counts 3.
    QCOMPARE(o.Posizione(), 2);
    QCOMPARE(o.Conteggio(), 3);
    // The step back from the deleted row lands on Bianchi at position 1.
    o.MuoviPrecedente();
    QCOMPARE(o.Campo(0), QStringLiteral("Bianchi"));
    QCOMPARE(o.Posizione(), 1);
    o.AggiungiNuovo();
    o.ImpostaCampo(0, QStringLiteral("Neri"));
    o.ScriviCampi();
    // The added row goes at the end of the set, after the deleted one that is still counted, so
    // the count is 4.
    QCOMPARE(o.Conteggio(), 4);
    o.MuoviUltimo();
    QCOMPARE(o.Campo(0), QStringLiteral("Neri"));
    o.Riesegui();
    // After the run, the deleted Rossi is gone and Neri follows in rowid order.
    QCOMPARE(cognomi(o), QStringList({"Verdi", "Bianchi", "Neri"}));
}

// Texts made from a row's number: letters, accents, blanks and signs, with many surnames
// alike; `altro` replaces every n-th.
QString cognomeDiProva(const QString& altro = QStringLiteral("'Rossi'")) {
    // The SQL modulo is written %% and turned into % by ordineDiUnLibroGrande before use. Every
    // ninth row takes altro. For i = 1 the three substr picks give B, ù and CL and i mod 4 gives
    // i, so the surname is BùCLi.
    return QStringLiteral(
               "CASE WHEN i %% 9 = 0 THEN %1 ELSE "
               "substr('ABCDEÈÉFGHIÌLMNOÒPQRSTUÙVZabcèòàù `''-', 1 + (i * 7919) %% 37, 1) || "
               "substr('aeiouàèìòù', 1 + (i * 104729) %% 10, 1) || "
               "substr('RSSNCCLLTTnn ', 1 + (i * 31) %% 13, 2) || "
               "CASE WHEN i %% 4 = 0 THEN 'I' ELSE 'i' END END")
        .arg(altro);
}

void TestStore::ordineDiUnLibroGrande_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<bool>("indice");

    QTest::newRow("testi, accenti e omonimi") << 5000 << cognomeDiProva() << false;
    // An index another program made: SQLite could read the surnames from it, in its order.
    QTest::newRow("con l'indice di un altro programma") << 5000 << cognomeDiProva() << true;
    QTest::newRow("senza valore e vuoti")
        << 3000 << cognomeDiProva(QStringLiteral("CASE WHEN i % 2 = 0 THEN NULL ELSE '' END"))
        << false;
    // Twelve rows, fewer than fit on one screen of the list.
    QTest::newRow("meno righe di una schermata") << 12 << cognomeDiProva() << false;
    QTest::newRow("tutti uguali ma gli ultimi")
        << 900 << QStringLiteral("CASE WHEN i > 880 THEN 'Abate' ELSE 'ROSSI' END") << false;
    QTest::newRow("più righe senza valore di una schermata")
        << 1000 << QStringLiteral("CASE WHEN i < 700 THEN NULL ELSE 'Rossi' || i END") << false;
    // Another program's book: a value that is no text sorts as SQLite sorts the types.
    QTest::newRow("un valore non di testo")
        << 2000 << cognomeDiProva(QStringLiteral("CASE WHEN i = 900 THEN x'41' ELSE 'R' END"))
        << false;
}

// A book of many rows lists in the order SQLite gives with the program's collation, ties in
// rowid order, whether a row is among the first ones or past them.
void TestStore::ordineDiUnLibroGrande() {
    QFETCH(int, righe);
    QFETCH(QString, cognome);
    QFETCH(bool, indice);
    DatabaseProva db;
    if (indice) {
        db.esegui(QStringLiteral("CREATE INDEX PerCognome ON Rubrica (COGNOME)"));
    }
    // A recursive CTE inserts rows 1 to righe, with NOTE set to the row's number.
    db.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO Rubrica (COGNOME, NOTE) SELECT %2, i "
                             "FROM n")
                  .arg(righe)
                  .arg(cognome.replace(QStringLiteral("%%"), QStringLiteral("%"))));

    // The expected order comes from a separate read-only connection, sorting by cognome COLLATE
    // ITALIANO with ties broken by rowid.
    sqlite3* plain = nullptr;
    QCOMPARE(
        sqlite3_open_v2(db.percorso().toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    // The prepare below names ITALIANO, so the test relies on this call registering that collation
    // on the connection.
    InstallaConfrontoSenzaMaiuscole(plain);
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(plain,
                                "SELECT rowid FROM Rubrica ORDER BY cognome COLLATE ITALIANO, "
                                "rowid",
                                -1, &st, nullptr),
             SQLITE_OK);
    QList<qint64> attesi;
    while (sqlite3_step(st) == SQLITE_ROW) {
        attesi << sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(plain);
    QCOMPARE(attesi.size(), righe);

    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    QCOMPARE(o.Conteggio(), righe);
    // Right after the open, the current row is the first one in the expected order.
    QCOMPARE(o.RowidCorrente(), attesi.front());
    QList<qint64> trovati;
    // RowidIn reads the rowid at each position without moving, so every position is checked,
    // including those beyond the first screen.
    for (int p = 0; p < o.Conteggio(); ++p) {
        trovati << o.RowidIn(p);
    }
    QCOMPARE(trovati, attesi);
    // The last row is found, and a walk ends there.
    o.MuoviUltimo();
    QCOMPARE(o.RowidCorrente(), attesi.back());
    o.MuoviSuccessivo();
    QVERIFY(o.FineRecord());
}

// A set left while its order is still being made: closed, or run again with other rows.
void TestStore::insiemeLasciatoMentreSiOrdina() {
    DatabaseProva db;
    // The factor 7919 shares no divisor with 200,000, so i * 7919 mod 200,000 takes every value
    // from 0 to 199,999 exactly once. The row with i = 200,000 gets R000000.
    db.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 200000) INSERT INTO Rubrica (COGNOME) SELECT "
                             "printf('R%06d', (i * 7919) % 200000) FROM n"));
    // Each pass opens a 200,000-row set, reads its first row and destroys the source at once,
    // while the order may still be in the making.
    for (int volta = 0; volta < 3; ++volta) {
        OrigineRecord o(db.percorso());
        o.ApriOrigine(QueryElenco);
        QCOMPARE(o.Campo(0), QStringLiteral("R000000"));
    }
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    // Only rowids 1 to 10 stay, whose surnames are 7919 times i. The smallest, for i = 1, is
    // R007919; the largest, for i = 10, is R079190.
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE rowid > 10"));
    o.Riesegui();
    QCOMPARE(o.Conteggio(), 10);
    QCOMPARE(o.Campo(0), QStringLiteral("R007919"));
    o.MuoviUltimo();
    QCOMPARE(o.Campo(0), QStringLiteral("R079190"));
}

void TestStore::ugualeSenzaMaiuscole_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("parametri");
    QTest::addColumn<QStringList>("attesi");

    QTest::newRow("testo nella query") << "select * from Rubrica where cognome = 'ROSSI'"
                                       << QStringList() << QStringList({"Rossi", "rossi"});
    QTest::newRow("parametro") << "select * from Rubrica where COGNOME = ?"
                               << QStringList({"rOsSi"}) << QStringList({"Rossi", "rossi"});
    // CITTÀ matches both città and Città, so Rossi and Àlbani are found.
    QTest::newRow("accentate") << "select * from Rubrica where citta = ?" << QStringList({"CITTÀ"})
                               << QStringList({"Àlbani", "Rossi"});
    QTest::newRow("accentate minuscole") << "select * from Rubrica where cognome = 'àlbani'"
                                         << QStringList() << QStringList({"Àlbani"});
    // Rossi and rossi have NOTE stored as empty text. Àlbani, inserted by SQL, has NULL there,
    // which equals nothing.
    QTest::newRow("nullo mai uguale") << "select * from Rubrica where note = ''" << QStringList()
                                      << QStringList({"Rossi", "rossi"});
    // Each side of OR is rewritten on its own: ÀLBANI finds Àlbani and ROMA finds rossi.
    QTest::newRow("OR") << "select * from Rubrica where cognome = 'ÀLBANI' or citta = 'ROMA'"
                        << QStringList() << QStringList({"Àlbani", "rossi"});
}

void TestStore::ugualeSenzaMaiuscole() {
    QFETCH(QString, query);
    QFETCH(QStringList, parametri);
    QFETCH(QStringList, attesi);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "", "", "", "", "città"}, {"rossi", "", "", "", "", "Roma"}});
    db.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME, CITTA) VALUES ('Àlbani', 'Città')"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(query + QStringLiteral(" order by cognome"), parametri);
    QStringList trovati;
    for (o.MuoviPrimo(); !o.FineRecord(); o.MuoviSuccessivo()) {
        trovati << o.Campo(0);
    }
    // Both lists are sorted, because the rows that tie under the order may come in either order.
    trovati.sort();
    attesi.sort();
    QCOMPARE(trovati, attesi);
}

void TestStore::corrispondeLike_data() {
    QTest::addColumn<QString>("modello");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<bool>("atteso");

    QTest::newRow("contiene, maiuscole") << "%ROSS%"
                                         << "De Rossi"
                                         << "" << true;
    QTest::newRow("contiene, accentate") << "%città%"
                                         << "CITTÀ DI CASTELLO"
                                         << "" << true;
    // Without wildcards the pattern must match the whole text, ignoring case.
    QTest::newRow("uguale senza jolly") << "rossi"
                                        << "ROSSI"
                                        << "" << true;
    QTest::newRow("uguale non contiene") << "ross"
                                         << "Rossi"
                                         << "" << false;
    QTest::newRow("inizia") << "ro%"
                            << "Roma"
                            << "" << true;
    QTest::newRow("inizia, no") << "ro%"
                                << "Frosinone"
                                << "" << false;
    QTest::newRow("un carattere") << "r_ssi"
                                  << "Rossi"
                                  << "" << true;
    QTest::newRow("un carattere accentato") << "_rco"
                                            << "Àrco"
                                            << "" << true;
    // The underscore needs exactly one character, so it fails on the empty text.
    QTest::newRow("un carattere, non zero") << "_"
                                            << ""
                                            << "" << false;
    QTest::newRow("tutto, anche vuoto") << "%"
                                        << ""
                                        << "" << true;
    QTest::newRow("più pezzi") << "a%b%c"
                               << "AxxByyC"
                               << "" << true;
    QTest::newRow("più pezzi, manca la fine") << "a%b%c"
                                              << "axxbyy"
                                              << "" << false;
    // The asterisk is an ordinary character, not a wildcard.
    QTest::newRow("asterisco letterale") << "ros*"
                                         << "Rossi"
                                         << "" << false;
    // With ! as escape, !% is a literal percent sign. The pattern ends with a percent literal
    // followed by a wildcard, so 50 must be followed by a real % to match.
    QTest::newRow("percento letterale") << "%50!%%"
                                        << "Sconto 50%"
                                        << "!" << true;
    QTest::newRow("percento letterale, no") << "%50!%%"
                                            << "Sconto 500"
                                            << "!" << false;
    QTest::newRow("sottolineato letterale") << "a!_b"
                                            << "A_B"
                                            << "!" << true;
    QTest::newRow("sottolineato letterale, no") << "a!_b"
                                                << "axb"
                                                << "!" << false;
    // !! stands for one literal !, which is at the end of si!.
    QTest::newRow("escape letterale") << "%!!%"
                                      << "si!"
                                      << "!" << true;
    QTest::newRow("solo percento, accentate") << "%"
                                              << "ÀÈ"
                                              << "" << true;
    QTest::newRow("due percento") << "%%"
                                  << "x"
                                  << "" << true;
    QTest::newRow("contiene accentata, minuscola") << "%niccolò mar%"
                                                   << "NICCOLÒ MARIO"
                                                   << "" << true;
    // Accents are not folded away: Ò does not match O.
    QTest::newRow("accentata non in testo ASCII") << "%NICCOLÒ%"
                                                  << "NICCOLO"
                                                  << "" << false;
    // The Kelvin sign is folded to an ASCII letter and matches the k of kappa, ignoring case.
    QTest::newRow("segno Kelvin piegato in ASCII") << "%\u212A%"
                                                   << "kappa"
                                                   << "" << true;
    QTest::newRow("ASCII in testo accentato") << "%mar%"
                                              << "NICCOLÒ MARIO"
                                              << "" << true;
    // The long s in the text is folded so that it matches s.
    QTest::newRow("esse lunga nel testo") << "%s%"
                                          << "ſ"
                                          << "" << true;
    // With no escape character, ! is an ordinary character and _ still matches x.
    QTest::newRow("senza escape il ! conta") << "a!_b"
                                             << "a!xb"
                                             << "" << true;
}

void TestStore::corrispondeLike() {
    QFETCH(QString, modello);
    QFETCH(QString, testo);
    QFETCH(QString, escape);
    QFETCH(bool, atteso);
    // An empty escape column passes a null QChar; otherwise only its first character is used.
    QCOMPARE(CorrispondeLike(modello, testo, escape.isEmpty() ? QChar() : escape.front()), atteso);
}

void TestStore::likeNellaQuery_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("parametri");
    QTest::addColumn<QStringList>("attesi");

    QTest::newRow("parametro con escape") << "select * from Rubrica where note like ? escape '!'"
                                          << QStringList({"%50!%%"}) << QStringList({"Bianchi"});
    QTest::newRow("parametro, maiuscole accentate")
        << "select * from Rubrica where citta like ?" << QStringList({"%CITTÀ%"})
        << QStringList({"Bianchi", "Rossi"});
    QTest::newRow("testo nella query") << "select * from Rubrica where cognome like 'ro%'"
                                       << QStringList() << QStringList({"Rossi"});
    // Verdi's ATTIVITA is NULL, inserted by SQL, so even % does not match it.
    QTest::newRow("il nullo non corrisponde") << "select * from Rubrica where attivita like '%'"
                                              << QStringList() << QStringList({"Bianchi", "Rossi"});
    QTest::newRow("OR su colonne")
        << "select * from Rubrica where attivita like ? or note like ?"
        << QStringList({"%OSTE%", "%oste%"}) << QStringList({"Rossi", "Verdi"});
}

void TestStore::likeNellaQuery() {
    QFETCH(QString, query);
    QFETCH(QStringList, parametri);
    QFETCH(QStringList, attesi);
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi", "Fabbro", "", "", "", "Città di Castello", "", "sconto 50%"},
                      {"Rossi", "Oste", "", "", "", "città", "", "sconto 500"}});
    db.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME, NOTE) VALUES ('Verdi', 'ex oste')"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(query + QStringLiteral(" order by cognome"), parametri);
    QStringList trovati;
    for (o.MuoviPrimo(); !o.FineRecord(); o.MuoviSuccessivo()) {
        trovati << o.Campo(0);
    }
    // The lists are compared unsorted, since the surnames are distinct and the query orders them.
    QCOMPARE(trovati, attesi);
}

void TestStore::multirigaLimite_data() {
    // A multi-line box of 10 characters, typed into or pasted into.
    QTest::addColumn<QString>("iniziale");
    QTest::addColumn<bool>("selezionaTutto");
    QTest::addColumn<bool>("incolla");
    QTest::addColumn<QString>("testo"); // typed ('\n' Enter, '\b' Backspace) or pasted
    QTest::addColumn<QString>("atteso");

    QTest::newRow("digitando, si ferma al limite") << "" << false << false << "abcdefghijklm"
                                                   << "abcdefghij";
    // Enter counts as one character: abcd plus the newline is 5, so only efghi fit before the
    // limit of 10.
    QTest::newRow("digitando, Invio conta") << "abcd" << false << false << "\nefghijk"
                                            << "abcd\nefghi";
    QTest::newRow("digitando, Invio a casella piena") << "abcdefghij" << false << false << "\n"
                                                      << "abcdefghij";
    // Two backspaces leave abcdefgh, xy fill it back to 10, and z is refused.
    QTest::newRow("digitando, cancella e scrive") << "abcdefghij" << false << false << "\b\bxyz"
                                                  << "abcdefghxy";
    QTest::newRow("digitando, sostituisce la selezione") << "abcdefghij" << true << false << "xy"
                                                         << "xy";
    QTest::newRow("digitando, accentate") << "" << false << false << "àèìòùàèìòùà"
                                          << "àèìòùàèìòù";
    QTest::newRow("incollando, vuota") << "" << false << true << "0123456789ABC"
                                       << "0123456789";
    // Of the pasted text, only seven characters fit after abc.
    QTest::newRow("incollando, in coda") << "abc" << false << true << "0123456789"
                                         << "abc0123456";
    QTest::newRow("incollando, piena") << "abcdefghij" << false << true << "x"
                                       << "abcdefghij";
    QTest::newRow("incollando, sopra la selezione") << "abcdefghij" << true << true << "xyz"
                                                    << "xyz";
    // A pasted CR LF pair becomes a single newline.
    QTest::newRow("incollando, a capo di Windows") << "" << false << true << "uno\r\ndue"
                                                   << "uno\ndue";
    QTest::newRow("incollando, caratteri fuori dal piano base")
        << "abcdefg" << false << true << "😀😀😀😀"
        << "abcdefg😀😀😀";
}

void TestStore::multirigaLimite() {
    QFETCH(QString, iniziale);
    QFETCH(bool, selezionaTutto);
    QFETCH(bool, incolla);
    QFETCH(QString, testo);
    QFETCH(QString, atteso);
    // The box has no parent, so it is its own window; the data rows assume a limit of 10.
    CampoMultirigaLegato casella(7, 10);
    casella.setPlainText(iniziale);
    // The cursor is put at the end so that typing and pasting add to the existing text unless all
    // of it is selected.
    casella.moveCursor(QTextCursor::End);
    if (selezionaTutto) {
        casella.selectAll();
    }
    casella.show();
    QVERIFY(QTest::qWaitForWindowActive(&casella));
    if (incolla) {
        QGuiApplication::clipboard()->setText(testo);
        // Ctrl+V pastes the clipboard text into the focused box.
        QTest::keyClick(&casella, Qt::Key_V, Qt::ControlModifier);
    } else {
        Digita(&casella, testo);
    }
    QCOMPARE(casella.toPlainText(), atteso);
    // LunghezzaCaratteri counts characters, not UTF-16 units, which is how the limit is measured.
    QVERIFY(LunghezzaCaratteri(casella.toPlainText()) <= 10);
}

void TestStore::datiModificati_data() {
    QTest::addColumn<bool>("multiriga");
    QTest::addColumn<QString>("azione");
    QTest::addColumn<bool>("atteso");

    for (const bool multiriga : {false, true}) {
        const char* tipo = multiriga ? "multiriga" : "riga";
        // Filling by the binding itself is not a change.
        QTest::addRow("%s, riempito", tipo) << multiriga << "riempito" << false;
        QTest::addRow("%s, digitato", tipo) << multiriga << "digitato" << true;
        // Text set by code counts as a change, just like typing.
        QTest::addRow("%s, dal programma", tipo) << multiriga << "programma" << true;
        // Typing x and deleting it returns the text that was read, yet the editor stays marked:
        // the flag does not compare texts.
        QTest::addRow("%s, riportato al testo letto", tipo) << multiriga << "ridigitato" << true;
        // A move loads the next row and clears the flag.
        QTest::addRow("%s, riga seguente", tipo) << multiriga << "spostato" << false;
        QTest::addRow("%s, ripristinato", tipo) << multiriga << "ripristinato" << false;
    }
}

void TestStore::datiModificati() {
    QFETCH(bool, multiriga);
    QFETCH(QString, azione);
    QFETCH(bool, atteso);
    DatabaseProva db;
    db.aggiungiRighe({{"Bianchi"}, {"Rossi"}});
    QWidget finestra;
    auto* layout = new QVBoxLayout(&finestra);
    // Exactly one of riga and righe is created. editor gives the shared bound-editor calls, and
    // widget is used for focus and key events.
    CampoLegato* riga = nullptr;
    CampoMultirigaLegato* righe = nullptr;
    EditorLegato* editor = nullptr;
    QWidget* widget = nullptr;
    if (multiriga) {
        righe = new CampoMultirigaLegato(0, 32, &finestra);
        editor = righe;
        widget = righe;
    } else {
        riga = new CampoLegato(0, 32, &finestra);
        editor = riga;
        widget = riga;
    }
    layout->addWidget(widget);
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QueryElenco);
    o.LegaEditor(editor);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowActive(&finestra));
    widget->setFocus();
    QCOMPARE(editor->testo(), QStringLiteral("Bianchi"));
    QVERIFY(!editor->DatiModificati());

    auto scrivi = [&](const QString& t) {
        if (riga) {
            riga->setText(t);
        } else {
            righe->setPlainText(t);
        }
    };
    if (azione == QLatin1String("digitato")) {
        QTest::keyClicks(widget, QStringLiteral("x"));
    } else if (azione == QLatin1String("programma")) {
        scrivi(QStringLiteral("Verdi"));
    } else if (azione == QLatin1String("ridigitato")) {
        QTest::keyClicks(widget, QStringLiteral("x"));
        QTest::keyClick(widget, Qt::Key_Backspace);
        // The text equals the one read, and the flag is still checked against the data row's
        // expectation below.
        QCOMPARE(editor->testo(), QStringLiteral("Bianchi"));
    } else if (azione == QLatin1String("spostato")) {
        o.MuoviSuccessivo();
        QCOMPARE(editor->testo(), QStringLiteral("Rossi"));
    } else if (azione == QLatin1String("ripristinato")) {
        QTest::keyClicks(widget, QStringLiteral("x"));
        o.RipristinaCampi();
        QCOMPARE(editor->testo(), QStringLiteral("Bianchi"));
    }
    QCOMPARE(editor->DatiModificati(), atteso);
}

// A row deleted through the record source goes whole into the book's bin, in the same
// transaction; the bin an earlier version kept for the sync alone becomes the book's, its
// entries first.
void TestStore::eliminataNelCestino() {
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi", "Idraulico", "111", "Via Po 3", "10100", "Torino", "TO", "a\nb"},
                      {"Verdi", "", "333"}});
    // A bin table in the older layout is created with one entry, which must be carried into
    // Cestino.
    db.esegui(QStringLiteral(
        "CREATE TABLE SincroniaCestino (numero INTEGER PRIMARY KEY AUTOINCREMENT, quando TEXT, "
        "motivo TEXT, href TEXT, uid TEXT, scheda BLOB, c0 TEXT, c1 TEXT, c2 TEXT, c3 TEXT, c4 "
        "TEXT, c5 TEXT, c6 TEXT, c7 TEXT)"));
    db.esegui(
        QStringLiteral("INSERT INTO SincroniaCestino (quando, motivo, href, c0) VALUES "
                       "('2026-12-01T10:00:00', 'eliminata sul server', '/r/1.vcf', 'Neri')"));
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    o.MuoviPrimo();
    o.Elimina();
    // The old entry keeps number 1 and the deleted Rossi row becomes number 2. It holds all eight
    // fields and the motive from the window; NULL fields compare as empty.
    QCOMPARE(db.leggi(QStringLiteral("SELECT numero, motivo, href, c0, c1, c2, c3, c4, c5, c6, c7 "
                                     "FROM Cestino ORDER BY numero")),
             QList<QStringList>(
                 {{"1", "eliminata sul server", "/r/1.vcf", "Neri", "", "", "", "", "", "", ""},
                  {"2", "eliminata dalla finestra", "", "Rossi", "Idraulico", "111", "Via Po 3",
                   "10100", "Torino", "TO", "a\nb"}}));
    // The old table must be gone once its entries have moved.
    QCOMPARE(db.leggi(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                     "'SincroniaCestino'")),
             QList<QStringList>{{"0"}});
    QCOMPARE(db.righeRubrica().size(), 1);
}

void TestStore::cestinoTenuto_data() {
    QTest::addColumn<int>("vecchie");
    QTest::addColumn<int>("giorni");
    QTest::addColumn<int>("tenute");
    // Older than 30 days: only the last 1,000 entries stay.
    QTest::newRow("1005 di 40 giorni fa") << 1005 << 40 << 1000;
    // Within 30 days, whatever their number.
    QTest::newRow("1200 di 10 giorni fa") << 1200 << 10 << 1201;
    // Five old entries plus the new one make 6, under the 1,000 limit, so their age alone removes
    // nothing.
    QTest::newRow("poche e vecchie") << 5 << 400 << 6;
}

void TestStore::cestinoTenuto() {
    QFETCH(int, vecchie);
    QFETCH(int, giorni);
    QFETCH(int, tenute);
    DatabaseProva db;
    sqlite3* c = nullptr;
    QCOMPARE(sqlite3_open(db.percorso().toUtf8().constData(), &c), SQLITE_OK);
    // CestinoLibro gets its own SQLite connection to the same file, which is closed after the
    // second metti.
    CestinoLibro cestino(c, db.percorso());
    cestino.metti(QStringLiteral("prova"), {QStringLiteral("Prima")});
    // quando is the current time less giorni days, in ISO form, and is given to every generated
    // entry.
    const QString quando = QDateTime::currentDateTime().addDays(-giorni).toString(Qt::ISODate);
    // The first metti's entry is removed, so the count depends only on the generated entries and
    // the next one.
    db.esegui(QStringLiteral("DELETE FROM Cestino"));
    db.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                             "i < %1) INSERT INTO Cestino (quando, motivo, c0) SELECT '%2', "
                             "'prova', 'Vecchia ' || i FROM n")
                  .arg(vecchie)
                  .arg(quando));
    // metti returns the new entry's numero; this addition is where the trimming is expected to
    // happen.
    const qint64 nuova = cestino.metti(QStringLiteral("prova"), {QStringLiteral("Nuova")});
    sqlite3_close(c);
    QCOMPARE(db.leggi(QStringLiteral("SELECT count(*) FROM Cestino")),
             QList<QStringList>{{QString::number(tenute)}});
    // The newest old entry is always kept.
    QCOMPARE(
        db.leggi(QStringLiteral("SELECT max(numero) FROM Cestino WHERE numero < %1").arg(nuova)),
        QList<QStringList>{{QString::number(nuova - 1)}});
}

void TestStore::copieTenute_data() {
    QTest::addColumn<QStringList>("presenti");
    QTest::addColumn<QStringList>("tenute");
    // Monday 14 December 2026, the new copy at 18:00.
    QStringList dieciGiorni;
    // Ten daily copies, each at 09:00 on one of ten consecutive days before the new copy's day.
    for (int g = 4; g <= 13; ++g) {
        dieciGiorni << QStringLiteral("Rubrica-2026-12-%1-090000.mdb").arg(g, 2, 10, QChar(u'0'));
    }
    // The seven most recent days are kept. The three older days fall in the week before, of which
    // only the earliest copy stays, and the new copy is added.
    QTest::newRow("dieci giorni: sette, poi la prima di ogni settimana")
        << dieciGiorni
        << QStringList{"Rubrica-2026-12-04-090000.mdb", "Rubrica-2026-12-07-090000.mdb",
                       "Rubrica-2026-12-08-090000.mdb", "Rubrica-2026-12-09-090000.mdb",
                       "Rubrica-2026-12-10-090000.mdb", "Rubrica-2026-12-11-090000.mdb",
                       "Rubrica-2026-12-12-090000.mdb", "Rubrica-2026-12-13-090000.mdb",
                       "Rubrica-2026-12-14-180000.mdb"};
    QStringList dueMesi;
    for (QDate g(2026, 10, 15); g < QDate(2026, 12, 14); g = g.addDays(1)) {
        dueMesi << QStringLiteral("Rubrica-%1-090000.mdb").arg(g.toString(Qt::ISODate));
    }
    // Beyond the last seven days, one copy per week is kept for four weeks, the first of each
    // week; older weeks are removed.
    QTest::newRow("due mesi: sette giorni e quattro settimane")
        << dueMesi << QStringList{"Rubrica-2026-11-16-090000.mdb", "Rubrica-2026-11-23-090000.mdb",
                                  "Rubrica-2026-11-30-090000.mdb", "Rubrica-2026-12-07-090000.mdb",
                                  "Rubrica-2026-12-08-090000.mdb", "Rubrica-2026-12-09-090000.mdb",
                                  "Rubrica-2026-12-10-090000.mdb", "Rubrica-2026-12-11-090000.mdb",
                                  "Rubrica-2026-12-12-090000.mdb", "Rubrica-2026-12-13-090000.mdb",
                                  "Rubrica-2026-12-14-180000.mdb"};
    // Of several copies on the new copy's day, the first stays and the new one becomes the last;
    // the middle one is removed.
    QTest::newRow("più copie oggi: la prima e l'ultima")
        << QStringList{"Rubrica-2026-12-14-080000.mdb", "Rubrica-2026-12-14-120000.mdb"}
        << QStringList{"Rubrica-2026-12-14-080000.mdb", "Rubrica-2026-12-14-180000.mdb"};
    // Names that do not have exactly the copy pattern are left alone, however old their time stamp
    // looks.
    QTest::newRow("i file dell'utente restano")
        << QStringList{"Rubrica-mia.mdb", "appunti.txt",
                       "Rubrica-prima-del-ripristino-2020-01-01-000000.mdb",
                       "Rubrica-2020-01-01-000000.mdb.txt", "Altro-2020-01-01-000000.mdb"}
        << QStringList{"Altro-2020-01-01-000000.mdb",
                       "Rubrica-2020-01-01-000000.mdb.txt",
                       "Rubrica-2026-12-14-180000.mdb",
                       "Rubrica-mia.mdb",
                       "Rubrica-prima-del-ripristino-2020-01-01-000000.mdb",
                       "appunti.txt"};
}

void TestStore::copieTenute() {
    QFETCH(QStringList, presenti);
    QFETCH(QStringList, tenute);
    DatabaseProva db;
    db.aggiungiRighe({{"Rossi"}});
    CopieAutomatiche copie(db.percorso());
    QVERIFY(QDir().mkpath(copie.cartella()));
    for (const QString& nome : presenti) {
        QFile f(copie.cartella() + u'/' + nome);
        // Opening for writing creates each file empty; only its name matters to the pruning.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // fai makes the copy for the given moment, prunes the folder and returns the new copy's path.
    const QString fatta = copie.fai(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
    QCOMPARE(QDir(copie.cartella()).entryList(QDir::Files, QDir::Name), tenute);
    DatabaseProva copia;
    // A fresh DatabaseProva's file is replaced by the copy, so the copy must be a complete
    // database with the same rows.
    QVERIFY(QFile::remove(copia.percorso()) && QFile::copy(fatta, copia.percorso()));
    QCOMPARE(copia.righeRubrica(), db.righeRubrica());
}

// QTEST_MAIN makes the application object the widget and clipboard tests need, then runs every
// slot of TestStore.
QTEST_MAIN(TestStore)
#include "test_store.moc"
