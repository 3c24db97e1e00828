// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/LetturaPdf.h"
#include "finestre/CampiLegati.h"
#include "printing/Stampe.h"
#include "printing/SuperficieRegistrata.h"
#include "printing/SuperficieStampante.h"
#include "shell/Modulo1.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cups/cups.h>

namespace {

// Rows come back ordered by surname, so the printed entry numbers follow surname order rather than
// insertion order.
const QString QueryElenco = QStringLiteral("select * from Rubrica order by cognome");
const QString QueryMittente = QStringLiteral("select * from Mittente");

// Rows that sort in their numbering order: "COGNOME 001", "COGNOME 002"...
QList<QStringList> righeNumerate(int quante) {
    QList<QStringList> r;
    for (int i = 1; i <= quante; ++i) {
        // Three digits with leading zeros: 7 gives "007", so "COGNOME 007" sorts before "COGNOME
        // 010"; the CAP column is "00" plus these digits, five characters.
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        // Eight columns per row: surname, activity, telephone, address, CAP, city, province and
        // note.
        r << QStringList{QStringLiteral("COGNOME ") + n, QStringLiteral("ATT") + n,
                         QStringLiteral("TEL") + n,      QStringLiteral("VIA ") + n,
                         QStringLiteral("00") + n,       QStringLiteral("CITTA") + n,
                         QStringLiteral("PR"),           QStringLiteral("NOTA")};
    }
    return r;
}

// `righe` in a new book, printed without a question by `stampa` over the list's query: the one
// document the print service received, and the printing state after it in `statoDopo`.
DocumentoStampato stampaDiretta(const QList<QStringList>& righe,
                                void (*stampa)(OrigineRecord&, StatoStampaElenco&),
                                StatoStampaElenco* statoDopo = nullptr) {
    // The RegistroStampe must exist before printing so that the document is recorded; any count
    // other than one document ends the whole test program through qFatal instead of failing one
    // test.
    DatabaseProva db;
    db.aggiungiRighe(righe);
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    stampa(origine, stato);
    // The state is copied out only when asked, after stampa has finished with it.
    if (statoDopo) {
        *statoDopo = stato;
    }
    if (registro.documenti.size() != 1) {
        qFatal("stampati %d documenti", int(registro.documenti.size()));
    }
    return registro.documenti.first();
}

// The start of what GestisciErrore shows for a printer failure.
QString erroreStampante(const QString& descrizione) {
    // Number 482 and origin "Stampante" are what SuperficieStampante's FineDocumento raises in
    // pdfStampanteCheNonParte; callers compare with startsWith, so only this opening of the shown
    // text matters.
    RecordErrore r;
    r.numero = 482;
    r.origine = QStringLiteral("Stampante");
    r.descrizione = descrizione;
    return TestoErrore(r);
}

bool vicini(double a, double b, double tolleranza = 1e-9) {
    return std::abs(a - b) <= tolleranza;
}

// The do-while(0) makes the macro a single statement; on failure the message gives the text with
// its actual and expected position.
#define VERIFICA_POSIZIONE(t, ax, ay)                                                              \
    do {                                                                                           \
        QVERIFY2(vicini((t).x, (ax)) && vicini((t).y, (ay)),                                       \
                 qPrintable(QStringLiteral("%1 a (%2, %3), attesa (%4, %5)")                       \
                                .arg((t).testo)                                                    \
                                .arg((t).x)                                                        \
                                .arg((t).y)                                                        \
                                .arg(ax)                                                           \
                                .arg(ay)));                                                        \
    } while (0)

// Every printed text is Courier New and not bold; size and orientation depend on the layout: the
// short list is 11 pt landscape, the full list 10 pt portrait under an 11 pt heading.
void verificaCarattere(const TestoStampato& t, double dimensione, bool orizzontale) {
    QCOMPARE(t.font, QStringLiteral("Courier New"));
    QCOMPARE(t.dimensione, dimensione);
    QCOMPARE(t.grassetto, false);
    QCOMPARE(t.orizzontale, orizzontale);
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
  private slots:
    void sceltaElenco_data();
    void sceltaElenco();
    void elencoBreve();
    void elencoBrevePagine_data();
    void elencoBrevePagine();
    void elencoCompleto();
    void elencoCompletoPagine_data();
    void elencoCompletoPagine();
    void ogniStampaNumerataDaUno();
    void busta_data();
    void busta();
    void bustaSenzaCapEdCampiStampati();
    void bustaRigaComeSalvata();
    void mittente();
    void mittenteSenzaRiga();
    void guastoANuovoDocumentoAnnullato();
    void nessunaStampante();
    void pdfBustaEdElenco();
    void pdfGuastoAMetaNonEsceNulla();
    void pdfStampanteCheNonParte();
    void elenchiSuOgniCarta_data();
    void elenchiSuOgniCarta();
};

void TestPrinting::sceltaElenco_data() {
    QTest::addColumn<bool>("risponde");
    QTest::addColumn<QString>("risposta");
    QTest::addColumn<QString>("primaRiga"); // empty: nothing printed
    const QString breve = QStringLiteral("STAMPA RUBRICA**********");
    const QString completo = QStringLiteral("STAMPA RUBRICA CON INDIRIZZI COMPLETI**********");
    // The proposed answer is "1"; blanks around the answer are ignored, as " 2 " shows, while any
    // other value, an empty answer or Annulla prints nothing.
    QTest::newRow("1 proposto") << true << "1" << breve;
    QTest::newRow("2") << true << "2" << completo;
    QTest::newRow("2 con blanchi") << true << " 2 " << completo;
    QTest::newRow("3") << true << "3" << QString();
    QTest::newRow("vuota") << true << "" << QString();
    QTest::newRow("testo") << true << "uno" << QString();
    QTest::newRow("Annulla") << false << "" << QString();
}

void TestPrinting::sceltaElenco() {
    QFETCH(bool, risponde);
    QFETCH(QString, risposta);
    QFETCH(QString, primaRiga);
    DatabaseProva db;
    db.aggiungiRighe(righeNumerate(2));
    DialoghiScriptati dialoghi;
    if (risponde) {
        dialoghi.rispondiTesto(risposta);
    }
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    // EseguiSceltaStampaElenco returns true even when the answer leads to no printing.
    QVERIFY(EseguiSceltaStampaElenco(origine, stato));
    QCOMPARE(dialoghi.boxes.size(), 1);
    const auto& box = dialoghi.boxes.first();
    QCOMPARE(box.tipo, DialoghiScriptati::Box::Domanda);
    QCOMPARE(box.testo,
             QStringLiteral("Assicurarsi che la stampante sia accesa. Premere Invio per avviare "
                            "la stampa. Digitare 2 e premere Invio per stampare l'elenco con "
                            "l'indirizzo completo."));
    QCOMPARE(box.titolo, QStringLiteral("STAMPA ELENCHI"));
    QCOMPARE(box.rispostaProposta, QStringLiteral("1"));
    if (primaRiga.isEmpty()) {
        QCOMPARE(registro.documenti.size(), 0);
        return;
    }
    QCOMPARE(registro.consegnati().size(), 1);
    // The heading ends with today's date from DataDiOggi().
    QCOMPARE(registro.documenti.first().testi.first().testo, primaRiga + DataDiOggi());
    // The printing shows the wait cursor, and only while it lasts.
    for (const TestoStampato& t : registro.documenti.first().testi) {
        // Each text was drawn while the wait cursor was set; the check after the loop shows that
        // no override cursor remains once printing returns.
        QVERIFY(t.inAttesa);
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestPrinting::elencoBreve() {
    DatabaseProva db;
    // Sorted by surname the rows print as BIANCHI, VERDI, ZETA; activity never appears in the
    // short list, and ZETA's empty fields leave "Tel.  ()".
    db.aggiungiRighe({{"VERDI LUCA", "IDRAULICO", "02 555", "VIA PO 1", "20100", "MILANO", "MI"},
                      {"BIANCHI ANNA", "", "06 123", "VIA ROMA 2", "00100", "ROMA", "RM"}});
    db.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME) VALUES ('ZETA SENZA DATI')"));
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    StampaElenco(origine, stato);

    QCOMPARE(registro.documenti.size(), 1);
    const DocumentoStampato& d = registro.documenti.first();
    QVERIFY(d.consegnato);
    QVERIFY(d.inPollici);
    QCOMPARE(d.pagine, 1);
    QCOMPARE(d.righe(),
             QStringList({"STAMPA RUBRICA**********" + DataDiOggi(),
                          "1 BIANCHI ANNA, Tel.06 123 ROMA (RM)",
                          "2 VERDI LUCA, Tel.02 555 MILANO (MI)", "3 ZETA SENZA DATI, Tel.  ()"}));
    VERIFICA_POSIZIONE(d.testi[0], 0.2, 0.0);
    for (int k = 1; k <= 3; ++k) {
        // The heading sits at y 0 and entry k at 0.2 + 0.18 k inches, so the third entry lands at
        // 0.74.
        VERIFICA_POSIZIONE(d.testi[k], 0.2, 0.2 + 0.18 * k);
    }
    for (const TestoStampato& t : d.testi) {
        verificaCarattere(t, 11, true);
    }
    // Afterwards the state holds the last entry number, the entries on the current page and the y
    // of the last line: 3, 3 and 0.74.
    QCOMPARE(stato.NumeroVoce, 3);
    QCOMPARE(stato.RigheSuPagina, 3);
    QVERIFY(vicini(stato.PosizioneY, 0.2 + 0.18 * 3));
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestPrinting::elencoBrevePagine_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<int>("pagine");
    // A page holds 40 entries, so 41 rows need two pages and 81 need three.
    QTest::newRow("40, una pagina") << 40 << 1;
    QTest::newRow("41, la 41a su una nuova pagina") << 41 << 2;
    QTest::newRow("80") << 80 << 2;
    QTest::newRow("81") << 81 << 3;
}

void TestPrinting::elencoBrevePagine() {
    QFETCH(int, righe);
    QFETCH(int, pagine);
    const DocumentoStampato d = stampaDiretta(righeNumerate(righe), StampaElenco);
    QVERIFY(d.consegnato);
    QCOMPARE(d.pagine, pagine);
    // One heading followed by one text per entry, with the heading printed only on page 1.
    QCOMPARE(d.testi.size(), righe + 1);
    QCOMPARE(d.testi.first().pagina, 1);
    for (int k = 1; k <= righe; ++k) {
        const TestoStampato& t = d.testi[k];
        // k = 41 gives page 2, place 1; later pages start from 0.3 instead of 0.2, so entry 41
        // lies at 0.3 + 0.18 = 0.48 while entry 40 lies at 0.2 + 0.18 * 40 = 7.4.
        const int pagina = (k - 1) / 40 + 1;
        const int suPagina = (k - 1) % 40 + 1;
        QCOMPARE(t.pagina, pagina);
        QVERIFY(t.testo.startsWith(QString::number(k) + QStringLiteral(" COGNOME ")));
        VERIFICA_POSIZIONE(t, 0.2, (pagina == 1 ? 0.2 : 0.3) + 0.18 * suPagina);
        verificaCarattere(t, 11, true);
    }
    if (righe >= 41) {
        QCOMPARE(d.testi[41].testo, QStringLiteral("41 COGNOME 041, Tel.TEL041 CITTA041 (PR)"));
        VERIFICA_POSIZIONE(d.testi[41], 0.2, 0.48);
        VERIFICA_POSIZIONE(d.testi[40], 0.2, 7.4);
    }
}

void TestPrinting::elencoCompleto() {
    StatoStampaElenco stato;
    const DocumentoStampato d =
        stampaDiretta({{"VERDI LUCA", "IDRAULICO", "02 555", "VIA PO 1", "20100", "MILANO", "MI"},
                       {"BIANCHI ANNA", "", "06 123", "VIA ROMA 2", "", "ROMA", "RM"}},
                      StampaElencoCompleto, &stato);
    QVERIFY(d.consegnato);
    QVERIFY(d.inPollici);
    QCOMPARE(d.pagine, 1);
    // Each entry takes two lines: number, surname, activity and, after two spaces, "Tel. " with
    // the telephone; then address, CAP, city and province. An empty activity or CAP keeps its
    // commas.
    QCOMPARE(
        d.righe(),
        QStringList({"STAMPA RUBRICA CON INDIRIZZI COMPLETI**********" + DataDiOggi(),
                     "1 BIANCHI ANNA, ,  Tel. 06 123", "VIA ROMA 2, , ROMA (RM)",
                     "2 VERDI LUCA, IDRAULICO,  Tel. 02 555", "VIA PO 1, 20100, MILANO (MI)"}));
    VERIFICA_POSIZIONE(d.testi[0], 0.2, 0.25);
    verificaCarattere(d.testi[0], 11, false);
    // Entries are 0.35 inches apart and an entry's second line lies 0.15 below its first: 0.45 and
    // 0.6 for BIANCHI, 0.8 and 0.95 for VERDI.
    const QList<double> y{0.45, 0.6, 0.8, 0.95};
    for (int i = 0; i < y.size(); ++i) {
        VERIFICA_POSIZIONE(d.testi[i + 1], 0.2, y[i]);
        verificaCarattere(d.testi[i + 1], 10, false);
    }
    // PosizioneY is the y of the last entry's first line, 0.8, not that of its second line.
    QCOMPARE(stato.NumeroVoce, 2);
    QVERIFY(vicini(stato.PosizioneY, 0.8));
}

void TestPrinting::elencoCompletoPagine_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<int>("pagine");
    // 30 entries a page: 31 rows need two pages, 61 need three.
    QTest::newRow("30, una pagina") << 30 << 1;
    QTest::newRow("31") << 31 << 2;
    QTest::newRow("61") << 61 << 3;
}

void TestPrinting::elencoCompletoPagine() {
    QFETCH(int, righe);
    QFETCH(int, pagine);
    const DocumentoStampato d = stampaDiretta(righeNumerate(righe), StampaElencoCompleto);
    QCOMPARE(d.pagine, pagine);
    QCOMPARE(d.testi.size(), 2 * righe + 1);
    for (int k = 1; k <= righe; ++k) {
        const TestoStampato& prima = d.testi[2 * k - 1];
        const TestoStampato& seconda = d.testi[2 * k];
        const int pagina = (k - 1) / 30 + 1;
        const int indice = (k - 1) % 30;
        // Later pages start at 0.2 instead of 0.45, since the heading is only on page 1; entry 31
        // lies at 0.2 and its second line at 0.35.
        const double y = (pagina == 1 ? 0.45 : 0.2) + 0.35 * indice;
        const QString n = QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0'));
        QCOMPARE(prima.testo, QStringLiteral("%1 COGNOME %2, ATT%2,  Tel. TEL%2").arg(k).arg(n));
        QCOMPARE(seconda.testo, QStringLiteral("VIA %1, 00%1, CITTA%1 (PR)").arg(n));
        QCOMPARE(prima.pagina, pagina);
        QCOMPARE(seconda.pagina, pagina);
        // y is compared with the looser 1e-6 tolerance, x with the default one.
        QVERIFY(vicini(prima.y, y, 1e-6) && vicini(prima.x, 0.2));
        QVERIFY(vicini(seconda.y, y + 0.15, 1e-6) && vicini(seconda.x, 0.2));
    }
}

void TestPrinting::ogniStampaNumerataDaUno() {
    DatabaseProva db;
    db.aggiungiRighe(righeNumerate(3));
    DialoghiScriptati dialoghi;
    // Three runs on the same source and state, answered 1, 1 and 2: two short lists and one full
    // list.
    dialoghi.rispondiTesto(QStringLiteral("1"));
    dialoghi.rispondiTesto(QStringLiteral("1"));
    dialoghi.rispondiTesto(QStringLiteral("2"));
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(EseguiSceltaStampaElenco(origine, stato));
    }
    QCOMPARE(registro.consegnati().size(), 3);
    // Every document starts again at entry 1 although the state is shared; a full list has 1 + 3 *
    // 2 texts and a short one 1 + 3, told apart by the double space before "Tel.".
    for (const DocumentoStampato& d : registro.documenti) {
        QVERIFY(d.testi[1].testo.startsWith(QStringLiteral("1 COGNOME 001,")));
        QCOMPARE(d.testi.size(), d.testi[1].testo.contains(QStringLiteral("  Tel.")) ? 7 : 4);
    }
}

void TestPrinting::busta_data() {
    QTest::addColumn<FormaBusta>("forma");
    QTest::addColumn<bool>("risponde");
    QTest::addColumn<QString>("intestazione");
    QTest::addColumn<QString>("stampata"); // empty: nothing printed
    QTest::addColumn<QString>("testoBox");
    QTest::addColumn<QString>("titoloBox");
    // q44 is 15 + 29 = 44 characters, the longest heading that still prints; q45 adds one and is
    // refused.
    const QString q44 = QStringLiteral("gentile signor ") + QString(29, QLatin1Char('x'));
    const QString q45 = q44 + QStringLiteral("y");
    const QString lunga = QStringLiteral(
        "ATTENZIONE! L'INTESTAZIONE ECCEDE I LIMITI DELLA BUSTA. LA STAMPA VERRA' ANNULLATA.");
    const auto el = FormaBusta::Elenco;
    const auto ri = FormaBusta::Ricerca;
    // The Elenco form prints the heading in capitals, the Ricerca form as typed; the last three
    // columns are the printed heading (empty when nothing prints) and the text and title of the
    // box shown instead.
    QTest::newRow("elenco: maiuscole") << el << true << "Egr. sig."
                                       << "EGR. SIG."
                                       << ""
                                       << "";
    QTest::newRow("ricerca: come scritta") << ri << true << "Egr. sig."
                                           << "Egr. sig."
                                           << ""
                                           << "";
    QTest::newRow("elenco: 44") << el << true << q44 << q44.toUpper() << ""
                                << "";
    QTest::newRow("ricerca: 44") << ri << true << q44 << q44 << ""
                                 << "";
    // An overlong heading shows the same warning in both forms, but as the title with no text for
    // Elenco and as the text under the title "Taccuvelo" for Ricerca.
    QTest::newRow("elenco: 45") << el << true << q45 << ""
                                << "" << lunga;
    QTest::newRow("ricerca: 45") << ri << true << q45 << "" << lunga << "Taccuvelo";
    // An empty heading and Annulla both end with a box titled "Operazione annullata" and no text.
    QTest::newRow("elenco: vuota") << el << true << ""
                                   << ""
                                   << ""
                                   << "Operazione annullata";
    QTest::newRow("ricerca: vuota") << ri << true << ""
                                    << ""
                                    << ""
                                    << "Operazione annullata";
    QTest::newRow("elenco: Annulla") << el << false << ""
                                     << ""
                                     << ""
                                     << "Operazione annullata";
    QTest::newRow("ricerca: Annulla") << ri << false << ""
                                      << ""
                                      << ""
                                      << "Operazione annullata";
}

void TestPrinting::busta() {
    QFETCH(FormaBusta, forma);
    QFETCH(bool, risponde);
    QFETCH(QString, intestazione);
    QFETCH(QString, stampata);
    QFETCH(QString, testoBox);
    QFETCH(QString, titoloBox);
    DatabaseProva db;
    db.aggiungiRighe(
        {{"ROSSI MARIO", "FABBRO", "06 999", "VIA VERDI 3", "00199", "ROMA", "RM", "SOLO NOTE"}});
    DialoghiScriptati dialoghi;
    if (risponde) {
        dialoghi.rispondiTesto(intestazione);
    }
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    QVERIFY(EseguiStampaBusta(origine, forma));

    // The first box is always the heading question, with no title and no proposed answer.
    const auto& domanda = dialoghi.boxes.first();
    QCOMPARE(domanda.tipo, DialoghiScriptati::Box::Domanda);
    QCOMPARE(domanda.testo, QStringLiteral("Scrivere un'intestazione, assicurarsi che la "
                                           "stampante sia accesa e premere Invio"));
    QCOMPARE(domanda.titolo, QString());
    QCOMPARE(domanda.rispostaProposta, QString());
    if (stampata.isEmpty()) {
        QCOMPARE(registro.documenti.size(), 0);
        QCOMPARE(dialoghi.boxes.size(), 2);
        const auto& box = dialoghi.boxes[1];
        QCOMPARE(box.tipo, DialoghiScriptati::Box::Messaggio);
        QCOMPARE(box.pulsanti, Pulsanti::Ok);
        QCOMPARE(box.testo, testoBox);
        QCOMPARE(box.titolo, titoloBox);
        return;
    }
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(registro.documenti.size(), 1);
    const DocumentoStampato& d = registro.documenti.first();
    QVERIFY(d.consegnato);
    QVERIFY(d.inPollici);
    QCOMPARE(d.pagine, 1);
    // Heading, name, address, then CAP, city and province; activity, telephone and note are left
    // out.
    QCOMPARE(d.righe(), QStringList({stampata, "ROSSI MARIO", "VIA VERDI 3", "00199 ROMA (RM)"}));
    // All four lines sit at x 1.25 inches, 0.2 apart from y 1.5, in 10 pt portrait.
    const QList<double> y{1.5, 1.7, 1.9, 2.1};
    for (int i = 0; i < 4; ++i) {
        VERIFICA_POSIZIONE(d.testi[i], 1.25, y[i]);
        verificaCarattere(d.testi[i], 10, false);
    }
}

void TestPrinting::bustaSenzaCapEdCampiStampati() {
    DatabaseProva db;
    db.aggiungiRighe(
        {{"NERI PIA", "SARTA", "011 42", "CORSO FRANCIA 9", "", "TORINO", "TO", "CITOFONO"}});
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("Gentile"));
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StampaBusta(origine, FormaBusta::Ricerca);
    const QStringList righe = registro.documenti.first().righe();
    // An empty CAP still leaves the space before the city, so the last line starts with a blank.
    QCOMPARE(righe, QStringList({"Gentile", "NERI PIA", "CORSO FRANCIA 9", " TORINO (TO)"}));
    for (const char* assente : {"SARTA", "011 42", "CITOFONO"}) {
        QVERIFY(!righe.join(QLatin1Char('\n')).contains(QLatin1String(assente)));
    }
}

void TestPrinting::bustaRigaComeSalvata() {
    DatabaseProva db;
    db.aggiungiRighe({{"ALFA", "", "", "VIA UNO", "11111", "ASTI", "AT"},
                      {"BETA", "", "", "VIA DUE", "22222", "BARI", "BA"}});
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("Spett."));
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    // The editor is bound before the source opens; after moving to BETA, the second row by
    // surname, its text is changed without saving, and the envelope still prints the stored "VIA
    // DUE".
    CampoLegato via(3, 33);
    origine.LegaEditor(&via);
    origine.ApriOrigine(QueryElenco);
    origine.MuoviSuccessivo();
    via.setText(QStringLiteral("VIA CAMBIATA MA NON SALVATA"));
    StampaBusta(origine, FormaBusta::Elenco);
    QCOMPARE(registro.documenti.first().righe(),
             QStringList({"SPETT.", "BETA", "VIA DUE", "22222 BARI (BA)"}));
}

void TestPrinting::mittente() {
    DatabaseProva db;
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente='STUDIO BIANCHI', "
                             "Indirizzo='VIA GARIBALDI 7', Cap='50100', Citta='FIRENZE', "
                             "Provincia='FI'"));
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryMittente);
    // The source is placed on its row before printing; EseguiStampaMittente itself shows no box,
    // so the reminder seen in the menu test is not shown by this function.
    origine.MuoviPrimo();
    QVERIFY(EseguiStampaMittente(origine));
    QCOMPARE(dialoghi.boxes.size(), 0);
    const DocumentoStampato& d = registro.documenti.first();
    QVERIFY(d.consegnato);
    QVERIFY(d.inPollici);
    QCOMPARE(d.righe(), QStringList({"STUDIO BIANCHI", "VIA GARIBALDI 7", "50100 FIRENZE (FI)"}));
    // Three lines at x 1.75 inches, 0.15 apart from y 0.15, drawn under the wait cursor, which is
    // gone once printing returns.
    const QList<double> y{0.15, 0.30, 0.45};
    for (int i = 0; i < 3; ++i) {
        VERIFICA_POSIZIONE(d.testi[i], 1.75, y[i]);
        verificaCarattere(d.testi[i], 10, false);
        QVERIFY(d.testi[i].inAttesa);
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestPrinting::mittenteSenzaRiga() {
    DatabaseProva db;
    db.esegui(QStringLiteral("DELETE FROM Mittente"));
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryMittente);
    // With no sender row it returns false after one "Errore" box, and nothing is delivered.
    QVERIFY(!EseguiStampaMittente(origine));
    QCOMPARE(registro.consegnati().size(), 0);
    QCOMPARE(dialoghi.titoli(), QStringList({"Errore"}));
}

void TestPrinting::guastoANuovoDocumentoAnnullato() {
    DatabaseProva db;
    db.aggiungiRighe(righeNumerate(10));
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("1"));
    RegistroStampe registro;
    // The recording surface fails at this row of the document; the document is then cancelled
    // rather than delivered, and the error box follows the list question.
    registro.fallisciAllaRiga = 5;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    QVERIFY(!EseguiSceltaStampaElenco(origine, stato));
    QCOMPARE(registro.documenti.size(), 1);
    QVERIFY(registro.documenti.first().annullato);
    QVERIFY(!registro.documenti.first().consegnato);
    QCOMPARE(dialoghi.boxes.size(), 2);
    QCOMPARE(dialoghi.boxes[1].titolo, QStringLiteral("Errore"));
    // The error text starts like a printer failure with an empty description.
    QVERIFY(dialoghi.boxes[1].testo.startsWith(erroreStampante({})));
}

// The real print system, looked for where no server listens: a clear failure, nothing printed.
void TestPrinting::nessunaStampante() {
    QTemporaryDir cartella;
    // No RegistroStampe is created here, so printing is not recorded; CUPS is pointed at a socket
    // path inside an empty temporary folder.
    impostaCartellaModuli(QStringLiteral(CARTELLA_MODULO));
    cupsSetServer(cartella.filePath(QStringLiteral("nessuno.sock")).toUtf8().constData());
    DatabaseProva db;
    db.aggiungiRighe(righeNumerate(1));
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("Gentile"));
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    const bool fatta = EseguiStampaBusta(origine, FormaBusta::Elenco);
    // Both settings are undone before any check, because a failing QVERIFY returns at once and
    // would leave them in place for the following tests.
    cupsSetServer(nullptr);
    impostaCartellaModuli(QString());
    QVERIFY(!fatta);
    QCOMPARE(dialoghi.boxes.size(), 2);
    QCOMPARE(dialoghi.boxes[1].titolo, QStringLiteral("Errore"));
    // The message begins with the printer error whose description says the system's CUPS service
    // is not running.
    QVERIFY(dialoghi.boxes[1].testo.startsWith(
        erroreStampante(QStringLiteral("Il servizio di stampa del sistema (CUPS) non è in "
                                       "esecuzione"))));
}

// Envelope and short list painted into PDF files and read back with pdftotext. Each line's
// first word is found by its text; pdftotext's yMin is the baseline less the font's ascent,
// which is the same ascent the surface puts between the position and the baseline, so yMin
// stands for the line's top.
void TestPrinting::pdfBustaEdElenco() {
    // The test needs pdftotext on the path to read the files back.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QSKIP("pdftotext missing");
    }
    QTemporaryDir cartella;
    QList<QString> file;
    std::vector<std::unique_ptr<QPdfWriter>> stampanti;
    // Each surface the printing code asks for gets its own file, stampa0.pdf then stampa1.pdf, at
    // 1200 dpi on A4 with no margins, so inch positions count from the paper edge; the writers
    // stay in stampanti because SuperficieStampante receives only a raw pointer.
    impostaFabbricaSuperficie([&]() -> std::unique_ptr<SuperficieStampa> {
        file << cartella.filePath(QStringLiteral("stampa%1.pdf").arg(file.size()));
        auto p = std::make_unique<QPdfWriter>(file.last());
        p->setResolution(1200);
        p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
        stampanti.push_back(std::move(p));
        return std::make_unique<SuperficieStampante>(stampanti.back().get());
    });
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "", "06-1", "VIA VERDI 3", "00199", "ROMA", "RM"},
                      {"VERDI LUCA", "", "02-2", "VIA PO 1", "20100", "MILANO", "MI"}});
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("Egregio"));
    dialoghi.rispondiTesto(QStringLiteral("1"));
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    const bool bustaFatta = EseguiStampaBusta(origine, FormaBusta::Elenco);
    StatoStampaElenco stato;
    const bool elencoFatto = EseguiSceltaStampaElenco(origine, stato);
    // The factory captures locals by reference, so it is removed before any check can return from
    // the test.
    impostaFabbricaSuperficie({});
    QVERIFY(bustaFatta && elencoFatto);
    QCOMPARE(file.size(), 2);

    // Positions are in inches, found by the word's text on the page, with 0.03 of tolerance.
    auto verifica = [](const PaginaPdf& p, const QString& parola, double x, double y) {
        const Parola* w = trova(p, parola);
        QVERIFY2(w, qPrintable(parola));
        QVERIFY2(std::abs(w->x - x) <= 0.03 && std::abs(w->y - y) <= 0.03,
                 qPrintable(QStringLiteral("%1 a (%2, %3), attesa (%4, %5)")
                                .arg(parola)
                                .arg(w->x)
                                .arg(w->y)
                                .arg(x)
                                .arg(y)));
    };
    const QList<PaginaPdf> busta = leggiPdf(file[0]);
    QCOMPARE(busta.size(), 1);
    // The envelope page is portrait, the list page landscape.
    QVERIFY(busta[0].altezza > busta[0].larghezza);
    verifica(busta[0], QStringLiteral("EGREGIO"), 1.25, 1.5);
    verifica(busta[0], QStringLiteral("ROSSI"), 1.25, 1.7);
    verifica(busta[0], QStringLiteral("VIA"), 1.25, 1.9);
    verifica(busta[0], QStringLiteral("00199"), 1.25, 2.1);

    const QList<PaginaPdf> elenco = leggiPdf(file[1]);
    QCOMPARE(elenco.size(), 1);
    QVERIFY(elenco[0].larghezza > elenco[0].altezza);
    // Courier New advances 0.6 em a character: "1 " puts the surname 1.2 em to the right.
    const double em11 = 11.0 / 72;
    verifica(elenco[0], QStringLiteral("STAMPA"), 0.2, 0.0);
    // Entries 1 and 2 lie at 0.38 and 0.56, the 0.2 + 0.18 k spacing of elencoBreve.
    verifica(elenco[0], QStringLiteral("1"), 0.2, 0.38);
    verifica(elenco[0], QStringLiteral("ROSSI"), 0.2 + 1.2 * em11, 0.38);
    verifica(elenco[0], QStringLiteral("2"), 0.2, 0.56);
    verifica(elenco[0], QStringLiteral("VERDI"), 0.2 + 1.2 * em11, 0.56);
}

// The heading is drawn, then reading the row fails: no file comes out at all.
void TestPrinting::pdfGuastoAMetaNonEsceNulla() {
    QTemporaryDir cartella;
    const QString pdf = cartella.filePath(QStringLiteral("busta.pdf"));
    QPdfWriter stampante(pdf);
    impostaFabbricaSuperficie([&]() -> std::unique_ptr<SuperficieStampa> {
        return std::make_unique<SuperficieStampante>(&stampante);
    });
    DatabaseProva db; // no address rows: no current row to read
    DialoghiScriptati dialoghi;
    dialoghi.rispondiTesto(QStringLiteral("Egregio"));
    OrigineRecord origine(db.percorso());
    origine.Apri();
    origine.ImpostaQuery(QueryElenco);
    const bool fatta = EseguiStampaBusta(origine, FormaBusta::Ricerca);
    impostaFabbricaSuperficie({});
    QVERIFY(!fatta);
    // The question has no title, and the failure box that follows is titled "Errore".
    QCOMPARE(dialoghi.titoli(), QStringList({"", "Errore"}));
    // Although the heading was already drawn, no PDF file exists.
    QVERIFY(!QFile::exists(pdf));
}

void TestPrinting::pdfStampanteCheNonParte() {
    QTemporaryDir cartella;
    // The folder "manca" does not exist in the temporary directory, so the writer cannot open its
    // file.
    QPdfWriter stampante(cartella.filePath(QStringLiteral("manca/busta.pdf")));
    SuperficieStampante s(&stampante);
    s.ScalaPollici();
    s.StampaRiga(QStringLiteral("PROVA"));
    // QPainter's warning is declared as expected, so QtTest does not report it as unexpected
    // output.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    try {
        // The failure surfaces only at FineDocumento, as an ErroreTaccuvelo from "Stampante"
        // numbered 482; QFAIL covers the case where nothing is thrown.
        s.FineDocumento();
        QFAIL("the document went nowhere");
    } catch (const ErroreTaccuvelo& e) {
        QCOMPARE(e.record().origine, QStringLiteral("Stampante"));
        QCOMPARE(e.record().numero, 482);
    }
}

namespace {
// Rows with every column at its longest: 32, 19, 33, 33, 5, 25 and 2 characters.
QList<QStringList> righeLunghe(int quante) {
    QList<QStringList> r;
    for (int i = 1; i <= quante; ++i) {
        // Four digits, "C0001" to "C1200", keep all 1200 rows in numbering order; with 27 W the
        // surname reaches 32 characters.
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        r << QStringList{QStringLiteral("C") + n + QString(27, QLatin1Char('W')),
                         QString(19, QLatin1Char('W')),
                         QString(33, QLatin1Char('9')),
                         QString(33, QLatin1Char('W')),
                         QStringLiteral("00184"),
                         QString(25, QLatin1Char('W')),
                         QStringLiteral("WW"),
                         QString()};
    }
    return r;
}
} // namespace

void TestPrinting::elenchiSuOgniCarta_data() {
    QTest::addColumn<QPageSize>("carta");
    // Margins are in points: 18 pt is a quarter inch.
    QTest::addColumn<QMarginsF>("margini"); // points
    QTest::addColumn<bool>("completo");
    QTest::addColumn<bool>("lunghe");
    // Full pages hold 40 short or 30 full entries, checked only for A4 and Letter with short
    // texts.
    QTest::addColumn<int>("perPagina"); // entries on a full page, 0: not checked
    const QMarginsF nessuno;
    const QMarginsF quarto(18, 18, 18, 18);
    for (const bool completo : {false, true}) {
        const char* l = completo ? "completo" : "breve";
        const int pieno = completo ? 30 : 40;
        QTest::addRow("%s, A4", l)
            << QPageSize(QPageSize::A4) << nessuno << completo << false << pieno;
        QTest::addRow("%s, Letter", l)
            << QPageSize(QPageSize::Letter) << nessuno << completo << false << pieno;
        QTest::addRow("%s, A4, testi lunghi", l)
            << QPageSize(QPageSize::A4) << nessuno << completo << true << 0;
        QTest::addRow("%s, Letter con margini di un quarto di pollice, testi lunghi", l)
            << QPageSize(QPageSize::Letter) << quarto << completo << true << 0;
        QTest::addRow("%s, Legal", l)
            << QPageSize(QPageSize::Legal) << quarto << completo << true << 0;
        QTest::addRow("%s, busta C5", l)
            << QPageSize(QPageSize::EnvelopeC5) << nessuno << completo << true << 0;
        QTest::addRow("%s, busta DL", l)
            << QPageSize(QPageSize::EnvelopeDL) << quarto << completo << true << 0;
        QTest::addRow("%s, busta C6", l)
            << QPageSize(QPageSize::EnvelopeC6) << nessuno << completo << false << 0;
    }
}

// On any paper every row prints exactly once, in order, and every piece of text stands inside
// the printable area: a page ends before an entry that would cross its bottom, a line that
// would cross the right edge goes on below. On A4 and Letter a page holds its 40 or 30 entries.
void TestPrinting::elenchiSuOgniCarta() {
    QFETCH(QPageSize, carta);
    QFETCH(QMarginsF, margini);
    QFETCH(bool, completo);
    QFETCH(bool, lunghe);
    QFETCH(int, perPagina);
    // 1200 rows run over many pages on every paper.
    constexpr int Righe = 1200;
    DatabaseProva db;
    db.aggiungiRighe(lunghe ? righeLunghe(Righe) : righeNumerate(Righe));
    RegistroStampe registro;
    // The recording surface lays out the document on the given paper and margins.
    registro.carta = carta;
    registro.margini = margini;
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    if (completo) {
        StampaElencoCompleto(origine, stato);
    } else {
        StampaElenco(origine, stato);
    }
    const DocumentoStampato& d = registro.documenti.first();
    QVERIFY(d.consegnato);

    // A second surface set to the same paper, margins and, for the short list, landscape gives the
    // printable width and height that the texts are checked against.
    SuperficieRegistrata misura(registro);
    misura.ImpostaCarta(carta, margini);
    if (!completo) {
        misura.ImpostaOrizzontale();
    }
    const double larghezza = misura.LarghezzaStampabile();
    const double altezza = misura.AltezzaStampabile();
    // An entry's first line starts with its number and a surname beginning with C, in both row
    // sets; the heading is excluded by the test below.
    static const QRegularExpression inizioVoce(QStringLiteral("^(\\d+) C"));
    QList<int> numeri;
    // Indexed by page number starting from 1, so one extra slot.
    QList<int> vociSuPagina(d.pagine + 1, 0);
    for (const TestoStampato& t : d.testi) {
        // Each text's box must fit within the printable area, with 1e-9 of slack for rounding.
        QVERIFY2(t.x >= 0 && t.x + t.larghezza <= larghezza + 1e-9 && t.y >= 0 &&
                     t.y + t.altezza <= altezza + 1e-9,
                 qPrintable(QStringLiteral("%1 a (%2, %3), pagina %4")
                                .arg(t.testo)
                                .arg(t.x)
                                .arg(t.y)
                                .arg(t.pagina)));
        const QRegularExpressionMatch m = inizioVoce.match(t.testo);
        if (m.hasMatch() && !t.testo.startsWith(QLatin1String("STAMPA"))) {
            numeri << m.captured(1).toInt();
            ++vociSuPagina[t.pagina];
        }
    }
    // Every entry number from 1 to 1200 appears exactly once and in order.
    QCOMPARE(numeri.size(), Righe);
    for (int i = 0; i < Righe; ++i) {
        QCOMPARE(numeri[i], i + 1);
    }
    if (perPagina > 0) {
        // The last page is not compared, since it may hold fewer entries.
        for (int p = 1; p < d.pagine; ++p) {
            QCOMPARE(vociSuPagina[p], perPagina);
        }
    }
}

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
