// SPDX-License-Identifier: GPL-3.0-or-later
// Address labels: the companion command run on a test book, its PDF read back with pdftotext, and
// the printer path against a scripted print system.
#include "comune/DatabaseProva.h"
#include "comune/LetturaPdf.h"
#include "comune/SistemaStampaFinto.h"
#include "printing/FoglioEtichette.h"
#include "printing/FoglioInPdf.h"
#include "printing/StampaEtichette.h"
#include "store/Errore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Outcome of one run of the command. codice stays −1 on a timeout or an abnormal exit, so a test
// expecting 0, 1 or 2 fails instead of hanging.
struct Esito {
    int codice = -1;
    QString uscita;
    QString errori;
};

// Runs the command with "etichette" as the first argument, followed by argomenti. It waits up to
// 60 s; on a timeout it kills the process, waits for it, and returns the default Esito with both
// outputs empty.
Esito etichette(const QStringList& argomenti) {
    QProcess p;
    // The sanitizers' build of the command, when the run asks for it.
    const QString scelto = qEnvironmentVariable("TACCUVELO_COMANDO_SCAMBIO");
    // COMANDO_SCAMBIO is a compile-time path; a non-empty TACCUVELO_COMANDO_SCAMBIO takes its
    // place.
    p.start(scelto.isEmpty() ? QStringLiteral(COMANDO_SCAMBIO) : scelto,
            QStringList{QStringLiteral("etichette")} + argomenti);
    Esito e;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    // A crash counts as −1 and not as its raw exit code.
    e.codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.uscita = QString::fromUtf8(p.readAllStandardOutput());
    e.errori = QString::fromUtf8(p.readAllStandardError());
    return e;
}

// Page and word coordinates from leggiPdf are in inches: an A4 width reads as about 8.27, which
// times 25.4 gives 210 mm.
constexpr double MmPerPollice = 25.4;
// How far a printed word may stand from where the sheet's figures put it.
constexpr double Tolleranza = 0.2;

// A label sheet as its maker's data sheet gives it (millimetres).
struct DatiFoglio {
    // Label width and height, the grid, the left and top margins of the first label, and the
    // pitches between the origins of neighbouring labels, all in millimetres.
    double larghezza, altezza;
    int colonne, righe;
    double sinistro, superiore, passoX, passoY;
};

// Rows "ETI01", "ETI02"... with a street and a town, for `n` labels.
void righeNumerate(DatabaseProva& db, int n, const QString& prefisso = QStringLiteral("ETI")) {
    // Numbers are zero-padded to two digits: 1 → "ETI01", 21 → "ETI21". Each row fills seven
    // columns: surname, activity, telephone, street, postcode, town, province.
    QList<QStringList> righe;
    for (int i = 1; i <= n; ++i) {
        const QString numero = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        righe << QStringList{prefisso + numero,
                             QString(),
                             QString(),
                             QStringLiteral("VIA ") + numero,
                             QStringLiteral("00100"),
                             QStringLiteral("ROMA"),
                             QStringLiteral("RM")};
    }
    db.aggiungiRighe(righe);
}

// The page's words of one label: the name, the street and the town lines, in millimetres.
struct Blocco {
    // Edges in millimetres from the page's top-left corner.
    double sinistra = 0, sopra = 0, destra = 0, sotto = 0;
};

// Inset of the text from the label's left edge.
constexpr double Rientro = 5;

// Returns nullopt when nome is not on the page. Otherwise it starts from that word's box, then
// widens the box down and right to take in the rest of its label.
std::optional<Blocco> bloccoDi(const PaginaPdf& p, const QString& nome, double larghezza = 63.5) {
    const Parola* primo = trova(p, nome);
    if (!primo) {
        return std::nullopt;
    }
    Blocco b{primo->x * MmPerPollice, primo->y * MmPerPollice, primo->xFine * MmPerPollice,
             primo->yFine * MmPerPollice};
    // The lines below it that start at the same x: the rest of the label.
    for (const Parola& w : p.parole) {
        // A following line counts when it starts at the same x, within the tolerance, and begins
        // less than 5 mm below the bottom of the first word itself (not of the previous line).
        if (std::abs(w.x - primo->x) * MmPerPollice < Tolleranza && w.y > primo->y &&
            (w.y - primo->yFine) * MmPerPollice < 5) {
            b.sotto = std::max(b.sotto, w.yFine * MmPerPollice);
        }
    }
    for (const Parola& w : p.parole) {
        // Words inside the block's height, starting at or right of the first word and less than
        // larghezza from it, extend the right edge. A neighbouring label starts a full pitch away,
        // at least larghezza, so its words are left out.
        if (w.y * MmPerPollice >= b.sopra - Tolleranza &&
            w.yFine * MmPerPollice <= b.sotto + Tolleranza && w.x >= primo->x &&
            (w.x - primo->x) * MmPerPollice < larghezza - Tolleranza) {
            b.destra = std::max(b.destra, w.xFine * MmPerPollice);
        }
    }
    return b;
}

// Runs pdftotext -layout with its output sent to stdout; a non-empty pagina restricts it to that
// one page through -f and -l. It waits up to 30 s and returns whatever stdout holds, which is
// empty if the tool could not run.
QString testoDi(const QString& file, const QString& pagina = QString()) {
    QProcess p;
    QStringList argomenti{QStringLiteral("-layout"), file, QStringLiteral("-")};
    if (!pagina.isEmpty()) {
        argomenti =
            QStringList{QStringLiteral("-f"), pagina, QStringLiteral("-l"), pagina} + argomenti;
    }
    p.start(QStringLiteral("pdftotext"), argomenti);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestEtichette : public QObject {
    Q_OBJECT

  private slots:
    void posizioniDeiFogli_data();
    void posizioniDeiFogli();
    void foglioGiaUsato();
    void testoTroppoLungo();
    void ricerca_data();
    void ricerca();
    void mittente_data();
    void mittente();
    void foglioProprio();
    void foglioFileOstile_data();
    void foglioFileOstile();
    void foglioFileSbagliato_data();
    void foglioFileSbagliato();
    void richiesteRifiutate_data();
    void richiesteRifiutate();
    void stampaSuA4();
    void marginiDellaStampante();
};

// Each row gives the name passed to --foglio and the expected geometry. "l7163" is given in lower
// case and must still be accepted.
void TestEtichette::posizioniDeiFogli_data() {
    QTest::addColumn<QString>("foglio");
    QTest::addColumn<DatiFoglio>("dati");
    // The makers' data sheets: label size, columns and rows, side and top margins, pitches.
    QTest::newRow("L7160") << "L7160" << DatiFoglio{63.5, 38.1, 3, 7, 7.25, 15.15, 66.04, 38.1};
    QTest::newRow("L7163") << "l7163" << DatiFoglio{99.1, 38.1, 2, 7, 4.65, 15.15, 101.6, 38.1};
    QTest::newRow("L7159") << "L7159" << DatiFoglio{63.5, 33.9, 3, 8, 7.25, 12.9, 66.04, 33.9};
    QTest::newRow("3475") << "3475" << DatiFoglio{70, 36, 3, 8, 0, 4.5, 70, 36};
    QTest::newRow("3474") << "3474" << DatiFoglio{70, 37, 3, 8, 0, 0.5, 70, 37};
    QTest::newRow("3484") << "3484" << DatiFoglio{105, 37, 2, 8, 0, 0.5, 105, 37};
    QTest::newRow("3424") << "3424" << DatiFoglio{105, 48, 2, 6, 0, 4.5, 105, 48};
}

// Every label of a full sheet where the data sheet puts it: the text 5 mm in from the label's
// left edge, centred top to bottom, inside the label.
void TestEtichette::posizioniDeiFogli() {
    QFETCH(QString, foglio);
    QFETCH(DatiFoglio, dati);
    DatabaseProva db;
    // A full sheet: for L7160 that is 3 × 7 = 21 labels.
    const int n = dati.colonne * dati.righe;
    righeNumerate(db, n);
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette({"--archivio", db.percorso(), "--foglio", foglio, "--pdf", pdf});
    QCOMPARE(e.codice, 0);
    QVERIFY2(e.uscita.contains(QStringLiteral("%1 etichette su 1 foglio").arg(n)),
             qPrintable(e.uscita));
    const QList<PaginaPdf> pagine = leggiPdf(pdf);
    QCOMPARE(pagine.size(), 1);
    // The page must be A4, 210 × 297 mm, within the tolerance.
    QVERIFY(std::abs(pagine[0].larghezza * MmPerPollice - 210) < Tolleranza);
    QVERIFY(std::abs(pagine[0].altezza * MmPerPollice - 297) < Tolleranza);
    for (int i = 0; i < n; ++i) {
        const QString nome = QStringLiteral("ETI%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const std::optional<Blocco> b = bloccoDi(pagine[0], nome, dati.larghezza);
        QVERIFY2(b, qPrintable(nome));
        // Label origin from its index, for example ETI05 on L7160: i = 4, column 1, row 1, so left
        // = 7.25 + 66.04 = 73.29 and top = 15.15 + 38.1 = 53.25. The expected text is at 78.29 mm,
        // centred at 72.3 mm.
        const double sinistra = dati.sinistro + (i % dati.colonne) * dati.passoX;
        const double sopra = dati.superiore + (i / dati.colonne) * dati.passoY;
        const QString dove = QStringLiteral("%1 a %2,%3-%4 mm")
                                 .arg(nome)
                                 .arg(b->sinistra)
                                 .arg(b->sopra)
                                 .arg(b->sotto);
        QVERIFY2(std::abs(b->sinistra - (sinistra + Rientro)) <= Tolleranza, qPrintable(dove));
        QVERIFY2(std::abs((b->sopra + b->sotto) / 2 - (sopra + dati.altezza / 2)) <= Tolleranza,
                 qPrintable(dove));
        // Three lines, the town's last.
        QVERIFY2(b->sotto - b->sopra > 10, qPrintable(dove));
        // The text must end within the label's width measured from its left edge.
        QVERIFY2(b->destra <= sinistra + dati.larghezza, qPrintable(dove));
    }
}

// A sheet already used up to label 19: the first labels go to 20 and 21, the rest to a new
// sheet from its first label.
void TestEtichette::foglioGiaUsato() {
    DatabaseProva db;
    righeNumerate(db, 5);
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette(
        {"--archivio", db.percorso(), "--foglio", "L7160", "--dalla", "20", "--pdf", pdf});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita, QStringLiteral("Scritte in '%1': 5 etichette su 2 fogli \"L7160\", "
                                      "dall'etichetta 20 del primo foglio.\n")
                           .arg(pdf));
    const QList<PaginaPdf> pagine = leggiPdf(pdf);
    QCOMPARE(pagine.size(), 2);
    struct Atteso {
        int pagina;
        QString nome;
        double sinistra, centro;
    };
    // Label 20 on L7160 is index 19: column 1, row 6, hence ETI01 at 7.25 + 66.04. Label 21 is
    // column 2. ETI03 starts the second sheet at label 1, and ETI05 is its label 3.
    const double centro = 38.1 / 2;
    for (const Atteso& a : {Atteso{0, "ETI01", 7.25 + 66.04, 15.15 + 6 * 38.1 + centro},
                            Atteso{0, "ETI02", 7.25 + 2 * 66.04, 15.15 + 6 * 38.1 + centro},
                            Atteso{1, "ETI03", 7.25, 15.15 + centro},
                            Atteso{1, "ETI05", 7.25 + 2 * 66.04, 15.15 + centro}}) {
        const std::optional<Blocco> b = bloccoDi(pagine[a.pagina], a.nome);
        QVERIFY2(b, qPrintable(a.nome));
        QVERIFY2(std::abs(b->sinistra - (a.sinistra + Rientro)) <= Tolleranza, qPrintable(a.nome));
        QVERIFY2(std::abs((b->sopra + b->sotto) / 2 - a.centro) <= Tolleranza, qPrintable(a.nome));
    }
    // The third row is not on the first page as well.
    QVERIFY(!trova(pagine[0], QStringLiteral("ETI03")));
}

// A name longer than the label shrinks the whole label; one too long even at 7 points is cut at
// the label's edge and named in the report, and the labels beside it are untouched.
void TestEtichette::testoTroppoLungo() {
    DatabaseProva db;
    // AAA only fits once shrunk, BBB does not fit even at 7 points, and CCC is short enough to
    // print as it is.
    db.aggiungiRighe(
        {{"AAA STUDIO COMMERCIALISTA ASSOCIATO", "", "", "VIA ROMA 1", "00100", "ROMA", "RM"},
         {"BBB CONSORZIO INTERCOMUNALE DEI SERVIZI SOCIALI DELLA VALLE", "", "",
          "VIALE DELLA REPUBBLICA FEDERALE TEDESCA 125 SCALA B", "20121", "MILANO", "MI"},
         {"CCC", "", "", "VIA PO 2", "10100", "TORINO", "TO"}});
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette({"--archivio", db.percorso(), "--foglio", "L7160", "--pdf", pdf});
    QCOMPARE(e.codice, 0);
    // The expected report text stops at "(", so the point size chosen for the shrunk label is not
    // pinned.
    QVERIFY2(e.uscita.contains(QStringLiteral(
                 "Testo rimpicciolito per stare nell'etichetta (1):\n  foglio 1, etichetta 1: AAA "
                 "STUDIO COMMERCIALISTA ASSOCIATO (")),
             qPrintable(e.uscita));
    QVERIFY2(e.uscita.contains(QStringLiteral(
                 "Testo troppo lungo anche a 7 punti, tagliato al bordo dell'etichetta (1):\n  "
                 "foglio 1, etichetta 2: BBB CONSORZIO INTERCOMUNALE DEI SERVIZI SOCIALI DELLA "
                 "VALLE (7 punti)\n")),
             qPrintable(e.uscita));
    const QList<PaginaPdf> pagine = leggiPdf(pdf);
    QCOMPARE(pagine.size(), 1);
    // The shrunk label is whole, inside its label.
    QVERIFY(trova(pagine[0], QStringLiteral("ASSOCIATO")));
    const std::optional<Blocco> primo = bloccoDi(pagine[0], QStringLiteral("AAA"));
    // 7.25 + 63.5 = 70.75 mm is the right edge of the first label.
    QVERIFY(primo && primo->destra <= 7.25 + 63.5);
    // The cut one ends before the next label begins; the next one is as usual.
    const std::optional<Blocco> tagliato = bloccoDi(pagine[0], QStringLiteral("BBB"));
    QVERIFY(tagliato);
    // BBB is label 2, in column 1, so its limit is that label's right edge: 7.25 + 66.04 + 63.5 =
    // 136.79 mm.
    QVERIFY2(tagliato->destra <= 7.25 + 66.04 + 63.5,
             qPrintable(QString::number(tagliato->destra)));
    // The words past the cut are dropped entirely, not drawn across the next label.
    QVERIFY(!trova(pagine[0], QStringLiteral("VALLE")));
    const std::optional<Blocco> terzo = bloccoDi(pagine[0], QStringLiteral("CCC"));
    // Column 2 starts at 7.25 + 2 × 66.04 = 139.33 mm, so CCC's text is expected at 144.33 mm.
    QVERIFY(terzo && std::abs(terzo->sinistra - (7.25 + 2 * 66.04 + Rientro)) <= Tolleranza);
}

void TestEtichette::ricerca_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QStringList>("nomi");
    // In the list's order; surname, activity, street, town and notes, never the telephone.
    QTest::newRow("attività e note") << "sarta" << QStringList{"BIANCHI ANNA", "VERDI LIA"};
    QTest::newRow("città") << "torino" << QStringList{"BIANCHI ANNA", "ROSSI PIO"};
    QTest::newRow("apostrofo") << "d'amico" << QStringList{"D`AMICO ELIO"};
    QTest::newRow("non il telefono") << "555" << QStringList{};
}

void TestEtichette::ricerca() {
    QFETCH(QString, testo);
    QFETCH(QStringList, nomi);
    DatabaseProva db;
    // "sarta" appears as a note for VERDI and as the activity "Sarta" for BIANCHI, so matching
    // ignores case. "555" appears only in VERDI's telephone. The expected order is not the
    // insertion order.
    db.aggiungiRighe({{"VERDI LIA", "", "555 1", "VIA PO 1", "00100", "ROMA", "RM", "sarta"},
                      {"ROSSI PIO", "idraulico", "", "VIA NIZZA 2", "10100", "TORINO", "TO"},
                      {"D`AMICO ELIO", "", "", "VIA MARE 3", "80100", "NAPOLI", "NA"},
                      {"BIANCHI ANNA", "Sarta", "", "VIA MILANO 4", "10100", "TORINO", "TO"}});
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette(
        {"--archivio", db.percorso(), "--foglio", "3424", "--cerca", testo, "--pdf", pdf});
    // With no match the command exits with code 1, writes the reason to stderr, and creates no
    // PDF.
    if (nomi.isEmpty()) {
        QCOMPARE(e.codice, 1);
        QVERIFY2(e.errori.contains(QStringLiteral("taccuvelo-scambio: Nessun indirizzo contiene "
                                                  "\"%1\": nessuna etichetta da stampare.\n")
                                       .arg(testo)),
                 qPrintable(e.errori));
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QCOMPARE(e.codice, 0);
    const QList<PaginaPdf> pagine = leggiPdf(pdf);
    QCOMPARE(pagine.size(), 1);
    // Label by label, left to right and down, the names found.
    for (qsizetype i = 0; i < nomi.size(); ++i) {
        // The first word of each name is searched, for example "BIANCHI". On 3424 (2 × 105 mm, 48
        // mm rows from 4.5 mm), label i = 1 has its text at 105 + 5 = 110 mm and its centre at 4.5
        // + 24 = 28.5 mm.
        const std::optional<Blocco> b = bloccoDi(pagine[0], nomi[i].section(u' ', 0, 0), 105);
        QVERIFY2(b, qPrintable(nomi[i]));
        QVERIFY(std::abs(b->sinistra - ((i % 2) * 105 + Rientro)) <= Tolleranza);
        QVERIFY(std::abs((b->sopra + b->sotto) / 2 - (4.5 + (i / 2) * 48 + 24)) <= Tolleranza);
    }
    // One "VIA" per printed label, so no label beyond the matches is on the page.
    int parole = 0;
    for (const Parola& w : pagine[0].parole) {
        parole += w.testo == QLatin1String("VIA");
    }
    QCOMPARE(parole, nomi.size());
}

void TestEtichette::mittente_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<int>("copie");
    QTest::addColumn<int>("fogli");
    // "--mittente" alone fills from label 1 to the end of L7160: 21 copies. From label 19 that is
    // labels 19, 20 and 21. Thirty copies from label 19 take 3 + 21 + 6 labels, that is 3 sheets.
    QTest::newRow("fino in fondo al foglio") << QStringList{"--mittente"} << 21 << 1;
    QTest::newRow("dal 19") << QStringList{"--mittente", "--dalla", "19"} << 3 << 1;
    QTest::newRow("30 copie") << QStringList{"--dalla", "19", "--mittente", "30"} << 30 << 3;
}

// Return labels: the sender's three lines, as the sender printout has them; the book's rows are
// not printed.
void TestEtichette::mittente() {
    QFETCH(QStringList, opzioni);
    QFETCH(int, copie);
    QFETCH(int, fogli);
    DatabaseProva db;
    righeNumerate(db, 3);
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'STUDIO NERI', Indirizzo = 'VIA "
                             "ROMA 1', Cap = '50100', Citta = 'FIRENZE', Provincia = 'FI'"));
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette(
        QStringList{"--archivio", db.percorso(), "--foglio", "L7160", "--pdf", pdf} + opzioni);
    QCOMPARE(e.codice, 0);
    QVERIFY2(e.uscita.contains(QStringLiteral("%1 etichette su %2").arg(copie).arg(fogli)),
             qPrintable(e.uscita));
    const QString testo = testoDi(pdf);
    // Each copy carries the name once and the town line "50100 FIRENZE (FI)" once, so both counts
    // equal copie.
    QCOMPARE(testo.count(QStringLiteral("STUDIO NERI")), copie);
    QCOMPARE(testo.count(QStringLiteral("50100 FIRENZE (FI)")), copie);
    // The book's rows are left off.
    QVERIFY(!testo.contains(QStringLiteral("ETI01")));
    QCOMPARE(leggiPdf(pdf).size(), fogli);
}

// A sheet of the user's own, in millimetres with a decimal comma, with comments, written by a
// Windows editor.
void TestEtichette::foglioProprio() {
    DatabaseProva db;
    righeNumerate(db, 4);
    const QString file = db.cartella() + QStringLiteral("/mio.txt");
    QFile f(file);
    // The file also uses a decimal comma, a trailing "mm", a comment line, and "Margine
    // superiore" with a capital and a double space, all of which must be accepted.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // As Windows' Notepad saves it: a byte-order mark, CR LF.
    f.write("\xEF\xBB\xBFnome = Ufficio 2x2\r\n"
            "# Fogli dell'ufficio\r\n"
            "larghezza = 90\r\n"
            "altezza = 50,5\r\n"
            "colonne = 2\r\n"
            "righe = 2\r\n"
            "margine sinistro = 10 mm\r\n"
            "Margine  superiore = 20\r\n"
            "passo orizzontale = 100\r\n"
            "passo verticale = 60,5\r\n");
    f.close();
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette({"--archivio", db.percorso(), "--foglio-file", file, "--pdf", pdf});
    QCOMPARE(e.codice, 0);
    QVERIFY2(e.uscita.contains(QStringLiteral("4 etichette su 1 foglio \"Ufficio 2x2\"")),
             qPrintable(e.uscita));
    const QList<PaginaPdf> pagine = leggiPdf(pdf);
    QCOMPARE(pagine.size(), 1);
    const std::optional<Blocco> quarta = bloccoDi(pagine[0], QStringLiteral("ETI04"));
    QVERIFY(quarta);
    // ETI04 is column 1, row 1 of the 2 × 2 grid: left = 10 + 100 + 5 = 115 mm, centre = 20 + 60.5
    // + 50.5 / 2 = 105.75 mm.
    QVERIFY(std::abs(quarta->sinistra - (10 + 100 + Rientro)) <= Tolleranza);
    QVERIFY(std::abs((quarta->sopra + quarta->sotto) / 2 - (20 + 60.5 + 50.5 / 2)) <= Tolleranza);
}

// tipo selects what the test puts at the sheet path; errore is a fragment that stderr must
// contain.
void TestEtichette::foglioFileOstile_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("errore");
    QTest::newRow("coda") << "coda"
                          << "non è un file normale";
    QTest::newRow("cartella") << "cartella"
                              << "non è un file normale";
    QTest::newRow("troppo grande") << "grande"
                                   << "è troppo grande per descrivere un foglio";
    QTest::newRow("binario") << "binario"
                             << "riga 1: manca \"=\"";
    QTest::newRow("numeri enormi") << "enormi"
                                   << "\"larghezza\" vuole una misura in millimetri";
    QTest::newRow("mancante") << "mancante"
                              << "Impossibile leggere il foglio";
}

// Sheet files that are no sheet: the command ends at once, with the reason, and writes nothing.
void TestEtichette::foglioFileOstile() {
    QFETCH(QString, tipo);
    QFETCH(QString, errore);
    DatabaseProva db;
    righeNumerate(db, 1);
    const QString file = db.cartella() + QStringLiteral("/foglio");
    if (tipo == QLatin1String("coda")) {
        // A named pipe at the path, which must be refused as not a regular file.
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (tipo == QLatin1String("cartella")) {
        QVERIFY(QDir().mkdir(file));
    } else if (tipo != QLatin1String("mancante")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (tipo == QLatin1String("grande")) {
            // 70 KiB of '#', refused on size alone.
            f.write(QByteArray(70 * 1024, '#'));
        } else if (tipo == QLatin1String("binario")) {
            QByteArray dati(4096, '\0');
            for (int i = 0; i < dati.size(); ++i) {
                dati[i] = static_cast<char>((i * 37 + 11) % 256 == '=' ? 0 : (i * 37 + 11) % 256);
            }
            dati[0] = '\x01';
            f.write(dati);
        } else {
            // Overflowing and non-finite values: 1e308, a 22-digit integer, 2147483648 (one past
            // the largest 32-bit int), −1, nan, inf and a hex number. The expected message names
            // larghezza.
            f.write("nome = X\nlarghezza = 1e308\naltezza = 9999999999999999999999\ncolonne = "
                    "2147483648\nrighe = -1\nmargine sinistro = nan\nmargine superiore = inf\n"
                    "passo orizzontale = 0x10\npasso verticale = 1\n");
        }
    }
    const QString pdf = db.cartella() + QStringLiteral("/etichette.pdf");
    const Esito e = etichette({"--archivio", db.percorso(), "--foglio-file", file, "--pdf", pdf});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.errori.contains(errore), qPrintable(e.errori));
    // A refused sheet file leaves no PDF behind.
    QVERIFY(!QFile::exists(pdf));
}

void TestEtichette::foglioFileSbagliato_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("messaggio");
    // A valid nine-line sheet with the same figures as 3474; each row below changes it in one
    // place and expects that exact message.
    const QString buono = QStringLiteral("nome = X\nlarghezza = 70\naltezza = 37\ncolonne = 3\n"
                                         "righe = 8\nmargine sinistro = 0\nmargine superiore = "
                                         "0,5\npasso orizzontale = 70\npasso verticale = 37\n");
    QTest::newRow("troppo largo")
        << QString(buono).replace(QStringLiteral("colonne = 3"), QStringLiteral("colonne = 4"))
        << "mio.txt, riga 4: 4 colonne di etichette larghe 70 mm, a passo 70 mm dal margine di "
           "0 mm, arrivano a 280 mm dal bordo sinistro: il foglio A4 è largo 210 mm.";
    QTest::newRow("troppo alto")
        << QString(buono).replace(QStringLiteral("superiore = 0,5"),
                                  QStringLiteral("superiore = 1,5"))
        << "mio.txt, riga 5: 8 righe di etichette alte 37 mm, a passo 37 mm dal margine di 1,5 "
           "mm, arrivano a 297,5 mm dal bordo superiore: il foglio A4 è alto 297 mm.";
    // A missing field has no line to point at, so the message names only the file.
    QTest::newRow("campo mancante")
        << QString(buono).remove(QStringLiteral("passo verticale = 37\n"))
        << "mio.txt: manca il campo \"passo verticale\".";
    QTest::newRow("campo sconosciuto")
        << buono + QStringLiteral("colore = rosso\n")
        << "mio.txt, riga 10: campo \"colore\" sconosciuto; i campi sono: nome, larghezza, "
           "altezza, colonne, righe, margine sinistro, margine superiore, passo orizzontale, "
           "passo verticale.";
    QTest::newRow("campo ripetuto") << buono + QStringLiteral("altezza = 36\n")
                                    << "mio.txt, riga 10: \"altezza\" è già scritto alla riga 3.";
    QTest::newRow("non un numero")
        << QString(buono).replace(QStringLiteral("altezza = 37"), QStringLiteral("altezza = 3x"))
        << "mio.txt, riga 3: \"altezza\" vuole una misura in millimetri, non \"3x\".";
    QTest::newRow("colonne non intere")
        << QString(buono).replace(QStringLiteral("colonne = 3"), QStringLiteral("colonne = 2,5"))
        << "mio.txt, riga 4: \"colonne\" vuole un numero intero da 1 in su, non \"2,5\".";
    // A pitch of 60 mm below the 70 mm width is refused because the labels would overlap.
    QTest::newRow("etichette sovrapposte")
        << QString(buono).replace(QStringLiteral("passo orizzontale = 70"),
                                  QStringLiteral("passo orizzontale = 60"))
        << "mio.txt, riga 8: il passo orizzontale (60 mm) è minore della larghezza (70 mm): le "
           "etichette si sovrapporrebbero.";
    QTest::newRow("senza uguale") << QStringLiteral("nome X\n")
                                  << "mio.txt, riga 1: manca \"=\" (si scrive: campo = valore).";
}

// Parses the text directly, without running the command; "mio.txt" is the name used in messages.
// It must throw ErroreTaccuvelo with a description that matches messaggio exactly.
void TestEtichette::foglioFileSbagliato() {
    QFETCH(QString, testo);
    QFETCH(QString, messaggio);
    try {
        FoglioDaTesto(testo, QStringLiteral("mio.txt"));
        QFAIL("the sheet was taken");
    } catch (const ErroreTaccuvelo& e) {
        QCOMPARE(e.record().descrizione, messaggio);
    }
}

void TestEtichette::richiesteRifiutate_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<int>("codice");
    QTest::addColumn<QString>("errore");
    // Option misuse exits with code 2; an unknown sheet and a PDF path onto the book itself exit
    // with code 1.
    QTest::newRow("senza foglio") << QStringList{"--pdf", "x.pdf"} << 2
                                  << "etichette vuole il foglio: --foglio NOME";
    QTest::newRow("pdf e stampa") << QStringList{"--foglio", "L7160", "--pdf", "x.pdf", "--stampa"}
                                  << 2 << "--pdf FILE oppure --stampa, uno dei due";
    // L7160 has 21 labels, so --dalla 22 is out of range.
    QTest::newRow("dalla oltre il foglio")
        << QStringList{"--foglio", "L7160", "--dalla", "22", "--pdf", "x.pdf"} << 2
        << "--dalla 22: il foglio \"L7160\" ha 21 etichette.";
    QTest::newRow("dalla zero") << QStringList{"--foglio", "L7160", "--dalla", "0", "--stampa"} << 2
                                << "--dalla vuole un numero intero da 1 in su";
    QTest::newRow("cerca con mittente")
        << QStringList{"--foglio", "L7160", "--mittente", "--cerca", "x", "--stampa"} << 2
        << "con --mittente non serve";
    QTest::newRow("foglio sconosciuto")
        << QStringList{"--foglio", "L9999", "--pdf", "x.pdf"} << 1
        << "Foglio di etichette \"L9999\" sconosciuto: quelli noti sono L7160, L7163, L7159, "
           "3475, 3474, 3484, 3424";
    QTest::newRow("sopra la rubrica") << QStringList{"--foglio", "L7160", "--pdf", "RUBRICA"} << 1
                                      << "è il database della rubrica";
}

// Wrong requests write nothing and leave the book as it was.
void TestEtichette::richiesteRifiutate() {
    QFETCH(QStringList, opzioni);
    QFETCH(int, codice);
    QFETCH(QString, errore);
    DatabaseProva db;
    righeNumerate(db, 2);
    // A byte-for-byte snapshot of the database, compared at the end to show the refused request
    // left the book untouched.
    const QByteArray prima = db.byte();
    // "RUBRICA" becomes the book's own path and "x.pdf" a file in its folder, so the rows above
    // can name them before the folder exists.
    opzioni.replaceInStrings(QStringLiteral("RUBRICA"), db.percorso());
    opzioni.replaceInStrings(QStringLiteral("x.pdf"), db.cartella() + QStringLiteral("/x.pdf"));
    const Esito e = etichette(QStringList{"--archivio", db.percorso()} + opzioni);
    QCOMPARE(e.codice, codice);
    QVERIFY2(e.errori.contains(errore), qPrintable(e.errori));
    QVERIFY(!QFile::exists(db.cartella() + QStringLiteral("/x.pdf")));
    QCOMPARE(db.byte(), prima);
}

// A queue whose own paper is Letter still gets an A4 page, at actual size.
void TestEtichette::stampaSuA4() {
    // Each job sent by StampaEtichette is recorded in sistema.lavori, with its options and its
    // PDF.
    SistemaStampaFinto sistema;
    // The queue's own paper is Letter with 18-point margins; A4 has margins of 12 points (about
    // 4.2 mm).
    sistema.stato.carta = QPageSize(QPageSize::Letter);
    sistema.stato.margini = QMarginsF(18, 18, 18, 18);
    sistema.stato.marginiA4 = QMarginsF(12, 12, 12, 12);
    // The second argument is the first label to print; here, label 1.
    const FoglioInPdf fogli(FoglioDiNome(QStringLiteral("3475")), 1);
    const QList<EtichettaStampata> stampate = StampaEtichette(
        fogli, {{"ROSSI MARIO", "VIA VERDI 3", "00199 ROMA (RM)"}}, QStringLiteral("Etichette"));
    QCOMPARE(stampate.size(), 1);
    QCOMPARE(sistema.lavori.size(), 1);
    const OpzioniLavoro& o = sistema.lavori[0].opzioni;
    // The job requests A4 media, with no scaling and no fit-to-page, so the labels print at their
    // measured size.
    QVERIFY(o.contains(std::pair<QByteArray, QByteArray>("media", "iso_a4_210x297mm")));
    QVERIFY(o.contains(std::pair<QByteArray, QByteArray>("print-scaling", "none")));
    QVERIFY(o.contains(std::pair<QByteArray, QByteArray>("fit-to-page", "false")));
    const QList<PaginaPdf> pagine = leggiPdf(sistema.lavori[0].pdf);
    QCOMPARE(pagine.size(), 1);
    QVERIFY(std::abs(pagine[0].larghezza * MmPerPollice - 210) < Tolleranza);
    const std::optional<Blocco> b = bloccoDi(pagine[0], QStringLiteral("ROSSI"));
    // 3475 has a left margin of 0, so the text starts at 5 mm.
    QVERIFY(b && std::abs(b->sinistra - Rientro) <= Tolleranza);
}

// A printer that cannot print near the edge would cut the first row of a sheet that starts at
// 0.5 mm: nothing is sent, and the message names the labels.
void TestEtichette::marginiDellaStampante() {
    SistemaStampaFinto sistema;
    // 17 mm at the top: the first row's text, centred in 37 mm from 0.5 mm, starts near 13 mm.
    sistema.stato.marginiA4 = QMarginsF(12, 17 / 25.4 * 72, 12, 12);
    const FoglioInPdf fogli(FoglioDiNome(QStringLiteral("3474")), 1);
    QList<QStringList> testi;
    // On 3474 (3 columns, first row at 0.5–37.5 mm) the first three names fill row 1 and are named
    // in the message; the fourth falls on row 2.
    for (int i = 1; i <= 4; ++i) {
        testi << QStringList{QStringLiteral("NOME %1").arg(i), "VIA", "00100 ROMA (RM)"};
    }
    try {
        StampaEtichette(fogli, testi, QStringLiteral("Etichette"));
        QFAIL("the labels went to the printer");
    } catch (const ErroreTaccuvelo& e) {
        // 12 points = 4.2 mm, which is how the other margins appear in the message; 3 labels would
        // be cut.
        QVERIFY2(e.record().descrizione.contains(QStringLiteral(
                     "superiore 17,0 mm, destro 4,2 mm, inferiore 4,2 mm): taglierebbe il testo "
                     "di 3 etichette: foglio 1, etichetta 1 (NOME 1); foglio 1, etichetta 2 "
                     "(NOME 2); foglio 1, etichetta 3 (NOME 3). La stampa non è stata inviata.")),
                 qPrintable(e.record().descrizione));
    }
    // Nothing reaches the print system when the job is refused.
    QVERIFY(sistema.lavori.isEmpty());
    // The same labels from the second row on print.
    const FoglioInPdf dallaQuarta(FoglioDiNome(QStringLiteral("3474")), 4);
    StampaEtichette(dallaQuarta, testi, QStringLiteral("Etichette"));
    QCOMPARE(sistema.lavori.size(), 1);
}

// Generates main() with an application object, which the page and print classes may need.
QTEST_MAIN(TestEtichette)
#include "test_etichette.moc"
