// SPDX-License-Identifier: GPL-3.0-or-later
// The printouts on the print system: its states and refusals, the printer's paper and printable
// area, the job names, and the header date.
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/LetturaPdf.h"
#include "comune/SistemaStampaFinto.h"
#include "cups/SistemaStampaCups.h"
#include "printing/Stampe.h"
#include "printing/SuperficieRegistrata.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The printouts the helpers below take as an int. Elenco and ElencoCompleto run the same handler
// and differ only in the answer rispondiPer scripts for its prompt.
enum Stampa { Busta, Elenco, ElencoCompleto, Mittente };

// Runs one printout as its handler does, on a database with two address rows and a sender.
bool esegui(int stampa) {
    // Each call builds its own database, so two printouts run one after the other in a test both
    // start from the same two rows and the same sender.
    DatabaseProva db;
    // The envelope words cartaEdOrigine looks for (ROSSI, VIA, 00199) are fields of the ROSSI
    // MARIO row.
    db.aggiungiRighe({{"ROSSI MARIO", "", "06-1", "VIA VERDI 3", "00199", "ROMA", "RM"},
                      {"VERDI LUCA", "", "02-2", "VIA PO 1", "20100", "MILANO", "MI"}});
    // The sender words checked on the sender printout (STUDIO, VIA, 50100) come from this update
    // of the single Mittente row.
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente='STUDIO BIANCHI', "
                             "Indirizzo='VIA GARIBALDI 7', Cap='50100', Citta='FIRENZE', "
                             "Provincia='FI'"));
    OrigineRecord origine(db.percorso());
    // Only the list handler takes this state; the envelope and sender branches leave it unused.
    StatoStampaElenco stato;
    // Each branch opens the query its printout reads. Only the sender branch moves to the first
    // record before calling its handler. The tests read a true return as a job handed to the print
    // system and false as a printout stopped with a box.
    switch (stampa) {
    case Busta:
        origine.ApriOrigine(QStringLiteral("select * from Rubrica order by cognome"));
        return EseguiStampaBusta(origine, FormaBusta::Elenco);
    case Elenco:
    case ElencoCompleto:
        origine.ApriOrigine(QStringLiteral("select * from Rubrica order by cognome"));
        return EseguiSceltaStampaElenco(origine, stato);
    default:
        origine.ApriOrigine(QStringLiteral("select * from Mittente"));
        origine.MuoviPrimo();
        return EseguiStampaMittente(origine);
    }
}

// The answers each printout asks for.
void rispondiPer(DialoghiScriptati& dialoghi, int stampa) {
    // Mittente gets no scripted answer: the tests that print the sender queue none.
    if (stampa == Busta) {
        // The heading text the envelope asks for; cartaEdOrigine queues a longer one itself.
        dialoghi.rispondiTesto(QStringLiteral("Egregio"));
    } else if (stampa == Elenco) {
        // Answer "1" gives the short list. elencoOrizzontaleDentroIMargini finds its page in
        // landscape.
        dialoghi.rispondiTesto(QStringLiteral("1"));
    } else if (stampa == ElencoCompleto) {
        // Answer "2" gives the full list, whose page elencoOrizzontaleDentroIMargini finds
        // upright.
        dialoghi.rispondiTesto(QStringLiteral("2"));
    }
}

// Builds the whole expected box text by passing the description through the same TestoErrore the
// printouts use, with number 482 and source "Stampante". Each comparison therefore also covers the
// number and source, not only the wording.
QString testoErrore(const QString& descrizione) {
    RecordErrore r;
    r.numero = 482;
    r.origine = QStringLiteral("Stampante");
    r.descrizione = descrizione;
    return TestoErrore(r);
}

// Checks that the first word reading `parola` stands at (x, y) inches within 0.02 inch.
void verificaParola(const PaginaPdf& p, const QString& parola, double x, double y) {
    // trova yields null when no word matches. QVERIFY2 then fails, naming the word, before w is
    // dereferenced. A failing check returns from this helper only; the calling test keeps running
    // but is already marked failed.
    const Parola* w = trova(p, parola);
    QVERIFY2(w, qPrintable(parola));
    // The two axes are checked separately, each within 0.02 inch (about 1.4 points). A word right
    // in x but off in y fails.
    QVERIFY2(std::abs(w->x - x) <= 0.02 && std::abs(w->y - y) <= 0.02,
             qPrintable(QStringLiteral("%1 a (%2, %3), attesa (%4, %5)")
                            .arg(parola)
                            .arg(w->x)
                            .arg(w->y)
                            .arg(x)
                            .arg(y)));
}

// Shared by the states table and by invioRifiutato, where a service that drops during the send
// gives the same text as one never running.
const QString NonInEsecuzione = QStringLiteral(
    "Il servizio di stampa del sistema (CUPS) non è in esecuzione: la stampa non è stata "
    "inviata. Avviare il servizio di stampa e ripetere la stampa.");
const QString NonAccetta = QStringLiteral(
    "La stampante \"Ufficio\" non accetta lavori: la stampa non è stata inviata. Abilitare la "
    "stampante ad accettare lavori nelle impostazioni di stampa del sistema e ripetere la "
    "stampa.");

// Expected when the state question gets no answer: servizioTrattenuto with a held question, and
// servizioMuto.
const QString NonRisponde = QStringLiteral(
    "Il servizio di stampa del sistema (CUPS) non risponde: la stampa non è stata inviata. "
    "Attendere qualche istante o riavviare il servizio di stampa, poi ripetere la stampa.");
// Expected when the send itself gets no confirmation. Unlike NonRisponde, it names the printer and
// asks to check the queue, since a job may have gone through.
const QString NonConferma = QStringLiteral(
    "Il servizio di stampa del sistema (CUPS) non risponde: non ha confermato la stampa inviata "
    "alla stampante \"Ufficio\". Controllare la coda di stampa nelle impostazioni di stampa del "
    "sistema prima di ripetere la stampa.");

// Counts the turns of the window's event loop while it lives: repaints would be served.
struct TurniDelCiclo {
    // The timer fires only when an event loop runs it. A count above zero after a blocking
    // printout shows the loop kept turning while the printout waited.
    TurniDelCiclo() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++turni; });
        timer.start(20);
    }
    QTimer timer;
    // Timeouts counted since construction. The tests read it only after esegui returns.
    int turni = 0;
};

} // namespace

// QTest runs the private slots in the order declared here. This is why moduloMancante is listed
// first.
class TestPrintingSistema : public QObject {
    Q_OBJECT
  private slots:
    // First: once the module is loaded, a process keeps it.
    void moduloMancante();
    void servizioDalModulo();
    void statiDelSistema_data();
    void statiDelSistema();
    void invioRifiutato_data();
    void invioRifiutato();
    void mittenteVuoto();
    void documentoNonScritto();
    void servizioNonInstallato();
    void servizioTrattenuto_data();
    void servizioTrattenuto();
    void servizioMuto();
    void cartaEdOrigine_data();
    void cartaEdOrigine();
    void elencoOrizzontaleDentroIMargini_data();
    void elencoOrizzontaleDentroIMargini();
    void nomiDeiLavori_data();
    void nomiDeiLavori();
    void dataBreve_data();
    void dataBreve();
    void dataDiOggiSenzaLingua();
    void stampanteRichiestaMancante_data();
    void stampanteRichiestaMancante();
    void variabiliDellaStampante_data();
    void variabiliDellaStampante();
};

// Each row sets one state of the fake print system, the printout to try, and the description the
// box must carry.
void TestPrintingSistema::statiDelSistema_data() {
    QTest::addColumn<int>("stampa");
    QTest::addColumn<bool>("servizio");
    QTest::addColumn<QStringList>("stampanti");
    QTest::addColumn<QString>("predefinita");
    QTest::addColumn<bool>("accetta");
    QTest::addColumn<bool>("ferma");
    QTest::addColumn<QString>("descrizione");
    const QStringList una{"Ufficio"};
    // Ufficio is the single printer in `una` and its default in the "ferma" rows, so the text
    // names it.
    const QString ferma = QStringLiteral(
        "La stampante \"Ufficio\" è ferma: una stampa inviata resterebbe in coda senza uscire, "
        "perciò non è stata inviata. Riavviare la stampante nelle impostazioni di stampa del "
        "sistema e ripetere la stampa.");
    // With the service off, the printer list and default stay empty. The service state alone must
    // decide the message, for the envelope and sender printouts alike.
    QTest::newRow("servizio spento, busta")
        << int(Busta) << false << QStringList() << QString() << true << false << NonInEsecuzione;
    QTest::newRow("servizio spento, mittente")
        << int(Mittente) << false << QStringList() << QString() << true << false << NonInEsecuzione;
    // Service running but no printers at all: the message asks to install one rather than to
    // choose a default.
    QTest::newRow("nessuna stampante")
        << int(Busta) << true << QStringList() << QString() << true << false
        << QStringLiteral("Nessuna stampante installata. Installare una stampante e impostarla "
                          "come predefinita.");
    // Printers exist but none is default. The message lists them in the order given: Ufficio
    // first, then Buste DL.
    QTest::newRow("stampanti senza predefinita")
        << int(Elenco) << true << QStringList{"Ufficio", "Buste DL"} << QString() << true << false
        << QStringLiteral("Nessuna stampante è impostata come predefinita. Stampanti "
                          "installate: \"Ufficio\", \"Buste DL\". Impostarne una come "
                          "predefinita nelle impostazioni di stampa del sistema e ripetere la "
                          "stampa.");
    // The rows keep accetta true wherever ferma is tested and ferma false wherever accetta is
    // false. Each row thus shows one state only.
    QTest::newRow("non accetta lavori, busta")
        << int(Busta) << true << una << "Ufficio" << false << false << NonAccetta;
    QTest::newRow("non accetta lavori, elenco completo")
        << int(ElencoCompleto) << true << una << "Ufficio" << false << false << NonAccetta;
    QTest::newRow("ferma, busta") << int(Busta) << true << una << "Ufficio" << true << true
                                  << ferma;
    QTest::newRow("ferma, mittente")
        << int(Mittente) << true << una << "Ufficio" << true << true << ferma;
}

// Each state is told before anything is painted: one box "Errore" with its cause, no job.
void TestPrintingSistema::statiDelSistema() {
    QFETCH(int, stampa);
    QFETCH(bool, servizio);
    QFETCH(QStringList, stampanti);
    QFETCH(QString, predefinita);
    QFETCH(bool, accetta);
    QFETCH(bool, ferma);
    QFETCH(QString, descrizione);
    // The fake's fields are set before any printout runs. The tests expect the jobs sent while it
    // lives to appear in sistema.lavori.
    SistemaStampaFinto sistema;
    sistema.stato.servizioAttivo = servizio;
    sistema.stato.stampanti = stampanti;
    sistema.stato.predefinita = predefinita;
    sistema.stato.accettaLavori = accetta;
    sistema.stato.ferma = ferma;
    DialoghiScriptati dialoghi;
    // The prompt answers are queued even though a refusal is expected.
    rispondiPer(dialoghi, stampa);
    QVERIFY(!esegui(stampa));
    // No job recorded: the state is checked before anything is sent.
    QVERIFY(sistema.lavori.isEmpty());
    QVERIFY(!dialoghi.boxes.isEmpty());
    QCOMPARE(dialoghi.boxes.last().titolo, QStringLiteral("Errore"));
    QCOMPARE(dialoghi.boxes.last().testo, testoErrore(descrizione));
    // Exactly one box titled Errore, so the refusal is not reported twice along the way.
    QCOMPARE(dialoghi.titoli().count(QStringLiteral("Errore")), 1);
}

// The reason goes through an int column and is cast back in invioRifiutato.
void TestPrintingSistema::invioRifiutato_data() {
    QTest::addColumn<int>("motivo");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QString>("descrizione");
    // Rows without a printer message expect a description with no parentheses.
    QTest::newRow("non accetta") << int(EsitoInvio::NonAccetta) << QString() << NonAccetta;
    QTest::newRow("servizio caduto")
        << int(EsitoInvio::ServizioSpento) << QString() << NonInEsecuzione;
    QTest::newRow("nessuna risposta all'invio")
        << int(EsitoInvio::NonRisponde) << QString() << NonConferma;
    // With Fermo and Altro, the printer's own message appears in parentheses inside the
    // description.
    QTest::newRow("lavoro fermo alla stampante")
        << int(EsitoInvio::Fermo) << QStringLiteral("Unable to open serial port")
        << QStringLiteral("La stampante \"Ufficio\" non riesce a stampare (Unable to open serial "
                          "port): il documento è fermo nella coda di stampa. Controllare la "
                          "stampante e il suo collegamento, poi riprendere o annullare la stampa "
                          "nelle impostazioni di stampa del sistema.");
    QTest::newRow("lavoro annullato dalla stampante")
        << int(EsitoInvio::Annullato) << QString()
        << QStringLiteral("La stampante \"Ufficio\" non ha stampato il documento: la stampa è "
                          "stata annullata. Controllare la stampante e ripetere la stampa.");
    QTest::newRow("altro rifiuto")
        << int(EsitoInvio::Altro) << QStringLiteral("Documento non valido")
        << QStringLiteral("La stampante \"Ufficio\" ha rifiutato la stampa (Documento non "
                          "valido): la stampa non è stata eseguita. Controllare la stampante e "
                          "ripetere la stampa.");
}

// The print system refuses the finished document: the refusal is reported, not a success.
void TestPrintingSistema::invioRifiutato() {
    QFETCH(int, motivo);
    QFETCH(QString, messaggio);
    QFETCH(QString, descrizione);
    SistemaStampaFinto sistema;
    // esito is what the fake answers to the send of the finished document.
    sistema.esito = EsitoInvio{static_cast<EsitoInvio::Motivo>(motivo), messaggio};
    DialoghiScriptati dialoghi;
    rispondiPer(dialoghi, Busta);
    QVERIFY(!esegui(Busta));
    // One job is recorded, so the refusal arrives after the document was handed over, unlike the
    // states checked beforehand.
    QCOMPARE(sistema.lavori.size(), 1);
    // Exactly two dialogs in this order, one with an empty title and then the Errore box. No third
    // box follows the refusal.
    QCOMPARE(dialoghi.titoli(), QStringList({"", "Errore"}));
    QCOMPARE(dialoghi.boxes.last().testo, testoErrore(descrizione));
}

// The disk takes only the first kilobyte of the document: a cut document is not handed to the
// printer, and the user is told why.
void TestPrintingSistema::documentoNonScritto() {
    // Only the sender printout runs here, straight on the database's Mittente row, without the
    // esegui helper.
    SistemaStampaFinto sistema;
    DatabaseProva db;
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente='STUDIO BIANCHI'"));
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QStringLiteral("select * from Mittente"));
    origine.MuoviPrimo();
    DialoghiScriptati dialoghi;
    // The current file-size limit is saved so it can be put back right after the printout.
    rlimit prima{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &prima), 0);
    // When a write passes RLIMIT_FSIZE, SIGXFSZ by default ends the process. Ignored, the write
    // fails instead, and the printout sees the error. The previous handler is kept to restore it.
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    rlimit piccolo = prima;
    // With 1024 bytes as the soft limit, any document larger than a kilobyte is cut.
    piccolo.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &piccolo), 0);
    const bool fatta = EseguiStampaMittente(origine);
    // The limit and the handler are restored before any check. A failing QVERIFY returns early,
    // and would otherwise leave the rest of the run limited.
    setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);
    QVERIFY(!fatta);
    QVERIFY(sistema.lavori.isEmpty());
    // Only the start of the message is compared: the text after the parenthesis carries the
    // system's own error and can vary.
    QVERIFY2(dialoghi.boxes.last().testo.contains(
                 QStringLiteral("Impossibile preparare la stampa: il documento non è stato "
                                "scritto (")),
             qPrintable(dialoghi.boxes.last().testo));
}

// A machine without the print server: the box names the package to install.
void TestPrintingSistema::servizioNonInstallato() {
    SistemaStampaFinto sistema;
    // The fake's starting state is replaced by a default-constructed one, so servizioInstallato is
    // the only field this test sets.
    sistema.stato = StatoSistemaStampa{};
    sistema.stato.servizioInstallato = false;
    DialoghiScriptati dialoghi;
    // The sender printout needs no scripted answer, so none is queued.
    QVERIFY(!esegui(Mittente));
    QVERIFY(sistema.lavori.isEmpty());
    QCOMPARE(dialoghi.boxes.last().testo,
             testoErrore(QStringLiteral(
                 "Il servizio di stampa del sistema (CUPS) non è installato: la stampa non è "
                 "stata inviata. Installare il pacchetto cups (sudo apt install cups), aggiungere "
                 "la stampante nelle impostazioni di stampa del sistema e ripetere la stampa.")));
}

// Without the program's print module nothing is sent, and the user is told to reinstall.
void TestPrintingSistema::moduloMancante() {
    // An empty temporary folder given as the module folder: the print module cannot be found
    // there.
    const QTemporaryDir vuota;
    impostaCartellaModuli(vuota.path());
    DialoghiScriptati dialoghi;
    // No fake print system here. The printout must stop at loading the module.
    const bool stampato = esegui(Mittente);
    // The module folder is reset before the checks, so a failure does not leave later tests
    // pointing at the empty folder.
    impostaCartellaModuli(QString());
    QVERIFY(!stampato);
    QCOMPARE(dialoghi.boxes.last().testo,
             testoErrore(QStringLiteral(
                 "Impossibile caricare libtaccuvelo-cups.so, la parte del programma che parla "
                 "con il servizio di stampa: la stampa non è stata inviata. Reinstallare il "
                 "programma.")));
}

// The print service the printouts ask is the module's: it sees the same print system as
// libcups itself.
void TestPrintingSistema::servizioDalModulo() {
    // Loads the real module from CARTELLA_MODULO, reads the system state through it, and resets
    // the folder before building the direct libcups reader.
    impostaCartellaModuli(QStringLiteral(CARTELLA_MODULO));
    const StatoSistemaStampa modulo = sistemaStampa().Stato();
    impostaCartellaModuli(QString());
    const StatoSistemaStampa diretto = SistemaStampaCups().Stato();
    // The four fields compared are the same on any machine, whether or not a print service runs.
    QCOMPARE(modulo.servizioAttivo, diretto.servizioAttivo);
    QCOMPARE(modulo.servizioInstallato, diretto.servizioInstallato);
    QCOMPARE(modulo.stampanti, diretto.stampanti);
    QCOMPARE(modulo.predefinita, diretto.predefinita);
}

// A book whose sender table another tool left empty: the box says so, nothing is sent.
void TestPrintingSistema::mittenteVuoto() {
    SistemaStampaFinto sistema;
    DatabaseProva db;
    // Deletes every sender row. Unlike esegui, no MuoviPrimo follows, since there is no record to
    // move to.
    db.esegui(QStringLiteral("DELETE FROM Mittente"));
    OrigineRecord origine(db.percorso());
    origine.ApriOrigine(QStringLiteral("select * from Mittente"));
    DialoghiScriptati dialoghi;
    QVERIFY(!EseguiStampaMittente(origine));
    QVERIFY(sistema.lavori.isEmpty());
    QCOMPARE(dialoghi.boxes.last().testo,
             testoErrore(QStringLiteral("Non c'è un mittente da stampare: la tabella Mittente "
                                        "del database è vuota. Inserirlo con \"Inserisci "
                                        "mittente\" e ripetere la stampa.")));
}

void TestPrintingSistema::servizioTrattenuto_data() {
    // true holds the state question; false lets the question pass and holds the send.
    QTest::addColumn<bool>("stato");
    QTest::addColumn<QString>("descrizione");
    QTest::newRow("nessuna risposta alla domanda") << true << NonRisponde;
    QTest::newRow("nessuna risposta all'invio") << false << NonConferma;
}

// A print service that hangs is given up on after a while, the windows' event loop turning
// meanwhile; the user is told it does not answer.
void TestPrintingSistema::servizioTrattenuto() {
    QFETCH(bool, stato);
    QFETCH(QString, descrizione);
    // The service wait is made short, so the held service is given up on quickly. It is set back
    // to 1 right after esegui and before the checks.
    impostaAttesaServizio(0.05);
    SistemaStampaFinto sistema;
    // Exactly one of the two phases is held in each row.
    sistema.statoTrattenuto = stato;
    sistema.invioTrattenuto = !stato;
    DialoghiScriptati dialoghi;
    rispondiPer(dialoghi, Busta);
    TurniDelCiclo ciclo;
    const bool stampato = esegui(Busta);
    impostaAttesaServizio(1);
    QVERIFY(!stampato);
    // turni above zero shows the windows' event loop was served while the printout waited.
    QVERIFY(ciclo.turni > 0);
    QCOMPARE(dialoghi.titoli().last(), QStringLiteral("Errore"));
    QCOMPARE(dialoghi.boxes.last().testo, testoErrore(descrizione));
}

// A server that takes the connection and never answers: libcups gives up by itself.
void TestPrintingSistema::servizioMuto() {
    // A Unix-domain socket bound and listening but never accepting. A client's connect is queued
    // in the backlog of 8 and no reply ever comes.
    const QTemporaryDir cartella;
    const QByteArray presa = cartella.filePath(QStringLiteral("muto.sock")).toUtf8();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    qstrncpy(indirizzo.sun_path, presa.constData(), sizeof indirizzo.sun_path);
    QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) == 0);
    QVERIFY(listen(fd, 8) == 0);
    // CUPS_SERVER names the socket path, so libcups connects to this silent server. No fake print
    // system is installed in this test.
    qputenv("CUPS_SERVER", presa);
    DialoghiScriptati dialoghi;
    rispondiPer(dialoghi, Busta);
    TurniDelCiclo ciclo;
    const bool stampato = esegui(Busta);
    // The variable and the socket are dropped before the checks, so a failure cannot leave later
    // tests talking to a dead server.
    qunsetenv("CUPS_SERVER");
    close(fd);
    QVERIFY(!stampato);
    QVERIFY(ciclo.turni > 0);
    QCOMPARE(dialoghi.boxes.last().testo, testoErrore(NonRisponde));
}

void TestPrintingSistema::cartaEdOrigine_data() {
    QTest::addColumn<QPageSize>("carta");
    // Margins in points, 72 to the inch: 36 points is the half inch in the Letter row's name.
    QTest::addColumn<QMarginsF>("margini"); // points: left, top, right, bottom
    QTest::addColumn<bool>("orizzontale");
    QTest::addColumn<bool>("orario"); // the printer turns landscape pages clockwise
    QTest::newRow("A4 senza margini") << QPageSize(QPageSize::A4) << QMarginsF() << false << false;
    QTest::newRow("busta DL senza margini")
        << QPageSize(QPageSize::EnvelopeDL) << QMarginsF() << true << false;
    QTest::newRow("Letter, margini di mezzo pollice")
        << QPageSize(QPageSize::Letter) << QMarginsF(36, 36, 36, 36) << false << false;
    QTest::newRow("busta DL, margini diversi")
        << QPageSize(QPageSize::EnvelopeDL) << QMarginsF(18, 9, 27, 36) << true << false;
    // Same paper and margins as the row before, but turned clockwise. Only the turned margins, and
    // so the corner, differ.
    QTest::newRow("busta DL, margini diversi, girata in senso orario")
        << QPageSize(QPageSize::EnvelopeDL) << QMarginsF(18, 9, 27, 36) << true << true;
    QTest::newRow("busta C5") << QPageSize(QPageSize::EnvelopeC5) << QMarginsF(9, 9, 9, 9) << true
                              << false;
    QTest::newRow("busta #10") << QPageSize(QPageSize::Envelope10) << QMarginsF() << true << false;
}

// The envelope and the sender on the printer's own paper, each line at the corner of the
// printable area plus its place; on envelope paper the page lies with its long side across,
// turned a quarter either way as the printer turns it.
void TestPrintingSistema::cartaEdOrigine() {
    // leggiPdf reads the jobs' text through pdftotext, so without it the positions cannot be
    // checked.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QSKIP("pdftotext missing");
    }
    QFETCH(QPageSize, carta);
    QFETCH(QMarginsF, margini);
    QFETCH(bool, orizzontale);
    QFETCH(bool, orario);
    SistemaStampaFinto sistema;
    sistema.stato.carta = carta;
    sistema.stato.margini = margini;
    sistema.stato.orizzontaleOrario = orario;
    DialoghiScriptati dialoghi;
    // The longest heading the envelope takes: 44 characters.
    dialoghi.rispondiTesto(QStringLiteral("Egregio Signor Ingegnere Dottor Mario Rossi!"));
    // Two jobs in order: lavori[0] is the envelope and lavori[1] the sender.
    QVERIFY(esegui(Busta));
    QVERIFY(esegui(Mittente));
    QCOMPARE(sistema.lavori.size(), 2);
    // The margins of the page as turned: anticlockwise the paper's bottom is at its left,
    // clockwise the paper's top.
    const QMarginsF m =
        !orizzontale ? margini
        : orario     ? QMarginsF(margini.top(), margini.right(), margini.bottom(), margini.left())
                     : QMarginsF(margini.bottom(), margini.left(), margini.top(), margini.right());
    const double x0 = m.left() / 72;
    const double y0 = m.top() / 72;
    // In landscape the width and height swap: a DL envelope, 4.33 by 8.66 inches upright, is
    // expected as 8.66 wide by 4.33 high.
    const QSizeF pollici =
        orizzontale ? carta.size(QPageSize::Inch).transposed() : carta.size(QPageSize::Inch);
    for (const auto& lavoro : sistema.lavori) {
        const QList<PaginaPdf> pagine = leggiPdf(lavoro.pdf);
        QCOMPARE(pagine.size(), 1);
        // Each job has one page whose size matches the expected inches within 0.01.
        QVERIFY2(std::abs(pagine[0].larghezza - pollici.width()) < 0.01 &&
                     std::abs(pagine[0].altezza - pollici.height()) < 0.01,
                 qPrintable(QStringLiteral("pagina di %1 x %2 pollici")
                                .arg(pagine[0].larghezza)
                                .arg(pagine[0].altezza)));
        // Every character inside the printable area: the page less its margins, as turned.
        for (const Parola& w : pagine[0].parole) {
            // Each word's box, start and end, must lie inside the page less the turned margins,
            // within 0.01 inch.
            QVERIFY2(w.x >= m.left() / 72 - 0.01 && w.y >= m.top() / 72 - 0.01 &&
                         w.xFine <= pagine[0].larghezza - m.right() / 72 + 0.01 &&
                         w.yFine <= pagine[0].altezza - m.bottom() / 72 + 0.01,
                     qPrintable(QStringLiteral("%1 da (%2, %3) a (%4, %5)")
                                    .arg(w.testo)
                                    .arg(w.x)
                                    .arg(w.y)
                                    .arg(w.xFine)
                                    .arg(w.yFine)));
        }
    }
    const PaginaPdf busta = leggiPdf(sistema.lavori[0].pdf).first();
    verificaParola(busta, QStringLiteral("EGREGIO"), x0 + 1.25, y0 + 1.5);
    verificaParola(busta, QStringLiteral("ROSSI"), x0 + 1.25, y0 + 1.7);
    verificaParola(busta, QStringLiteral("VIA"), x0 + 1.25, y0 + 1.9);
    verificaParola(busta, QStringLiteral("00199"), x0 + 1.25, y0 + 2.1);
    const PaginaPdf mittente = leggiPdf(sistema.lavori[1].pdf).first();
    verificaParola(mittente, QStringLiteral("STUDIO"), x0 + 1.75, y0 + 0.15);
    verificaParola(mittente, QStringLiteral("VIA"), x0 + 1.75, y0 + 0.30);
    verificaParola(mittente, QStringLiteral("50100"), x0 + 1.75, y0 + 0.45);
}

// The short list turns the paper a quarter anticlockwise: the portrait page's bottom margin is
// at its left, the left margin at its top. The full list keeps the paper upright.
void TestPrintingSistema::elencoOrizzontaleDentroIMargini_data() {
    QTest::addColumn<bool>("orario");
    QTest::addColumn<double>("x0"); // the landscape page's printable corner, inches
    QTest::addColumn<double>("y0");
    // Margins of the upright paper: left 0.25, top 0.125, right 0.375, bottom 0.5 inch.
    QTest::newRow("girata in senso antiorario") << false << 0.5 << 0.25;
    // Clockwise, the top margin of 0.125 inch becomes the left and the right margin of 0.375 inch
    // becomes the top.
    QTest::newRow("girata in senso orario") << true << 0.125 << 0.375;
}

// The short list's landscape page from the printable corner whichever way the printer turns
// it; the full list stays upright.
void TestPrintingSistema::elencoOrizzontaleDentroIMargini() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QSKIP("pdftotext missing");
    }
    QFETCH(bool, orario);
    QFETCH(double, x0);
    QFETCH(double, y0);
    SistemaStampaFinto sistema;
    // 18, 9, 27 and 36 points are the 0.25, 0.125, 0.375 and 0.5 inch of the data rows. The paper
    // is left as the fake gives it.
    sistema.stato.margini = QMarginsF(18, 9, 27, 36);
    sistema.stato.orizzontaleOrario = orario;
    DialoghiScriptati dialoghi;
    // The answers are queued in order: the first run takes "1" and the second takes "2".
    rispondiPer(dialoghi, Elenco);
    rispondiPer(dialoghi, ElencoCompleto);
    QVERIFY(esegui(Elenco));
    QVERIFY(esegui(ElencoCompleto));
    QCOMPARE(sistema.lavori.size(), 2);
    const PaginaPdf breve = leggiPdf(sistema.lavori[0].pdf).first();
    QVERIFY(breve.larghezza > breve.altezza);
    // On the short list, the heading is 0.2 inch right of the printable corner on its top line,
    // and item 1 is 0.38 inch below.
    verificaParola(breve, QStringLiteral("STAMPA"), x0 + 0.2, y0);
    verificaParola(breve, QStringLiteral("1"), x0 + 0.2, y0 + 0.38);
    const PaginaPdf completo = leggiPdf(sistema.lavori[1].pdf).first();
    QVERIFY(completo.altezza > completo.larghezza);
    // The full list is measured from the unturned corner, left 0.25 and top 0.125, its heading
    // 0.25 inch down and item 1 0.45 inch down.
    verificaParola(completo, QStringLiteral("STAMPA"), 0.25 + 0.2, 0.125 + 0.25);
    verificaParola(completo, QStringLiteral("1"), 0.25 + 0.2, 0.125 + 0.45);
}

// Each printout's expected job name.
void TestPrintingSistema::nomiDeiLavori_data() {
    QTest::addColumn<int>("stampa");
    QTest::addColumn<QString>("nome");
    QTest::newRow("elenco") << int(Elenco) << "Taccuvelo - Elenco";
    QTest::newRow("elenco completo") << int(ElencoCompleto) << "Taccuvelo - Elenco completo";
    QTest::newRow("busta") << int(Busta) << "Taccuvelo - Busta";
    QTest::newRow("mittente") << int(Mittente) << "Taccuvelo - Mittente";
}

void TestPrintingSistema::nomiDeiLavori() {
    QFETCH(int, stampa);
    QFETCH(QString, nome);
    {
        SistemaStampaFinto sistema;
        DialoghiScriptati dialoghi;
        rispondiPer(dialoghi, stampa);
        QVERIFY(esegui(stampa));
        QCOMPARE(sistema.lavori.size(), 1);
        QCOMPARE(sistema.lavori[0].nomeLavoro, nome);
        // Ufficio is the printer the fake reports when a test does not change its state.
        QCOMPARE(sistema.lavori[0].stampante, QStringLiteral("Ufficio"));
    }
    DialoghiScriptati dialoghi;
    rispondiPer(dialoghi, stampa);
    // The second run has no fake: RegistroStampe collects the delivered jobs, and the name must be
    // the same on that path too.
    RegistroStampe registro;
    QVERIFY(esegui(stampa));
    QCOMPARE(registro.consegnati().size(), 1);
    QCOMPARE(registro.consegnati()[0].nomeLavoro, nome);
}

void TestPrintingSistema::dataBreve_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("attesa");
    // The rows with single-digit day and month show the padding: C, POSIX, it_IT and de_DE pad to
    // two digits, en_US does not.
    QTest::newRow("C") << "C" << QDate(2026, 12, 12) << "12/12/2026";
    QTest::newRow("POSIX") << "POSIX" << QDate(2026, 3, 5) << "05/03/2026";
    QTest::newRow("it_IT") << "it_IT" << QDate(2026, 12, 12) << "12/12/2026";
    QTest::newRow("it_IT, cifre sole") << "it_IT" << QDate(2026, 3, 5) << "05/03/2026";
    QTest::newRow("de_DE") << "de_DE" << QDate(2026, 3, 5) << "05.03.2026";
    QTest::newRow("en_US") << "en_US" << QDate(2026, 3, 5) << "3/5/2026";
    // ja_JP's short form already puts the full year first, with padded month and day.
    QTest::newRow("ja_JP, anno già intero") << "ja_JP" << QDate(2026, 3, 5) << "2026/03/05";
}

void TestPrintingSistema::dataBreve() {
    QFETCH(QString, locale);
    QFETCH(QDate, data);
    QFETCH(QString, attesa);
    QCOMPARE(DataBreve(QLocale(locale), data), attesa);
}

// The tests run under LC_ALL=C.UTF-8, a system with no language: the header date is Italian.
void TestPrintingSistema::dataDiOggiSenzaLingua() {
    // Runs only when LC_ALL is exactly C.UTF-8, the setting the test runner is expected to use.
    if (qEnvironmentVariable("LC_ALL") != QStringLiteral("C.UTF-8")) {
        QSKIP("run under LC_ALL=C.UTF-8, as CTest does");
    }
    // Confirms the system locale really has no language before checking the fallback.
    QCOMPARE(QLocale::system().language(), QLocale::C);
    // Two-digit day and month, then a four-digit year with slashes: the shape of the Italian short
    // date.
    static const QRegularExpression forma(QStringLiteral(R"(^\d\d/\d\d/\d{4}$)"));
    QVERIFY2(forma.match(DataDiOggi()).hasMatch(), qPrintable(DataDiOggi()));
}

void TestPrintingSistema::stampanteRichiestaMancante_data() {
    QTest::addColumn<QString>("variabile");
    QTest::addColumn<QStringList>("stampanti");
    QTest::addColumn<QString>("descrizione");
    // The other printers are listed in the order given. With none installed, the second row's text
    // drops that sentence.
    QTest::newRow("LPDEST, altre stampanti")
        << "LPDEST" << QStringList{"Ufficio", "Buste DL"}
        << QStringLiteral("La stampante \"Cucina\", indicata dalla variabile d'ambiente LPDEST, "
                          "non esiste. Stampanti installate: \"Ufficio\", \"Buste DL\". "
                          "Correggere o togliere la variabile LPDEST e ripetere la stampa.");
    QTest::newRow("PRINTER, nessuna stampante")
        << "PRINTER" << QStringList()
        << QStringLiteral("La stampante \"Cucina\", indicata dalla variabile d'ambiente "
                          "PRINTER, non esiste. Correggere o togliere la variabile PRINTER e "
                          "ripetere la stampa.");
}

// A variable that asks for a printer the system lacks: the box names it and the variable.
void TestPrintingSistema::stampanteRichiestaMancante() {
    QFETCH(QString, variabile);
    QFETCH(QStringList, stampanti);
    QFETCH(QString, descrizione);
    SistemaStampaFinto sistema;
    sistema.stato.stampanti = stampanti;
    // With no default, the failure can only come from the requested printer that does not exist.
    sistema.stato.predefinita.clear();
    sistema.stato.richiesta = QStringLiteral("Cucina");
    sistema.stato.variabile = variabile;
    DialoghiScriptati dialoghi;
    rispondiPer(dialoghi, Busta);
    QVERIFY(!esegui(Busta));
    QVERIFY(sistema.lavori.isEmpty());
    QCOMPARE(dialoghi.boxes.last().testo, testoErrore(descrizione));
}

void TestPrintingSistema::variabiliDellaStampante_data() {
    QTest::addColumn<QString>("lpdest");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("richiesta");
    QTest::addColumn<QString>("variabile");
    // An empty cell means the variable is unset, not set to an empty value.
    QTest::newRow("nessuna") << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("LPDEST") << "Cucina"
                            << ""
                            << "Cucina"
                            << "LPDEST";
    // With both variables set, LPDEST is the one reported.
    QTest::newRow("LPDEST prima di PRINTER") << "Cucina"
                                             << "Sala"
                                             << "Cucina"
                                             << "LPDEST";
    QTest::newRow("PRINTER") << ""
                             << "Sala"
                             << "Sala"
                             << "PRINTER";
    // PRINTER set to "lp" is left aside: nothing is reported as requested.
    QTest::newRow("PRINTER lp, lasciata da parte") << ""
                                                   << "lp"
                                                   << ""
                                                   << "";
}

// The print system reads the printer asked for as libcups does, even with no service to ask.
void TestPrintingSistema::variabiliDellaStampante() {
    QFETCH(QString, lpdest);
    QFETCH(QString, printer);
    QFETCH(QString, richiesta);
    QFETCH(QString, variabile);
    const QTemporaryDir cartella;
    // CUPS_SERVER points at a socket that does not exist, so the reading happens with no service
    // to answer, whatever runs on the machine.
    qputenv("CUPS_SERVER", cartella.filePath(QStringLiteral("nessun-server.sock")).toUtf8());
    // An empty value unsets the variable, so a row's empty cell means the variable is absent.
    const auto imposta = [](const char* nome, const QString& valore) {
        if (valore.isEmpty()) {
            qunsetenv(nome);
        } else {
            qputenv(nome, valore.toUtf8());
        }
    };
    imposta("LPDEST", lpdest);
    imposta("PRINTER", printer);
    const StatoSistemaStampa stato = SistemaStampaCups().Stato();
    // All three variables are cleared before the checks, so a failing row does not leak them into
    // the next.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    qunsetenv("CUPS_SERVER");
    // The service is never reachable here, yet richiesta and variabile must still be filled from
    // the environment.
    QVERIFY(!stato.servizioAttivo);
    QCOMPARE(stato.richiesta, richiesta);
    QCOMPARE(stato.variabile, variabile);
}

// Builds the test program's main, which creates the application that the event-loop timers need
// and runs the slots in their declared order.
QTEST_MAIN(TestPrintingSistema)
#include "test_printing_sistema.moc"
