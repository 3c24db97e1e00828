// SPDX-License-Identifier: GPL-3.0-or-later
// Old books kept in Access files: recognised by their header, read through libmdb, converted at
// start-up into a book of this program with the Access file kept byte for byte.
#include "access/IntestazioneAccess.h"
#include "access/LetturaAccess.h"
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/FileJet4.h"
#include "mdb/FileAccess.h"
#include "shell/ConversioneAvvio.h"
#include "store/OrigineRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The command under test: the one built beside the tests, or the one a run names (a build with
// the sanitizers, say).
QString comandoScambio() {
    const QString scelto = qEnvironmentVariable("TACCUVELO_COMANDO_SCAMBIO");
    return scelto.isEmpty() ? QStringLiteral(COMANDO_SCAMBIO) : scelto;
}

const QStringList ColonneRubrica{"COGNOME", "ATTIVITA", "TELEFONO",  "INDIRIZZO",
                                 "CAP",     "CITTA",    "PROVINCIA", "NOTE"};

QString memoLungo() {
    QString t;
    for (int i = 0; t.size() < 1800; ++i) {
        t += QStringLiteral("riga %1 della nota lunga, con àccenti e l'apostrofo; ").arg(i);
    }
    return t;
}

// An old book as its users have it: accents, apostrophes (the old program's backquotes too), a
// street with a line break, a foreign postcode longer than CAP, a long note, a sender.
QList<TabellaJet4> libroVecchio() {
    return {{QStringLiteral("Rubrica"),
             ColonneRubrica,
             {false, false, false, false, false, false, false, true},
             {{"D`AMICO ANNA", "", "06 1234567", "VIA DELL'ORSO 7\r\nSCALA B", "00186", "ROMA",
               "RM", "cliente dal 2019\r\nchiamare l'ufficio"},
              {"NICCOLÒ ÈVA", "€URO CAMBI", QString(), "HIGH STREET 1", "WA1 1DP", "WARRINGTON",
               "CHESHIRE", memoLungo()}}},
            {QStringLiteral("Mittente"),
             {"Mittente", "Indirizzo", "Cap", "Citta", "Provincia"},
             {},
             {{"Studio Verdi", "via dell`Arco 3", "40100", "Bologna", "BO"}}}};
}

QByteArray impronta(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

void scrivi(const QString& percorso, const QByteArray& dati) {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dati), dati.size());
}

// The rows as the windows read them.
QList<QStringList> leggi(const QString& percorso, const QString& sql, int colonne) {
    OrigineRecord o(percorso);
    o.ApriOrigine(sql);
    QList<QStringList> righe;
    for (int r = 0; r < o.Conteggio(); ++r) {
        QStringList riga;
        for (int c = 0; c < colonne; ++c) {
            riga << o.CampoIn(r, c);
        }
        righe << riga;
    }
    return righe;
}

// What libmdb's own tools read in a file.
QString comando(const QString& programma, const QStringList& argomenti) {
    QProcess p;
    p.start(programma, argomenti);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes stop with "file too large" past `byte` while it lives, as on a disk that fills up.
class LimiteScrittura {
  public:
    explicit LimiteScrittura(rlim_t byte) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mPrima);
        rlimit r = mPrima;
        r.rlim_cur = byte;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~LimiteScrittura() { setrlimit(RLIMIT_FSIZE, &mPrima); }

  private:
    rlimit mPrima{};
};

} // namespace

class TestAccess : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { ImpostazioniLettoreAccess().comando = comandoScambio(); }
    void fileDiProvaLettoDaMdbtools();
    void dateConL_annoIntero();
    void formato_data();
    void formato();
    void conversione_data();
    void conversione();
    void copiaGiaPresente();
    void nienteCambia_data();
    void nienteCambia();
    void libroGrande();
    void fileGuasti_data();
    void fileGuasti();
    void lettoreCheNonRisponde();

  private:
    QTemporaryDir mCartella;
    QString percorso() const { return mCartella.filePath(QStringLiteral("Rubrica.mdb")); }
};

// The fixture is an Access file as libmdb's own tools read it.
void TestAccess::fileDiProvaLettoDaMdbtools() {
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        QSKIP("mdbtools missing");
    }
    const QString file = mCartella.filePath(QStringLiteral("prova.mdb"));
    scrivi(file, FileJet4(libroVecchio()));
    QCOMPARE(comando(QStringLiteral("mdb-ver"), {file}).trimmed(), QStringLiteral("JET4"));
    QCOMPARE(comando(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}),
             QStringLiteral("Rubrica\nMittente\n"));
    QCOMPARE(comando(QStringLiteral("mdb-export"), {file, QStringLiteral("Mittente")}),
             QStringLiteral("Mittente,Indirizzo,Cap,Citta,Provincia\n\"Studio Verdi\",\"via "
                            "dell`Arco 3\",\"40100\",\"Bologna\",\"BO\"\n"));
}

// A date column reads with its four-digit year, where libmdb's own format would print "03/05/19".
void TestAccess::dateConL_annoIntero() {
    const QString file = mCartella.filePath(QStringLiteral("date.mdb"));
    scrivi(file, FileJet4({{QStringLiteral("Clienti"),
                            {"Nome", "Dal"},
                            {},
                            {{"ROSSI", "2019-03-05"}, {"VERDI", "1998-12-31"}, {"NERI", QString()}},
                            {false, true}}}));
    const FileAccess access(file);
    RigheAccess righe(access, QStringLiteral("clienti"));
    QCOMPARE(righe.colonne(), (QStringList{"Nome", "Dal"}));
    QCOMPARE(righe.numeroRighe(), 3);
    QList<QStringList> lette;
    QStringList riga;
    while (righe.prossima(riga)) {
        lette << riga;
    }
    QCOMPARE(lette.size(), 3);
    QCOMPARE(lette[0].value(1), QStringLiteral("2019-03-05 00:00:00"));
    QCOMPARE(lette[1].value(1), QStringLiteral("1998-12-31 00:00:00"));
    QVERIFY(lette[2].value(1).isEmpty());
    // Asked again past the end, where libmdb would start over.
    QVERIFY(!righe.prossima(riga));
    QVERIFY(!righe.prossima(riga));

    // The same, NULL values too, through the reading process the program starts.
    LetturaAccess lettura(file, {QStringLiteral("Clienti")});
    QVERIFY(lettura.prossimaTabella());
    QCOMPARE(lettura.colonne(), righe.colonne());
    QList<QStringList> dalProcesso;
    while (lettura.prossima(riga)) {
        dalProcesso << riga;
    }
    QCOMPARE(dalProcesso, lette);
    QVERIFY(dalProcesso[2].value(1).isNull());
    QVERIFY(!lettura.prossimaTabella());
}

void TestAccess::formato_data() {
    QTest::addColumn<QByteArray>("inizio");
    QTest::addColumn<QString>("formato"); // empty: not Access
    QByteArray jet3(0x80, '\0');
    jet3.replace(4, 15, "Standard Jet DB");
    QByteArray ace = jet3;
    ace.replace(4, 15, "Standard ACE DB");
    ace[0x14] = 0x02;
    QTest::newRow("Jet 3") << jet3 << "Jet 3";
    QTest::newRow("Jet 4") << FileJet4({}) << "Jet 4";
    QTest::newRow("ACE (.accdb)") << ace << "ACE";
    QTest::newRow("SQLite") << QByteArray("SQLite format 3\0", 16).append(100, '\0') << "";
    QTest::newRow("testo") << QByteArray("Standard Jet DB, ma in un file di testo\n") << "";
    QTest::newRow("vuoto") << QByteArray() << "";
}

// The kind is told by the header, whatever the file's name.
void TestAccess::formato() {
    QFETCH(QByteArray, inizio);
    QFETCH(QString, formato);
    const QString file = mCartella.filePath(QStringLiteral("qualunque.dat"));
    scrivi(file, inizio);
    QCOMPARE(FormatoAccess(file).value_or(QString()), formato);
}

// Sì converts: every row whole, the sender, the Access file kept byte for byte beside the new
// book, which the windows then open.
void TestAccess::conversione_data() {
    QTest::addColumn<quint32>("chiavePagine");
    QTest::newRow("in chiaro") << 0u;
    QTest::newRow("pagine cifrate da Access") << 0x1234ABCDu;
}

void TestAccess::conversione() {
    QFETCH(quint32, chiavePagine);
    QFile::remove(percorso());
    QFile::remove(percorso() + QStringLiteral(".access"));
    scrivi(percorso(), FileJet4(libroVecchio(), {QString(), chiavePagine}));
    const QByteArray prima = impronta(percorso());
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::Si);
    QVERIFY(OffriConversioneAccess(percorso()));
    QCOMPARE(dialoghi.boxes.size(), 2);
    QVERIFY(dialoghi.boxes[0].testo.startsWith(
        QStringLiteral("Il file '%1' è una rubrica in formato Access (Jet 4)").arg(percorso())));
    const QString conservato = percorso() + QStringLiteral(".access");
    QCOMPARE(dialoghi.boxes[1].testo,
             QStringLiteral("Conversione completata: 2 righe nella rubrica, e il mittente. Il "
                            "file di Access è conservato come '%1'.")
                 .arg(conservato));
    QCOMPARE(impronta(conservato), prima);
    QVERIFY(!FormatoAccess(percorso()));
    QCOMPARE(leggi(percorso(), QStringLiteral("select * from Rubrica order by cognome"), 8),
             (QList<QStringList>{{"D`AMICO ANNA", "", "06 1234567", "VIA DELL'ORSO 7 SCALA B",
                                  "00186", "ROMA", "RM", "cliente dal 2019\nchiamare l'ufficio"},
                                 {"NICCOLÒ ÈVA", "€URO CAMBI", "", "HIGH STREET 1", "WA1 1DP",
                                  "WARRINGTON", "CHESHIRE", memoLungo()}}));
    QCOMPARE(leggi(percorso(), QStringLiteral("select * from Mittente"), 5),
             (QList<QStringList>{{"Studio Verdi", "via dell`Arco 3", "40100", "Bologna", "BO"}}));
    QVERIFY(!QFile::exists(percorso() + QStringLiteral(".conversione")));
}

// A copy kept by an earlier conversion is never overwritten: the new one takes the next name.
void TestAccess::copiaGiaPresente() {
    QFile::remove(percorso());
    const QString vecchia = percorso() + QStringLiteral(".access");
    QFile::remove(vecchia);
    QFile::remove(percorso() + QStringLiteral(".access-2"));
    scrivi(vecchia, "una copia di prima");
    scrivi(percorso(), FileJet4(libroVecchio()));
    const QByteArray prima = impronta(percorso());
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::Si);
    QVERIFY(OffriConversioneAccess(percorso()));
    QCOMPARE(impronta(percorso() + QStringLiteral(".access-2")), prima);
    QCOMPARE(impronta(vecchia),
             QCryptographicHash::hash("una copia di prima", QCryptographicHash::Sha256));
}

// A book of `n` rows, one after the other.
QList<TabellaJet4> libroDiRighe(int n) {
    QList<TabellaJet4> tabelle = libroVecchio();
    tabelle[0].righe.clear();
    for (int i = 0; i < n; ++i) {
        tabelle[0].righe << QStringList{QStringLiteral("ROSSI %1").arg(i, 5, 10, QChar(u'0')),
                                        "IDRAULICO",
                                        "06 555",
                                        "VIA ROMA 1",
                                        "00100",
                                        "ROMA",
                                        "RM",
                                        i % 7 ? QString() : memoLungo()};
    }
    return tabelle;
}

enum Caso { RispostaNo, SenzaRubrica, Tagliato, DiscoPieno, ConPassword, AceCifrato };

// The file as Access 2007 and later leave it when a password is set: ACE, pages encrypted.
QByteArray aceCifrato(QByteArray dati) {
    char* p = dati.data();
    Rc4(ChiaveIntestazione, p + InizioMascherato, 128);
    std::memcpy(p + 4, "Standard ACE DB", 15);
    p[0x14] = 0x03;
    qToLittleEndian<quint32>(0x5A5A1234, p + 0x3E);
    Rc4(ChiaveIntestazione, p + InizioMascherato, 128);
    return dati;
}

void TestAccess::nienteCambia_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QStringList>("titoli");
    QTest::addColumn<QString>("errore"); // a part of the error box's text
    const QStringList domandaErrore{"Taccuvelo", "Errore"};
    QTest::newRow("risposta No") << int(RispostaNo) << QStringList{"Taccuvelo"} << "";
    QTest::newRow("senza tabella Rubrica")
        << int(SenzaRubrica) << domandaErrore
        << "non ha la tabella Rubrica: contiene le tabelle Clienti, Mittente. Non è stato "
           "convertito.";
    QTest::newRow("file tagliato")
        << int(Tagliato) << domandaErrore << "Impossibile leggere il database di Access";
    QTest::newRow("disco pieno a metà")
        << int(DiscoPieno) << domandaErrore
        << "Rubrica.mdb.conversione': il disco è pieno o non accetta scritture. Il database di "
           "Access non è stato modificato.";
    QTest::newRow("protetto da password")
        << int(ConPassword) << domandaErrore
        << "è protetto da una password. Aprirlo con Access, togliere la password";
    QTest::newRow("accdb cifrato")
        << int(AceCifrato) << domandaErrore
        << "è cifrato con una password, e questo programma non sa leggerlo.";
}

// No, a file without the table, one cut short, a disk filling up halfway: the Access file stays
// as it was, nothing is left beside it.
void TestAccess::nienteCambia() {
    QFETCH(int, caso);
    QFETCH(QStringList, titoli);
    QFETCH(QString, errore);
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    QList<TabellaJet4> tabelle = libroVecchio();
    if (caso == SenzaRubrica) {
        tabelle[0].nome = QStringLiteral("Clienti");
    }
    if (caso == DiscoPieno) {
        tabelle[0].righe += libroDiRighe(400)[0].righe;
    }
    QByteArray dati = FileJet4(tabelle, {caso == ConPassword ? QStringLiteral("Segreta€") : ""});
    if (caso == Tagliato) {
        dati.truncate(3000);
    }
    if (caso == AceCifrato) {
        dati = aceCifrato(dati);
    }
    scrivi(file, dati);
    const QByteArray prima = impronta(file);
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(caso == RispostaNo ? Risposta::No : Risposta::Si);
    bool convertito = false;
    {
        // The new book's schema fits in 20 KB, its 400 rows do not.
        std::optional<LimiteScrittura> limite;
        if (caso == DiscoPieno) {
            limite.emplace(20000);
        }
        convertito = OffriConversioneAccess(file);
    }
    QVERIFY(!convertito);
    QCOMPARE(dialoghi.titoli(), titoli);
    if (!errore.isEmpty()) {
        QVERIFY2(dialoghi.boxes.last().testo.contains(errore),
                 qPrintable(dialoghi.boxes.last().testo));
    }
    QCOMPARE(impronta(file), prima);
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), QStringList{"Rubrica.mdb"});
}

// A large book is a sound Access file: libmdb's own tools and the conversion read every row.
void TestAccess::libroGrande() {
    if (qEnvironmentVariableIsSet("TACCUVELO_COMANDO_SCAMBIO")) {
        QSKIP("a sanitizers' build reads 20,000 rows in minutes; the damaged files cover it");
    }
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    scrivi(file, FileJet4(libroDiRighe(20000)));
    if (!QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        QCOMPARE(comando(QStringLiteral("mdb-export"), {file, QStringLiteral("Rubrica")})
                     .count(QStringLiteral("\"IDRAULICO\"")),
                 20000);
    }
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::Si);
    QVERIFY(OffriConversioneAccess(file));
    QVERIFY2(dialoghi.boxes.last().testo.startsWith(QStringLiteral(
                 "Conversione completata: 20000 righe nella rubrica, e il mittente.")),
             qPrintable(dialoghi.boxes.last().testo));
    const QList<QStringList> righe =
        leggi(file, QStringLiteral("select * from Rubrica order by cognome"), 8);
    QCOMPARE(righe.size(), 20000);
    QCOMPARE(righe.last().value(0), QStringLiteral("ROSSI 19999"));
    QCOMPARE(righe[7].value(7), memoLungo());
}

enum Guasto {
    PaginaAzzerata,
    PaginaDiNoteAzzerata,
    TagliatoAMetaPagina,
    TagliatoTraLePagine,
    MappaOltreLaFine,
    MappaSuPaginaCheNonCe
};

// A sound book of 2,000 rows (59 pages: the database, the usage maps, the catalog, Rubrica's
// definition on page 4, its rows from page 5), damaged.
QByteArray guastato(Guasto guasto) {
    constexpr int Pagina = 4096;
    QByteArray dati = FileJet4(libroDiRighe(2000));
    switch (guasto) {
    case PaginaAzzerata:
    case PaginaDiNoteAzzerata: {
        // The first page of Rubrica's rows, or of long notes, after the first few.
        const quint32 diChi = guasto == PaginaAzzerata ? 4 : 0x4C41564C; // "LVAL"
        int p = 10;
        while (dati[p * Pagina] != 0x01 ||
               qFromLittleEndian<quint32>(dati.constData() + p * Pagina + 4) != diChi) {
            ++p;
        }
        dati.replace(p * Pagina, Pagina, QByteArray(Pagina, '\0'));
        break;
    }
    case TagliatoAMetaPagina:
        dati.truncate(100000);
        break;
    case TagliatoTraLePagine:
        dati.truncate(40 * Pagina);
        break;
    case MappaOltreLaFine:
        // The table's usage map named as row 127 of a page that has 6: libmdb crashes on it.
        dati[4 * Pagina + 55] = 0x7F;
        break;
    case MappaSuPaginaCheNonCe:
        dati[4 * Pagina + 57] = 0x40;
        break;
    }
    return dati;
}

void TestAccess::fileGuasti_data() {
    QTest::addColumn<int>("guasto");
    QTest::newRow("pagina di righe azzerata") << int(PaginaAzzerata);
    QTest::newRow("pagina di note lunghe azzerata") << int(PaginaDiNoteAzzerata);
    QTest::newRow("file tagliato a metà pagina") << int(TagliatoAMetaPagina);
    QTest::newRow("file tagliato tra due pagine") << int(TagliatoTraLePagine);
    QTest::newRow("mappa delle pagine oltre la fine") << int(MappaOltreLaFine);
    QTest::newRow("mappa delle pagine su una pagina che non c'è") << int(MappaSuPaginaCheNonCe);
}

// A damaged or crafted Access file is refused whole, by the command and at start-up, in
// Italian: the book and the Access file as they were, nothing half-made beside them, the
// program still running.
void TestAccess::fileGuasti() {
    QFETCH(int, guasto);
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    scrivi(file, guastato(Guasto(guasto)));
    const QByteArray prima = impronta(file);
    const QString danneggiato =
        QStringLiteral("Impossibile leggere il database di Access '%1': il file è danneggiato o "
                       "incompleto. Aprirlo con Access, ripararlo (Compatta e ripristina "
                       "database) e riprovare.")
            .arg(file);

    DatabaseProva db;
    const QByteArray libro = db.byte();
    QProcess importa;
    importa.start(comandoScambio(),
                  {QStringLiteral("importa"), file, QStringLiteral("--archivio"), db.percorso()});
    QVERIFY(importa.waitForFinished(60000));
    QCOMPARE(importa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(importa.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(importa.readAllStandardError()),
             QStringLiteral("taccuvelo-scambio: %1\n").arg(danneggiato));
    QCOMPARE(importa.readAllStandardOutput(), QByteArray());
    QCOMPARE(db.byte(), libro);

    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::Si);
    QVERIFY(!OffriConversioneAccess(file));
    QCOMPARE(dialoghi.titoli(), (QStringList{"Taccuvelo", "Errore"}));
    QVERIFY2(dialoghi.boxes.last().testo.contains(danneggiato),
             qPrintable(dialoghi.boxes.last().testo));
    QCOMPARE(impronta(file), prima);
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), QStringList{"Rubrica.mdb"});
}

// A reader that hangs is stopped and the file refused, as a damaged one.
void TestAccess::lettoreCheNonRisponde() {
    QTemporaryDir cartella;
    const QString lettore = cartella.filePath(QStringLiteral("lettore"));
    scrivi(lettore, "#!/bin/sh\nprintf T\nexec sleep 60\n");
    QFile::setPermissions(lettore, QFile::ReadOwner | QFile::ExeOwner);
    const QString file = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    scrivi(file, FileJet4(libroVecchio()));
    const LettoreAccess prima = ImpostazioniLettoreAccess();
    ImpostazioniLettoreAccess() = {lettore, 300};
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::Si);
    QElapsedTimer tempo;
    tempo.start();
    const bool convertito = OffriConversioneAccess(file);
    ImpostazioniLettoreAccess() = prima;
    QVERIFY(!convertito);
    QVERIFY(tempo.elapsed() < 30000);
    QVERIFY(dialoghi.boxes.last().testo.contains(QStringLiteral("il file è danneggiato")));
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), (QStringList{"lettore", "Rubrica.mdb"}));
}

QTEST_MAIN(TestAccess)
#include "test_access.moc"
