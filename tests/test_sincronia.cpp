// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "sincronia/Fusione.h"
#include "sincronia/SchedaVCard.h"
#include "sincronia/ServerCardDav.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Sync of the book with a CardDAV address book: the card mapping and the merge as tables of
// cases, then the command against a Radicale of its own on loopback, with a "phone" that edits
// the same cards (plain HTTP here, vdirsyncer in one case).

namespace {

// Returns the command under test, taken from TACCUVELO_COMANDO_SCAMBIO when that variable is set
// and not empty, otherwise from the COMANDO_SCAMBIO macro fixed at build time. Every run the tests
// start, directly or through a script, goes through this.
QString comandoScambio() {
    const QString scelto = qEnvironmentVariable("TACCUVELO_COMANDO_SCAMBIO");
    return scelto.isEmpty() ? QStringLiteral(COMANDO_SCAMBIO) : scelto;
}

// Builds a row from its columns joined by '|'. Missing trailing columns come back empty through
// value(), and extra parts are dropped: "Rossi|x" gives "Rossi" and "x" in the first two columns
// and empty text in the rest. The tests' expected rows are written this way.
RigaRubrica rigaDa(const QString& testi) {
    RigaRubrica r;
    const QStringList parti = testi.split(u'|');
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = parti.value(c);
    }
    return r;
}

// The inverse of rigaDa: every column, empty ones too, joined by '|'. This lets a whole row be
// compared as one string, so a failing QCOMPARE shows every column at once.
QString testiDi(const RigaRubrica& r) {
    QStringList parti(r.cbegin(), r.cend());
    return parti.join(u'|');
}

// Turns each LF into CRLF so the card literals can be written with plain "\n". The input must hold
// bare LFs only; a CRLF would come out with two CRs.
QByteArray crlf(QByteArray testo) {
    return testo.replace("\n", "\r\n");
}

// A Radicale of the test's own: a free loopback port, htpasswd login, storage in a temporary
// folder, one empty address book /anna/rubrica/.
class ServerProva {
  public:
    // The port comes from a listener on port 0 that is closed again, so Radicale can bind it. The
    // htpasswd file, the config (with TLS lines when asked) and the extra options must all exist
    // before avvia starts the process, and MKCOL can only follow once the server answers.
    explicit ServerProva(const QStringList& opzioni = {}, bool tls = false) : mTls(tls) {
        QTcpServer libero;
        libero.listen(QHostAddress::LocalHost, 0);
        mPorta = libero.serverPort();
        libero.close();
        const QString d = mCartella.path();
        // The plain login anna:segreta; the config sets htpasswd_encryption = plain and delay = 0,
        // so wrong logins are refused without a pause.
        QFile htpasswd(d + QLatin1String("/htpasswd"));
        htpasswd.open(QIODevice::WriteOnly);
        htpasswd.write("anna:segreta\n");
        htpasswd.close();
        QString cifratura;
        if (tls) {
            // A certificate of its own, as a home server has.
            QProcess openssl;
            openssl.start(
                QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 d + QLatin1String("/chiave.pem"), QStringLiteral("-out"),
                 d + QLatin1String("/certificato.pem"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
            // Waits up to 60 seconds for the RSA key to be made; the config points at its files
            // either way.
            openssl.waitForFinished(60000);
            cifratura = QStringLiteral("ssl = True\ncertificate = %1/certificato.pem\n"
                                       "key = %1/chiave.pem\n")
                            .arg(d);
        }
        QFile config(d + QLatin1String("/config"));
        config.open(QIODevice::WriteOnly);
        // %1 is the port, %2 the temporary folder (htpasswd and storage), %3 the TLS lines or
        // nothing. rights owner_only keeps anna to her own collections, and the web interface is
        // off.
        config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%3[auth]\ntype = htpasswd\n"
                                    "htpasswd_filename = %2/htpasswd\nhtpasswd_encryption = plain\n"
                                    "delay = 0\n[rights]\ntype = owner_only\n[storage]\n"
                                    "filesystem_folder = %2/archivio\n[web]\ntype = none\n")
                         .arg(mPorta)
                         .arg(d, cifratura)
                         .toUtf8());
        config.close();
        mOpzioni = opzioni;
        avvia();
        // Creates the empty address book /anna/rubrica/ with an extended MKCOL whose resourcetype
        // marks it as a CardDAV addressbook. Every test that lists cards starts from this
        // collection.
        chiedi("MKCOL", QStringLiteral("/anna/rubrica/"),
               "<?xml version=\"1.0\"?><D:mkcol xmlns:D=\"DAV:\" "
               "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype>"
               "<D:collection/><C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>");
    }
    // Stopping the process here lets each test's server go away with its Ambiente, before the
    // temporary folder is removed.
    ~ServerProva() { ferma(); }

    // Starts Radicale on the config written by the constructor, plus the test's options. It can be
    // called again after ferma, on the same port and storage, as serverFermatoAMeta does.
    void avvia() {
        const QString d = mCartella.path();
        // Radicale's error output reaches the test's own output, while its standard output is
        // appended to radicale.log in the temporary folder, so a restart keeps the earlier lines.
        mProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcesso.setStandardOutputFile(d + QLatin1String("/radicale.log"), QIODevice::Append);
        mProcesso.start(QStringLiteral("radicale"),
                        QStringList{QStringLiteral("--config"), d + QLatin1String("/config")} +
                            mOpzioni);
        // Tries to connect up to 100 times, each try waiting up to 100 ms and then 100 ms more, so
        // about 20 seconds at most. It stops at the first connection; if none comes, the loop ends
        // quietly and the test's first request fails instead.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket prova;
            prova.connectToHost(QHostAddress::LocalHost, mPorta);
            if (prova.waitForConnected(100)) {
                break;
            }
            QTest::qWait(100);
        }
    }
    // Asks the process to end and waits up to 5 seconds. The storage folder stays, so a later
    // avvia serves the same cards.
    void ferma() {
        mProcesso.terminate();
        mProcesso.waitForFinished(5000);
    }

    QString url(const QString& percorso = QStringLiteral("/")) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(mTls ? QLatin1String("https") : QLatin1String("http"))
            .arg(mPorta)
            .arg(percorso);
    }

    // A reply reduced to what the tests check: the HTTP status (0 when there was no HTTP answer),
    // the body and the ETag header.
    struct Risposta {
        int stato = 0;
        QByteArray corpo;
        QByteArray etag;
    };
    // A request as another client (the phone) makes it.
    Risposta chiedi(const QByteArray& verbo, const QString& percorso, const QByteArray& corpo = {},
                    const QList<std::pair<QByteArray, QByteArray>>& intestazioni = {}) {
        // Every request carries Basic authentication for anna, so the tests reach the collection
        // as its owner.
        QNetworkRequest r{QUrl(url(percorso))};
        r.setRawHeader("Authorization", "Basic " + QByteArray("anna:segreta").toBase64());
        for (const auto& [n, v] : intestazioni) {
            r.setRawHeader(n, v);
        }
        // A body gets a Content-Type: a vCard for PUT, XML for the WebDAV verbs (MKCOL, PROPFIND,
        // REPORT).
        if (!corpo.isEmpty()) {
            r.setRawHeader("Content-Type", verbo == "PUT" ? "text/vcard" : "application/xml");
        }
        // sendCustomRequest allows any verb, so MKCOL, PROPFIND, REPORT and DELETE go out as well
        // as GET and PUT.
        QNetworkReply* risposta = mRete.sendCustomRequest(r, verbo, corpo);
        if (mTls) {
            risposta->ignoreSslErrors(); // the phone trusts it; the command must not
        }
        // A local event loop blocks until the reply finishes, so each call returns a complete
        // answer and the tests can run in a straight line.
        QEventLoop attesa;
        QObject::connect(risposta, &QNetworkReply::finished, &attesa, &QEventLoop::quit);
        attesa.exec();
        // The status is read from the HTTP attribute; toInt gives 0 when the request failed below
        // HTTP.
        Risposta esito{risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       risposta->readAll(), risposta->rawHeader("ETag")};
        // deleteLater, not delete, because the reply is still being read in this statement's scope
        // and is owned by the access manager.
        risposta->deleteLater();
        return esito;
    }

    // The hrefs of the address book's cards.
    QStringList schede() {
        // A Depth 1 PROPFIND lists the collection and its members; only getetag is asked for,
        // since only the hrefs are used.
        const Risposta r = chiedi("PROPFIND", QStringLiteral("/anna/rubrica/"),
                                  "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                  "<D:getetag/></D:prop></D:propfind>",
                                  {{"Depth", "1"}});
        QStringList hrefs;
        // Walks the multistatus and keeps each href element's text, whatever the namespace prefix.
        QXmlStreamReader xml(r.corpo);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"href") {
                const QString h = xml.readElementText();
                // Only .vcf hrefs are cards; this drops the collection's own href /anna/rubrica/.
                if (h.endsWith(QLatin1String(".vcf"))) {
                    hrefs << h;
                }
            }
        }
        // Sorted so that repeated calls give the same order; tests use first(), value(0) and
        // schede[i] as stable choices.
        hrefs.sort();
        return hrefs;
    }

    // The phone changes a card: `cambia` on its text, PUT with its ETag.
    void cambiaScheda(const QString& href, const std::function<QByteArray(QByteArray)>& cambia) {
        // The card is read first to get its ETag; the QCOMPARE and QVERIFY2 macros return from
        // this function on failure and mark the test failed.
        const Risposta letta = chiedi("GET", href);
        QCOMPARE(letta.stato, 200);
        // If-Match with the ETag just read makes the PUT succeed only if nobody changed the card
        // in between, as a careful phone client would.
        const Risposta scritta =
            chiedi("PUT", href, cambia(letta.corpo), {{"If-Match", letta.etag}});
        // Any 2xx status is accepted, since a PUT on an existing card may answer 200 or 204.
        QVERIFY2(scritta.stato / 100 == 2, qPrintable(QString::number(scritta.stato)));
    }

    // Public because certificatoProprio reads certificato.pem from it. As the first member it is
    // built before the others and removed after the process is destroyed.
    QTemporaryDir mCartella;

  private:
    bool mTls = false;
    // Set once in the constructor and kept across ferma and avvia, so a restart answers on the
    // same address the command was configured with.
    quint16 mPorta = 0;
    // The extra Radicale options given to the constructor, kept for every start, for example a
    // maximum content length or a sync token age.
    QStringList mOpzioni;
    QProcess mProcesso;
    QNetworkAccessManager mRete;
};

// The outcome of one run of the command: its exit code and its output.
struct Esito {
    // Starts at -1 so that an Esito never filled in, as in rinvioAdAltroServer before its thread
    // ends, differs from the codes 0, 1 and 3 the tests expect.
    int codice = -1;
    QString uscita;
};

// Makes n rows with a zero-padded name and a number from 1000 up: for i = 7, "Persona 007" and "06
// 1007". The padding makes text order equal numeric order, which controllaUnaVolta's sorted
// comparison and the tests' SQL on 'Persona 005' rely on.
QList<QStringList> righe(int n) {
    QList<QStringList> r;
    for (int i = 0; i < n; ++i) {
        r << QStringList{QStringLiteral("Persona %1").arg(i, 3, 10, QChar(u'0')), QString(),
                         QStringLiteral("06 %1").arg(1000 + i)};
    }
    return r;
}

// The environment with a home of the test's own, for the command's settings.
QProcessEnvironment ambienteDi(const QString& casa) {
    // Starts from the test's environment and moves only HOME and XDG_CONFIG_HOME, so the command
    // writes its settings under the temporary home and never into the user's own.
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa);
    ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), casa + QLatin1String("/.config"));
    return ambiente;
}

// The command as the user runs it.
Esito scambio(const QString& casa, const QStringList& argomenti) {
    // Runs the command to its end and waits up to two minutes.
    QProcess p;
    p.setProcessEnvironment(ambienteDi(casa));
    p.start(comandoScambio(), argomenti);
    p.waitForFinished(120000);
    // Standard output and standard error are joined, output first, so tests can search one text
    // for both reports and error messages.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

// Slots run in declaration order: first the card mapping, the merge and the HTTP client against
// fake answers, then the command against real servers started by each test.
class TestSincronia : public QObject {
    Q_OBJECT
  private slots:
    void mappatura_data();
    void mappatura();
    void applica_data();
    void applica();
    void nuovaSchedaTornaUguale();
    void fusione_data();
    void fusione();
    void serverOccupato_data();
    void serverOccupato();

    void configuraEPrimaSincronizzazione_data();
    void configuraEPrimaSincronizzazione();
    void modificheDaEntrambeLeParti();
    void conflittoEVince();
    void eliminazioneECestino();
    void eliminataDaUnaParteCambiataDallAltra();
    void guardiaEliminazioni_data();
    void guardiaEliminazioni();
    void schedaRifiutata();
    void tokenScaduto();
    void cambiataPrimaDellInvio();
    void vacuumTraDueSincronizzazioni();
    void provaNonCambiaNulla();
    void primaSincronizzazioneCollegaUguali();
    void conVdirsyncer();
    void conXandikos();
    void interrottaEPoiRipresa_data();
    void interrottaEPoiRipresa();
    void serverFermatoAMeta();
    void unaSolaAllaVolta();
    void passwordNelPortachiavi();
    void certificatoProprio_data();
    void certificatoProprio();
    void inChiaroSoloSuQuestaMacchina();
    void rinvioAdAltroServer();
    void finestraESincronizzazione();
    void senzaPortachiavi();

  private:
    // One test's world: a Radicale, a book in a test database and a temporary home. Members are
    // built in declaration order, so the server exists before the book and the home.
    struct Ambiente {
        explicit Ambiente(const QStringList& opzioni = {}, bool tls = false)
            : server(opzioni, tls) {}
        ServerProva server;
        DatabaseProva libro;
        QTemporaryDir casa;
        // Every call becomes "sincronizza ... --archivio <book>", so tests only write the options
        // that differ.
        Esito esegui(QStringList argomenti) {
            argomenti.prepend(QStringLiteral("sincronizza"));
            argomenti << QStringLiteral("--archivio") << libro.percorso();
            return scambio(casa.path(), argomenti);
        }
        // One row, linked and synced; its card's href.
        QString primaSincronizzazione(const QStringList& riga) {
            // The row is added before configuring, so the first sync sends it and the server then
            // holds exactly one card.
            libro.aggiungiRighe({riga});
            // Configuration and the first sync must both exit 0; otherwise the empty href returned
            // here makes the caller's QVERIFY fail.
            if (configura().codice != 0 || esegui({}).codice != 0) {
                return {};
            }
            // With one row the sorted listing holds one card, so value(0) is its href.
            return server.schede().value(0);
        }
        // A first sync of `n` rows started and left running.
        bool avviaPrimaSincronizzazione(int n, QProcess& p) {
            // The rows exist and the command is configured before the process starts, so the run
            // is a first sync of all n rows.
            libro.aggiungiRighe(righe(n));
            if (configura().codice != 0) {
                return false;
            }
            avvia(p);
            // Only the start is waited for; the caller chooses when to kill the process or stop
            // the server.
            return p.waitForStarted();
        }
        // A sync started and left running.
        void avvia(QProcess& p) {
            // The same environment as scambio, so the run finds the settings written by configura.
            p.setProcessEnvironment(ambienteDi(casa.path()));
            p.start(comandoScambio(), {QStringLiteral("sincronizza"), QStringLiteral("--archivio"),
                                       libro.percorso()});
        }
        // Configures the server root by default, or the address given; the password comes from the
        // command "echo segreta", so nothing asks on the terminal.
        Esito configura(const QString& url = {}) {
            return esegui({QStringLiteral("--configura"), url.isEmpty() ? server.url() : url,
                           QStringLiteral("--utente"), QStringLiteral("anna"),
                           QStringLiteral("--comando-password"), QStringLiteral("echo segreta")});
        }
    };
};

void TestSincronia::mappatura_data() {
    QTest::addColumn<QByteArray>("scheda");
    QTest::addColumn<QString>("riga");
    // Round trip of a card in the command's own style: FN becomes the name, TITLE the activity,
    // the voice TEL the phone. ADR parts map to street, postal code, city and province in the
    // row's order, and NOTE goes to the last column.
    QTest::newRow("scritta da noi")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nUID:1\nFN:Rossi Mario\nN:Rossi Mario;;;;\n"
                "TITLE:Idraulico\nTEL;TYPE=VOICE:06 1234\nADR:;;Via Roma 1;Roma;RM;00100;\n"
                "NOTE:nota\nEND:VCARD\n")
        << "Rossi Mario|Idraulico|06 1234|Via Roma 1|00100|Roma|RM|nota";
    // The family;given split of N is read back as family then given, "Rossi Mario", even when FN
    // has them the other way round.
    QTest::newRow("nome diviso dal telefono")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Mario Rossi\nN:Rossi;Mario;;;\nEND:VCARD\n")
        << "Rossi Mario|||||||";
    // A card with only ORG is a company: its name goes into the first column.
    QTest::newRow("solo ditta")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nORG:Farmacia Centrale\nEND:VCARD\n")
        << "Farmacia Centrale|||||||";
    // With a personal name in N, ORG is read as the activity instead.
    QTest::newRow("ditta come attività")
        << crlf("BEGIN:VCARD\nVERSION:4.0\nN:Verdi;Luca;;;\nORG:Verdi Srl\nEND:VCARD\n")
        << "Verdi Luca|Verdi Srl||||||";
    // A TEL given as a tel: URI loses its scheme, and of two TEL lines the first one is taken.
    QTest::newRow("telefono come uri, il primo di due")
        << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Neri\nTEL;VALUE=uri;TYPE=cell:tel:+39-333-1\n"
                "TEL:06 2\nEND:VCARD\n")
        << "Neri||+39-333-1|||||";
    // Escapes \n, \, and \; are undone, a folded line is joined after dropping its leading space,
    // and the apostrophe comes out as a backtick.
    QTest::newRow("escape, righe piegate, apostrofi")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:D'Amico Nicolò\nNOTE:prima riga\\nseconda\\, te\n"
                " rza\\; fine\nEND:VCARD\n")
        << "D`Amico Nicolò|||||||prima riga\nseconda, terza; fine";
    // Plain LF endings are accepted, and a grouped property such as item1.TEL still counts as TEL.
    QTest::newRow("gruppi e fine riga LF")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nitem1.TEL:02 5\nFN:Gialli\nEND:VCARD\n")
        << "Gialli||02 5|||||";
    // An N with an empty family part makes FN the name, and ROLE gives the activity. TEL and ADR
    // marked PREF win over the first ones, and the extended ADR part comes after the street. Two
    // NOTEs are joined with a newline, and a backslash before a letter other than n stays as it
    // is.
    QTest::newRow("nome in FN, ROLE, preferiti, due note, barre")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nN:;Mario;;;\nFN:Mario Rossi\nROLE:Geometra\n"
                "TEL:333 1\nTEL;TYPE=WORK,PREF:06 2\nADR:;;Via Po 3;Torino;TO;10100;\n"
                "ADR;TYPE=PREF:;Scala B;Via Roma 1;Roma;RM;00184;\nNOTE:cartella C:\\temp\n"
                "NOTE:seconda\\, nota\nEND:VCARD\n")
        << "Mario Rossi|Geometra|06 2|Via Roma 1 Scala B|00184|Roma|RM|cartella "
           "C:\\temp\nseconda, nota";
}

// Each row of mappatura_data: the card must parse as valid and its row must match column by
// column.
void TestSincronia::mappatura() {
    QFETCH(QByteArray, scheda);
    QFETCH(QString, riga);
    const SchedaVCard s = SchedaVCard::leggi(scheda);
    QVERIFY(s.valida());
    QCOMPARE(testiDi(s.riga()), riga);
}

void TestSincronia::applica_data() {
    QTest::addColumn<QByteArray>("scheda");
    QTest::addColumn<QString>("riga");
    QTest::addColumn<QByteArray>("attesa");
    // A card as a phone might write it, with a group, types, an e-mail, a folded photo, an ADR
    // with a country and an X- property. Only the properties behind changed columns may differ
    // after applica.
    const QByteArray telefono =
        crlf("BEGIN:VCARD\nVERSION:3.0\nUID:x-1\nN:Rossi;Mario;;;\nFN:Mario Rossi\n"
             "EMAIL;TYPE=INTERNET:mario@example.org\nitem1.TEL;TYPE=CELL:333 1\nTEL:06 2\n"
             "PHOTO;ENCODING=b;TYPE=JPEG:QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUF\n"
             " BQUFBQUFBQUFB\nADR;TYPE=HOME:;Scala B;Via Po 3;Torino;TO;10100;Italia\n"
             "X-SOCIAL:@mario\nNOTE:vecchia\nEND:VCARD\n");
    // A new number is written into the same line, keeping the item1 group and TYPE=CELL; the
    // second TEL and every other line stay byte for byte.
    QTest::newRow("telefono: solo la sua riga, gruppo e tipo tenuti")
        << telefono << "Rossi Mario||333 9|Via Po 3 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono).replace("item1.TEL;TYPE=CELL:333 1", "item1.TEL;TYPE=CELL:333 9");
    // A new city rewrites only the city part of the ADR; the country, for which the row has no
    // column, stays.
    QTest::newRow("città: solo la sua parte dell'indirizzo")
        << telefono << "Rossi Mario||333 1|Via Po 3 Scala B|10100|Moncalieri|TO|vecchia"
        << QByteArray(telefono).replace(";Torino;", ";Moncalieri;");
    // An emptied note column removes the NOTE line instead of writing an empty one.
    QTest::newRow("note svuotate: NOTE tolta")
        << telefono << "Rossi Mario||333 1|Via Po 3 Scala B|10100|Torino|TO|"
        << QByteArray(telefono).replace("NOTE:vecchia\r\n", "");
    // A new surname that no longer reads as "family given" goes whole into the family part of N
    // and into FN. The backtick goes back to an apostrophe and the comma is escaped.
    QTest::newRow("cognome: FN e N, apostrofo, virgola")
        << telefono << "D`Amico, Mario||333 1|Via Po 3 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono)
               .replace("N:Rossi;Mario;;;", "N:D'Amico\\, Mario;;;;")
               .replace("FN:Mario Rossi", "FN:D'Amico\\, Mario");
    // The phone's split of family and given name stays where the text still reads as them.
    QTest::newRow("cognome in maiuscolo: N diviso come prima")
        << telefono << "ROSSI MARIO||333 1|Via Po 3 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono)
               .replace("N:Rossi;Mario;;;", "N:ROSSI;MARIO;;;")
               .replace("FN:Mario Rossi", "FN:ROSSI MARIO");
    // A fix of one letter counts as the same family and given split, so N keeps its two parts.
    QTest::newRow("una lettera corretta: N diviso come prima")
        << telefono << "Rosi Mario||333 1|Via Po 3 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono)
               .replace("N:Rossi;Mario;;;", "N:Rosi;Mario;;;")
               .replace("FN:Mario Rossi", "FN:Rosi Mario");
    // A vCard 4.0 card whose phone is a tel: URI.
    const QByteArray uri =
        crlf("BEGIN:VCARD\nVERSION:4.0\nUID:x-2\nFN:Anna Bianchi\nN:Bianchi;Anna;;;\n"
             "TEL;VALUE=uri;TYPE=cell:tel:+39-347-1111111\nEND:VCARD\n");
    // The new number is written back inside the tel: URI, not as plain text.
    QTest::newRow("telefono tel: resta un URI")
        << uri << "Bianchi Anna||+39-347-2222222|||||"
        << QByteArray(uri).replace("tel:+39-347-1111111", "tel:+39-347-2222222");
    // An activity the card did not have is added as TITLE just before END:VCARD.
    QTest::newRow("attività nuova: TITLE aggiunta")
        << telefono << "Rossi Mario|Idraulico|333 1|Via Po 3 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono).replace("END:VCARD", "TITLE:Idraulico\r\nEND:VCARD");
    // Folding at 75 octets: "NOTE:" is 5 octets and each è is 2 in UTF-8, so 35 of them fill 75
    // octets exactly. The other 5 go on a continuation line that starts with a space.
    QTest::newRow("nota lunga: piegata a 75 ottetti")
        << telefono << "Rossi Mario||333 1|Via Po 3 Scala B|10100|Torino|TO|" + QString(40, u'è')
        << QByteArray(telefono).replace("NOTE:vecchia\r\n", "NOTE:" + QString(35, u'è').toUtf8() +
                                                                "\r\n " +
                                                                QString(5, u'è').toUtf8() + "\r\n");
    // When only the street text changes, the extended part "Scala B" read after it stays in its
    // own place.
    QTest::newRow("via cambiata, la seconda parte tenuta")
        << telefono << "Rossi Mario||333 1|Via Po 5 Scala B|10100|Torino|TO|vecchia"
        << QByteArray(telefono).replace(";Via Po 3;", ";Via Po 5;");
    // A street that no longer begins with the old text empties the extended part too, since the
    // row's street column carried both.
    QTest::newRow("via nuova: la seconda parte va con la vecchia")
        << telefono << "Rossi Mario||333 1|Corso Francia 1|10100|Torino|TO|vecchia"
        << QByteArray(telefono).replace(";Scala B;Via Po 3;", ";;Corso Francia 1;");
    // Each text goes back to the property it was read from.
    const QByteArray altrove =
        crlf("BEGIN:VCARD\nVERSION:3.0\nN:;Mario;;;\nFN:Mario Rossi\nROLE:Geometra\nTEL:06 1\n"
             "TEL;TYPE=PREF:333 1\nNOTE:prima\nNOTE:seconda\nEND:VCARD\n");
    // The name was read from FN because N has no family part, so only FN is rewritten and N stays
    // ";Mario;;;".
    QTest::newRow("cognome letto da FN: solo FN")
        << altrove << "Mario Rossini|Geometra|333 1|||||prima\nseconda"
        << QByteArray(altrove).replace("FN:Mario Rossi", "FN:Mario Rossini");
    // ROLE, where the activity came from, is updated rather than a TITLE added, and the PREF phone
    // is changed while "06 1" stays.
    QTest::newRow("attività letta da ROLE, telefono preferito")
        << altrove << "Mario Rossi|Perito|333 2|||||prima\nseconda"
        << QByteArray(altrove)
               .replace("ROLE:Geometra", "ROLE:Perito")
               .replace("PREF:333 1", "PREF:333 2");
    // Two NOTE lines read as one text are written back as a single NOTE with an escaped newline.
    QTest::newRow("due note tornano una")
        << altrove << "Mario Rossi|Geometra|333 1|||||prima\nterza"
        << QByteArray(altrove).replace("NOTE:prima\r\nNOTE:seconda", "NOTE:prima\\nterza");
    // A company card whose N is empty, so the name column came from ORG.
    const QByteArray ditta =
        crlf("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nORG:Studio Bianchi\nEND:VCARD\n");
    // A changed name goes back into ORG, leaving the empty N as it was.
    QTest::newRow("ditta: il nome torna in ORG")
        << ditta << "Studio Bianchi Associati|||||||"
        << QByteArray(ditta).replace("ORG:Studio Bianchi", "ORG:Studio Bianchi Associati");
    // A vCard 2.1 card with quoted-printable values; the "=" at the end of a line is a soft break
    // that joins it to the next.
    const QByteArray qp =
        crlf("BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Bianchi;Nicol=C3="
             "B2;;;\n"
             "TEL:06 1\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caff=C3=A8 alle =\n"
             "8\nEND:VCARD\n");
    // A changed note is written as plain UTF-8: ENCODING=QUOTED-PRINTABLE is dropped and CHARSET
    // kept. The N line, whose column did not change, stays encoded.
    QTest::newRow("quoted-printable riscritto in UTF-8")
        << qp << "Bianchi Nicolò||06 1|||||tè alle 9"
        << QByteArray(qp).replace("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caff=C3=A8 "
                                  "alle =\r\n8",
                                  "NOTE;CHARSET=UTF-8:t\xC3\xA8 alle 9");
}

void TestSincronia::applica() {
    QFETCH(QByteArray, scheda);
    QFETCH(QString, riga);
    QFETCH(QByteArray, attesa);
    SchedaVCard s = SchedaVCard::leggi(scheda);
    const RigaRubrica prima = s.riga();
    const RigaRubrica dopo = rigaDa(riga);
    // A column counts as changed only when the target row differs from the row read from the card,
    // as the sync would tell applica.
    ColonneCambiate cambiate{};
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        cambiate[c] = prima[c] != dopo[c];
    }
    // Only the marked columns may touch the card; the rest of the text must come back exactly as
    // it was read.
    s.applica(dopo, cambiate);
    // The byte comparison also checks order, folding, line endings and every untouched property.
    QCOMPARE(s.testo(), attesa);
    // Reading the written card gives back the target row, so the next sync sees no change.
    QCOMPARE(testiDi(SchedaVCard::leggi(s.testo()).riga()), riga);
}

void TestSincronia::nuovaSchedaTornaUguale() {
    const RigaRubrica riga =
        rigaDa(QStringLiteral("D`Angelo; Rita|Sarta|+39 06 1|Via Lunga, 3|00184|Roma|RM|a\nb"));
    // A card made from a row alone, with the UID given by the caller.
    const SchedaVCard s = SchedaVCard::nuova(riga, QStringLiteral("u-1"));
    QCOMPARE(s.uid(), QStringLiteral("u-1"));
    // New cards are vCard 3.0 with CRLF endings and the UID right after VERSION.
    QVERIFY(s.testo().startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\n"));
    // Semicolon, comma, backtick and newline in the row survive the trip through a new card and
    // back.
    QCOMPARE(testiDi(SchedaVCard::leggi(s.testo()).riga()), testiDi(riga));
}

void TestSincronia::fusione_data() {
    // One column: base, book, card; the merged book and card; conflict.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("libro");
    QTest::addColumn<QString>("scheda");
    QTest::addColumn<int>("vince");
    QTest::addColumn<QString>("libroDopo");
    QTest::addColumn<QString>("schedaDopo");
    QTest::addColumn<bool>("conflitto");
    // Each case fills only the phone column, while fusione supplies the other columns. vince is
    // passed as an int because the data columns are declared with int.
    const auto caso = [](const char* nome, const char* base, const char* libro, const char* scheda,
                         Vincitore vince, const char* libroDopo, const char* schedaDopo,
                         bool conflitto) {
        QTest::newRow(nome) << QString::fromUtf8(base) << QString::fromUtf8(libro)
                            << QString::fromUtf8(scheda) << static_cast<int>(vince)
                            << QString::fromUtf8(libroDopo) << QString::fromUtf8(schedaDopo)
                            << conflitto;
    };
    // Three-way cases: base is the last synced value, libro the book's and scheda the card's;
    // whichever side differs from base wins.
    caso("nessun cambio", "a", "a", "a", Vincitore::Nessuno, "a", "a", false);
    caso("cambiata nel libro", "a", "b", "a", Vincitore::Nessuno, "b", "b", false);
    caso("cambiata sul server", "a", "a", "c", Vincitore::Nessuno, "c", "c", false);
    caso("uguale da entrambe", "a", "d", "d", Vincitore::Nessuno, "d", "d", false);
    // Both sides changed to different values and nobody was chosen to win: each side keeps its own
    // value and one conflict is reported.
    caso("conflitto", "a", "b", "c", Vincitore::Nessuno, "b", "c", true);
    // With a winner, both sides take the winner's value and no conflict remains.
    caso("vince locale", "a", "b", "c", Vincitore::Locale, "b", "b", false);
    caso("vince server", "a", "b", "c", Vincitore::Server, "c", "c", false);
    // Emptying is a change like any other, so the empty book value goes to the card.
    caso("svuotata nel libro", "a", "", "a", Vincitore::Nessuno, "", "", false);
}

void TestSincronia::fusione() {
    QFETCH(QString, base);
    QFETCH(QString, libro);
    QFETCH(QString, scheda);
    QFETCH(int, vince);
    QFETCH(QString, libroDopo);
    QFETCH(QString, schedaDopo);
    QFETCH(bool, conflitto);
    // The column under test is the phone; the others show that a different column changed on
    // each side is kept from both.
    const RigaRubrica b = rigaDa(QStringLiteral("Rossi|x|%1|v|||y|n").arg(base));
    const RigaRubrica l = rigaDa(QStringLiteral("Rossi|X|%1|v|||y|n").arg(libro));
    const RigaRubrica s = rigaDa(QStringLiteral("Rossi|x|%1|v|||Y|n").arg(scheda));
    // The same base is given for both sides, as after a sync that left book and card equal.
    const Fusione f = Fusione::unisci(b, l, b, s, static_cast<Vincitore>(vince));
    QCOMPARE(testiDi(f.libro), QStringLiteral("Rossi|X|%1|v|||Y|n").arg(libroDopo));
    QCOMPARE(testiDi(f.scheda), QStringLiteral("Rossi|X|%1|v|||Y|n").arg(schedaDopo));
    // At most one conflict, since only the phone column can differ on both sides.
    QCOMPARE(f.conflitti.size(), conflitto ? 1 : 0);
    // A held conflict keeps both bases, so that the next run sees it again.
    QCOMPARE(f.baseLibro[2], conflitto ? base : libroDopo);
}

namespace {

// The address book the ServerProva constructor creates, as the server path.
const QString Rubrica = QStringLiteral("/anna/rubrica/");

} // namespace

namespace {

// A server that answers each request with the next of its answers, on loopback.
class ServerFinto : public QTcpServer {
  public:
    // Accepts connections on a free loopback port. Each full request header is answered with the
    // next queued answer, then the connection is closed, so every request needs a connection of
    // its own.
    explicit ServerFinto(QList<QByteArray> risposte) : mRisposte(std::move(risposte)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = nextPendingConnection();
            // The read buffer is shared by all connections, which works because the client sends
            // one request at a time.
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                mLetto += s->readAll();
                // Waits for the blank line that ends the headers; a body is not read, since the
                // answer does not depend on it.
                if (!mLetto.contains("\r\n\r\n")) {
                    return;
                }
                // Cleared before answering, so the next request starts from an empty buffer.
                mLetto.clear();
                ++mRichieste;
                // Once the queue is empty every request gets a 500, so an unexpected extra request
                // still gets an answer and is counted.
                s->write(mRisposte.isEmpty() ? QByteArray("HTTP/1.1 500 Finite\r\n\r\n")
                                             : mRisposte.takeFirst());
                s->disconnectFromHost();
            });
        });
    }
    // Counts the requests answered, queued or 500, so a test can check how often the client asked.
    int richieste() const { return mRichieste; }

  private:
    QList<QByteArray> mRisposte;
    QByteArray mLetto;
    int mRichieste = 0;
};

} // namespace

// A busy server is asked again when it says when (up to a minute); otherwise a clean stop.
void TestSincronia::serverOccupato_data() {
    QTest::addColumn<QByteArray>("dopo");
    QTest::addColumn<int>("richieste");
    QTest::addColumn<bool>("riuscita");
    // The answer says "after 1 second": the client waits, asks again, gets the 207 and succeeds,
    // two requests in all.
    QTest::newRow("tra un secondo") << QByteArray("1") << 2 << true;
    // An hour is beyond the minute the client will wait, so it stops after the first request with
    // the busy message.
    QTest::newRow("tra un'ora") << QByteArray("3600") << 1 << false;
    // Without Retry-After the client does not retry: one request and a failure.
    QTest::newRow("senza dire quando") << QByteArray() << 1 << false;
}

void TestSincronia::serverOccupato() {
    QFETCH(QByteArray, dopo);
    QFETCH(int, richieste);
    QFETCH(bool, riuscita);
    const QByteArray corpo = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                             "<D:sync-token>t1</D:sync-token></D:multistatus>";
    // The queue: a 503 with or without Retry-After, then a 207 multistatus that carries only the
    // sync token t1.
    ServerFinto finto(
        {"HTTP/1.1 503 Occupato\r\n" +
             (dopo.isEmpty() ? QByteArray() : "Retry-After: " + dopo + "\r\n") +
             "Content-Length: 0\r\n\r\n",
         "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
             QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo});
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/rubrica/").arg(finto.serverPort()));
    // The CardDAV client under test is used directly, without the command, against the fake
    // server.
    ServerCardDav server(url, QStringLiteral("anna"), QStringLiteral("segreta"), {});
    try {
        // interroga sends the verb with its body and depth and parses the multistatus; a failure
        // arrives as ErroreTaccuvelo.
        const Multistato m = server.interroga("PROPFIND", url, "<x/>", "0");
        QVERIFY(riuscita);
        QVERIFY(m.valido);
        QCOMPARE(m.token, QStringLiteral("t1"));
    } catch (const ErroreTaccuvelo& e) {
        QVERIFY2(!riuscita, qPrintable(e.record().descrizione));
        QVERIFY(e.record().descrizione.contains(QStringLiteral("Il server è occupato (503)")));
    }
    // The request count proves whether the client retried.
    QCOMPARE(finto.richieste(), richieste);
}

void TestSincronia::configuraEPrimaSincronizzazione_data() {
    QTest::addColumn<QString>("percorso");
    // Configured with the server root, the command must find the address book /anna/rubrica/ by
    // itself.
    QTest::newRow("indirizzo del server") << QStringLiteral("/");
    // Configured with the address book itself, the same result must follow.
    QTest::newRow("indirizzo della rubrica") << Rubrica;
}

void TestSincronia::configuraEPrimaSincronizzazione() {
    QFETCH(QString, percorso);
    Ambiente a;
    // Two rows: one with every column filled and one with only name and phone, the name with a
    // backtick.
    a.libro.aggiungiRighe(
        {{"Rossi Mario", "Idraulico", "06 1234", "Via Roma 1", "00100", "Roma", "RM", "nota"},
         {"D`Amico Rita", "", "333 4"}});
    // A wrong password is refused before anything is kept.
    Esito e = a.esegui({QStringLiteral("--configura"), a.server.url(percorso),
                        QStringLiteral("--utente"), QStringLiteral("anna"),
                        QStringLiteral("--comando-password"), QStringLiteral("echo sbagliata")});
    // Exit code 1 and "rifiutato" for the refused login, checked before any settings exist.
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("rifiutato")), qPrintable(e.uscita));
    // No table whose name starts with Sincronia was created in the book, so a failed configuration
    // leaves the book as it was.
    QVERIFY(a.libro
                .leggi(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE "
                                      "'Sincronia%'"))
                .isEmpty());

    e = a.configura(a.server.url(percorso));
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // Whatever address was given, the output names the address book found.
    QVERIFY(e.uscita.contains(a.server.url(Rubrica)));
    e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The first sync sends both rows; "\n" pins the whole number, so 20 or 21 would not match.
    QVERIFY(e.uscita.contains(QStringLiteral("Righe inviate: 2\n")));
    QCOMPARE(a.server.schede().size(), 2);
    const QByteArray scheda = a.server.chiedi("GET", a.server.schede().first()).corpo;
    // schede() is sorted by href, not by name, so either card may be first; the backtick has
    // become an apostrophe on the server.
    QVERIFY(scheda.contains("D'Amico Rita") || scheda.contains("Rossi Mario"));

    // Nothing to do: nothing sent, nothing received.
    e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QVERIFY(e.uscita.contains(QStringLiteral("Righe inviate: 0\n")));
    QVERIFY(e.uscita.contains(QStringLiteral("Schede ricevute: 0\n")));
    // A second run with nothing changed leaves two rows and two cards.
    QCOMPARE(a.libro.righeRubrica().size(), 2);
    QCOMPARE(a.server.schede().size(), 2);
}

void TestSincronia::modificheDaEntrambeLeParti() {
    Ambiente a;
    a.libro.aggiungiRighe(
        {{"Rossi Mario", "Idraulico", "06 1234", "Via Roma 1", "00100", "Roma", "RM", "nota"}});
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    const QString href = a.server.schede().value(0);
    // The phone: another phone number, an e-mail and a photo the book has no column for.
    a.server.cambiaScheda(href, [](QByteArray t) {
        // The phone changes the phone column and adds properties the book has no column for; they
        // must outlive the merge.
        return t.replace("06 1234", "06 9999")
            .replace("END:VCARD", "EMAIL:mario@example.org\r\nPHOTO;ENCODING=b;TYPE=JPEG:"
                                  "QUFBQQ==\r\nEND:VCARD");
    });
    // The book: the notes.
    a.libro.esegui(QStringLiteral("UPDATE Rubrica SET NOTE = 'nota nuova'"));
    // The row changed in the book and the card on the server, in different columns.
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The run reports the row as merged from both sides.
    QVERIFY(e.uscita.contains(QStringLiteral("Unite (cambiate da entrambe le parti): 1")));
    // The book takes the phone's number while keeping its own note.
    QCOMPARE(a.libro.righeRubrica().value(0),
             (QStringList{"Rossi Mario", "Idraulico", "06 9999", "Via Roma 1", "00100", "Roma",
                          "RM", "nota nuova"}));
    // The card gets the book's note and keeps the phone's number, e-mail and photo; it is still a
    // single card.
    const QByteArray scheda = a.server.chiedi("GET", href).corpo;
    QVERIFY2(scheda.contains("EMAIL:mario@example.org") && scheda.contains("PHOTO;") &&
                 scheda.contains("NOTE:nota nuova") && scheda.contains("06 9999"),
             scheda.constData());
    QCOMPARE(a.server.schede().size(), 1);
}

void TestSincronia::conflittoEVince() {
    Ambiente a;
    // One row, synced once, with the href of its card.
    const QString href = a.primaSincronizzazione({"Rossi Mario", "", "06 1"});
    QVERIFY(!href.isEmpty());
    // The phone changes the phone column and adds a note.
    a.server.cambiaScheda(href, [](QByteArray t) {
        return t.replace("06 1", "06 2").replace("END:VCARD", "NOTE:dal telefono\r\nEND:VCARD");
    });
    // The book changes the same column to a third value, which makes a conflict.
    a.libro.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '06 3'"));
    // Held, the other column goes on, and again at the next run.
    for (int volta = 0; volta < 2; ++volta) {
        // Exit code 3 reports a held conflict; the report names the row, the column and both
        // values.
        const Esito e = a.esegui({});
        QCOMPARE(e.codice, 3);
        QVERIFY2(e.uscita.contains(QStringLiteral(
                     "\"Rossi Mario\", TELEFONO: nella rubrica \"06 3\", sul server \"06 2\"")),
                 qPrintable(e.uscita));
        // The conflicting column keeps the book's value in the book and the phone's on the server,
        // and the note, changed on one side only, still reaches the book.
        QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 3"));
        QCOMPARE(a.libro.righeRubrica().value(0).value(7), QStringLiteral("dal telefono"));
        QVERIFY(a.server.chiedi("GET", href).corpo.contains("06 2"));
    }
    // --vince server settles the conflict with the server's value; the following plain run must
    // find nothing left to do.
    Esito e = a.esegui({QStringLiteral("--vince"), QStringLiteral("server")});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 2"));
    QCOMPARE(a.esegui({}).codice, 0);

    // What the settling overwrote is in the bin, and comes back on both sides.
    e = a.esegui({QStringLiteral("--cestino")});
    // The bin lists what the settling overwrote in the book, with the rule that did it.
    QVERIFY2(e.uscita.contains(
                 QStringLiteral("sovrascritta nella rubrica (--vince server)  \"Rossi Mario\"")),
             qPrintable(e.uscita));
    // The first word of the bin listing is passed to --ripristina as the entry to restore.
    e = a.esegui({QStringLiteral("--cestino"), QStringLiteral("--ripristina"),
                  e.uscita.section(u' ', 0, 0)});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // Restoring puts the book's old number back and keeps the note from the phone.
    QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 3"));
    QCOMPARE(a.libro.righeRubrica().value(0).value(7), QStringLiteral("dal telefono"));
    // The restored value is also written to the card, as a voice TEL in the command's own style.
    QVERIFY(a.server.chiedi("GET", href).corpo.contains("TEL;TYPE=VOICE:06 3"));
    // After the restore both sides agree, so a plain run sends and receives nothing.
    e = a.esegui({});
    QVERIFY2(e.codice == 0 && e.uscita.contains(QStringLiteral("Righe inviate: 0")) &&
                 e.uscita.contains(QStringLiteral("Schede ricevute: 0")),
             qPrintable(e.uscita));
}

void TestSincronia::eliminazioneECestino() {
    Ambiente a;
    a.libro.aggiungiRighe(righe(20));
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    QStringList schede = a.server.schede();
    QCOMPARE(schede.size(), 20);
    // The phone splits the name of the card it then deletes; the row reads the same.
    const QByteArray primo = a.server.chiedi("GET", schede.first()).corpo;
    // Takes the family part of N of the first card, for example "Persona 000".
    const QByteArray famiglia = primo.mid(primo.indexOf("\nN:") + 3).split(';').value(0);
    // Moves the digits into the given part: left(7) is "Persona" and mid(8) skips the space, so
    // "Persona 000;;;;" becomes "Persona;000;;;". The row still reads "Persona 000".
    a.server.cambiaScheda(schede.first(), [&](QByteArray t) {
        return t.replace("N:" + famiglia + ";;;;",
                         "N:" + famiglia.left(7) + ";" + famiglia.mid(8) + ";;;");
    });
    // The sync must not rewrite the card, since its row reads the same; the next check proves the
    // phone's split is still there.
    QCOMPARE(a.esegui({}).codice, 0);
    const QByteArray eliminata = a.server.chiedi("GET", schede.first()).corpo;
    QVERIFY(eliminata.contains("N:Persona;"));
    // The FN text up to the CR, used to find the deleted row in the bin listing.
    const QString nome =
        QString::fromUtf8(eliminata).section(QStringLiteral("FN:"), 1).section(u'\r', 0, 0);
    // The phone deletes the card; one deletion among twenty is not held back.
    QCOMPARE(a.server.chiedi("DELETE", schede.first()).stato / 100, 2);
    Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The matching row is moved to the bin rather than lost, leaving 19 rows.
    QVERIFY(e.uscita.contains(QStringLiteral("Eliminate nella rubrica (nel cestino): 1")));
    QCOMPARE(a.libro.righeRubrica().size(), 19);

    e = a.esegui({QStringLiteral("--cestino")});
    QCOMPARE(e.codice, 0);
    // The bin listing starts with entry number 1 and says the card was deleted on the server.
    QVERIFY2(e.uscita.startsWith(QStringLiteral("1  ")) &&
                 e.uscita.contains(QStringLiteral("eliminata sul server  \"%1\"").arg(nome)),
             qPrintable(e.uscita));
    // Restoring entry 1 brings back both the row and the card.
    e = a.esegui(
        {QStringLiteral("--cestino"), QStringLiteral("--ripristina"), QStringLiteral("1")});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.libro.righeRubrica().size(), 20);
    QCOMPARE(a.server.schede().size(), 20);
    // The card comes back as it was, its split of the name too.
    QCOMPARE(a.server.chiedi("GET", schede.first()).corpo, eliminata);
    // The restored entry leaves the bin, and the next run finds nothing to send.
    QCOMPARE(a.esegui({QStringLiteral("--cestino")}).uscita,
             QStringLiteral("Il cestino è vuoto.\n"));
    e = a.esegui({});
    QVERIFY2(e.codice == 0 && e.uscita.contains(QStringLiteral("Righe inviate: 0")),
             qPrintable(e.uscita));

    // A row deleted in the book deletes its card.
    a.libro.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'Persona 005'"));
    e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The card of the row deleted in the book is removed from the server and also goes to the bin.
    QVERIFY(e.uscita.contains(QStringLiteral("Eliminate sul server (nel cestino): 1")));
    QCOMPARE(a.server.schede().size(), 19);
    QCOMPARE(a.libro.righeRubrica().size(), 19);
}

// Deleted on one side while edited on the other: the edit wins and nothing is lost.
void TestSincronia::eliminataDaUnaParteCambiataDallAltra() {
    Ambiente a;
    a.libro.aggiungiRighe({{"Rossi", "", "06 1"}, {"Verdi", "", "06 2"}});
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    // Looks up a link's href by its l0 value, which these tests match against the row's name.
    const auto hrefDi = [&](const char* cognome) {
        return a.libro
            .leggi(QStringLiteral("SELECT href FROM SincroniaLegami WHERE l0 = '%1'")
                       .arg(QLatin1String(cognome)))
            .value(0)
            .value(0);
    };
    const QString rossi = hrefDi("Rossi");
    const QString verdi = hrefDi("Verdi");
    // Rossi: the phone deletes the card, the book edits the row.
    QCOMPARE(a.server.chiedi("DELETE", rossi).stato / 100, 2);
    a.libro.esegui(QStringLiteral("UPDATE Rubrica SET NOTE = 'tenuta' WHERE COGNOME = 'Rossi'"));
    // Verdi: the book deletes the row, the phone edits the card.
    a.libro.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'Verdi'"));
    // Verdi's card is changed by the phone after the book deleted its row.
    a.server.cambiaScheda(verdi, [](QByteArray t) { return t.replace("06 2", "06 22"); });

    // The edit wins over the deletion on both sides, in the same run.
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // Rossi keeps the book's note, and Verdi's row comes back from the card with the phone's
    // number and no note.
    QCOMPARE(a.libro.leggi(QStringLiteral("SELECT COGNOME, TELEFONO, NOTE FROM Rubrica ORDER BY "
                                          "COGNOME")),
             (QList<QStringList>{{"Rossi", "06 1", "tenuta"}, {"Verdi", "06 22", QString()}}));
    const QStringList schede = a.server.schede();
    QCOMPARE(schede.size(), 2);
    QVERIFY(schede.contains(verdi));
    QVERIFY(!schede.contains(rossi)); // a new card for Rossi
    // Rossi's new link points to a card that carries the book's note.
    QVERIFY(a.server.chiedi("GET", hrefDi("Rossi")).corpo.contains("NOTE:tenuta"));
    // After these repairs a further run has nothing to send.
    QCOMPARE(a.esegui({}).uscita.contains(QStringLiteral("Righe inviate: 0")), true);
}

void TestSincronia::guardiaEliminazioni_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<int>("eliminate");
    QTest::addColumn<bool>("trattenute");
    // The table pins the guard's answers. Five of fifty is held while four of twenty is not, so
    // the guard's rule must be more than one share.
    QTest::newRow("metà") << 10 << 5 << true;
    QTest::newRow("una di venti") << 20 << 1 << false;
    QTest::newRow("quattro di venti") << 20 << 4 << false;
    QTest::newRow("cinque di cinquanta") << 50 << 5 << true;
    // All cards gone from the server is held too.
    QTest::newRow("rubrica del server svuotata") << 3 << 3 << true;
}

void TestSincronia::guardiaEliminazioni() {
    QFETCH(int, righe);
    QFETCH(int, eliminate);
    QFETCH(bool, trattenute);
    Ambiente a;
    // The leading :: reaches the helper righe, which the int of the same name hides here.
    a.libro.aggiungiRighe(::righe(righe));
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    const QStringList schede = a.server.schede();
    // The phone deletes the first cards in href order.
    for (int i = 0; i < eliminate; ++i) {
        QCOMPARE(a.server.chiedi("DELETE", schede[i]).stato / 100, 2);
    }
    // A held run exits 1, names --consenti-eliminazioni and leaves every row in the book.
    Esito e = a.esegui({});
    if (trattenute) {
        QCOMPARE(e.codice, 1);
        QVERIFY2(e.uscita.contains(QStringLiteral("--consenti-eliminazioni")),
                 qPrintable(e.uscita));
        QCOMPARE(a.libro.righeRubrica().size(), righe);
        // With the option, the same deletions go through and the checks below apply to both paths.
        e = a.esegui({QStringLiteral("--consenti-eliminazioni")});
    }
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // Whether held or not, the run ends with the deletions done on both sides.
    QCOMPARE(a.libro.righeRubrica().size(), righe - eliminate);
    QCOMPARE(a.server.schede().size(), righe - eliminate);
}

void TestSincronia::schedaRifiutata() {
    // Radicale refuses bodies over 2000 bytes, so a card with a 3000-character note cannot be
    // stored.
    Ambiente a({QStringLiteral("--server-max-content-length"), QStringLiteral("2000")});
    a.libro.aggiungiRighe({{"Breve", "", "06 1"}});
    // Inserted with SQL, with only the name and the note.
    a.libro.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME, NOTE) VALUES ('Lunga', '%1')")
                       .arg(QString(3000, u'x')));
    QCOMPARE(a.configura().codice, 0);
    const Esito e = a.esegui({});
    // A refused card makes the run exit 1 and report the row's name with the status 413.
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("Rifiutate dal server: 1\n  \"Lunga\": 413")),
             qPrintable(e.uscita));
    // The other row's card is stored all the same.
    QCOMPARE(a.server.schede().size(), 1);
}

void TestSincronia::tokenScaduto() {
    // Sync tokens older than one second are refused by the server.
    Ambiente a({QStringLiteral("--storage-max-sync-token-age"), QStringLiteral("1")});
    a.libro.aggiungiRighe({{"Rossi", "", "06 1"}});
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    // 2.5 seconds pass, so the token kept by the first sync is out of date.
    QTest::qWait(2500);
    a.server.cambiaScheda(a.server.schede().value(0),
                          [](QByteArray t) { return t.replace("06 1", "06 7"); });
    // The run must still bring the phone's change into the book without making a second card.
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 7"));
    QCOMPARE(a.server.schede().size(), 1);
}

// A card the phone changes after the listing and before the sending (412): fetched, merged again
// and sent in the same run. The change is hidden from the listing by a token taken after it.
void TestSincronia::cambiataPrimaDellInvio() {
    Ambiente a;
    const QString href = a.primaSincronizzazione({"Rossi", "", "06 1"});
    QVERIFY(!href.isEmpty());
    a.server.cambiaScheda(href, [](QByteArray t) { return t.replace("06 1", "06 8"); });
    // An empty sync-token in the sync-collection REPORT asks for the collection's present token,
    // which already covers the phone's change.
    const ServerProva::Risposta r = a.server.chiedi(
        "REPORT", Rubrica,
        "<?xml version=\"1.0\"?><D:sync-collection xmlns:D=\"DAV:\"><D:sync-token/>"
        "<D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop></D:sync-collection>",
        {{"Depth", "1"}});
    // Takes the text between "sync-token>" and the next "<".
    const QString token =
        QString::fromUtf8(r.corpo).section(QStringLiteral("sync-token>"), 1, 1).section(u'<', 0, 0);
    QVERIFY2(!token.isEmpty(), r.corpo.constData());
    // The book's saved token is replaced, so the command's listing shows no change while the
    // card's ETag has moved.
    a.libro.esegui(QStringLiteral("UPDATE SincroniaConto SET token = '%1'").arg(token));
    // A change on the book's side makes the command send the card; that PUT is the one that meets
    // the newer card.
    a.libro.esegui(QStringLiteral("UPDATE Rubrica SET NOTE = 'dal libro'"));

    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The book gets the phone's number, and the card holds both changes after the same run.
    QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 8"));
    const QByteArray scheda = a.server.chiedi("GET", href).corpo;
    QVERIFY2(scheda.contains("NOTE:dal libro") && scheda.contains("06 8"), scheda.constData());
}

void TestSincronia::vacuumTraDueSincronizzazioni() {
    Ambiente a;
    a.libro.aggiungiRighe(righe(6));
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    // A row is deleted, then VACUUM, which in SQLite may renumber the rowids of the remaining
    // rows.
    a.libro.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'Persona 000'"));
    a.libro.esegui(QStringLiteral("VACUUM"));
    // The deletion reaches the server, but no other row may look changed: nothing is sent and five
    // cards remain.
    Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QVERIFY(e.uscita.contains(QStringLiteral("Righe inviate: 0")));
    QCOMPARE(a.server.schede().size(), 5);
    // The links still point at the right rows.
    const QString href = a.libro
                             .leggi(QStringLiteral("SELECT href FROM SincroniaLegami WHERE l0 = "
                                                   "'Persona 003'"))
                             .value(0)
                             .value(0);
    // A change to Persona 003's card must land in that row and not in whatever row took its old
    // rowid.
    a.server.cambiaScheda(href, [](QByteArray t) { return t.replace("06 1003", "06 3333"); });
    e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.libro
                 .leggi(QStringLiteral("SELECT TELEFONO FROM Rubrica WHERE COGNOME = "
                                       "'Persona 003'"))
                 .value(0)
                 .value(0),
             QStringLiteral("06 3333"));
    QCOMPARE(a.libro.righeRubrica().size(), 5);
}

void TestSincronia::provaNonCambiaNulla() {
    Ambiente a;
    a.libro.aggiungiRighe(righe(2));
    QCOMPARE(a.configura().codice, 0);
    // The whole database file is read before the dry run.
    const QByteArray prima = a.libro.byte();
    // --prova reports what it would do, starting with the card it would send, and writes nothing.
    const Esito e = a.esegui({QStringLiteral("--prova")});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QVERIFY(e.uscita.startsWith(QStringLiteral("Prova: nulla è stato cambiato.\n  Server: "
                                               "inviare \"Persona 00")));
    QCOMPARE(a.server.schede().size(), 0);
    // Not one byte of the book may change: no links, no token, no bin.
    QCOMPARE(a.libro.byte(), prima);
}

void TestSincronia::primaSincronizzazioneCollegaUguali() {
    Ambiente a;
    a.libro.aggiungiRighe({{"Rossi Mario", "", "06 1"}, {"Verdi Anna", "", "06 2"}});
    // The phone already has one of them, and one the book has not.
    QCOMPARE(a.server
                 .chiedi("PUT", Rubrica + QLatin1String("a.vcf"),
                         crlf("BEGIN:VCARD\nVERSION:3.0\nUID:a\nFN:Rossi Mario\nN:Rossi;Mario;;;\n"
                              "TEL;TYPE=CELL:06 1\nEMAIL:r@example.org\nEND:VCARD\n"),
                         {{"If-None-Match", "*"}})
                 .stato,
             201);
    // Neri Luca exists only on the server; If-None-Match * makes each PUT a creation, hence 201.
    QCOMPARE(a.server
                 .chiedi("PUT", Rubrica + QLatin1String("b.vcf"),
                         crlf("BEGIN:VCARD\nVERSION:3.0\nUID:b\nFN:Neri Luca\nEND:VCARD\n"),
                         {{"If-None-Match", "*"}})
                 .stato,
             201);
    // A group, a card without a name, and the phone's own "Verdi Anna" with another number.
    const QList<std::pair<const char*, QByteArray>> altre{
        {"g.vcf", "BEGIN:VCARD\nVERSION:4.0\nUID:g\nKIND:group\nFN:Amici\nEND:VCARD\n"},
        {"s.vcf", "BEGIN:VCARD\nVERSION:3.0\nUID:s\nFN:\nTEL:06 9\nEND:VCARD\n"},
        {"v.vcf", "BEGIN:VCARD\nVERSION:3.0\nUID:v\nFN:Verdi Anna\nTEL:333 7\nEND:VCARD\n"}};
    // Three more cards: a group, a card with an empty FN and a Verdi Anna with a different number.
    for (const auto& [nome, testo] : altre) {
        QCOMPARE(
            a.server
                .chiedi("PUT", Rubrica + QLatin1String(nome), crlf(testo), {{"If-None-Match", "*"}})
                .stato,
            201);
    }
    QCOMPARE(a.configura().codice, 0);
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // Only a.vcf matches a book row, Rossi Mario with the same number, so only one pair is linked
    // without a copy.
    QVERIFY(e.uscita.contains(QStringLiteral("Collegate (uguali da entrambe le parti): 1")));
    // The group and the nameless card are skipped and named with their reasons.
    QVERIFY2(e.uscita.contains(QStringLiteral("Schede saltate: 2\n  /anna/rubrica/g.vcf: un "
                                              "gruppo\n  /anna/rubrica/s.vcf: una scheda senza "
                                              "nome\n")),
             qPrintable(e.uscita));
    // Same name but different contents: reported as a probable duplicate and kept apart.
    QVERIFY2(e.uscita.contains(QStringLiteral("Probabili doppioni (non uniti): 1\n  \"Verdi "
                                              "Anna\" nella rubrica e sul server\n")),
             qPrintable(e.uscita));
    // Server: five cards plus the book's Verdi Anna makes 6. Book: two rows plus Neri Luca and the
    // server's Verdi Anna makes 4.
    QCOMPARE(a.server.schede().size(), 6);
    QCOMPARE(a.libro.righeRubrica().size(), 4);
    // Linking must not rewrite a.vcf, so its e-mail stays.
    QVERIFY(a.server.chiedi("GET", Rubrica + QLatin1String("a.vcf")).corpo.contains("EMAIL"));
}

// Xandikos, the other server Debian packs: rows sent, a card edited by the phone comes back into
// its row, and a run with nothing changed changes nothing.
void TestSincronia::conXandikos() {
    QTemporaryDir cartella;
    // A free port is read as in ServerProva, then released for Xandikos.
    QTcpServer libero;
    libero.listen(QHostAddress::LocalHost, 0);
    const quint16 porta = libero.serverPort();
    libero.close();
    QProcess xandikos;
    xandikos.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Xandikos's output is dropped, while its errors still reach the test output.
    xandikos.setStandardOutputFile(QProcess::nullDevice());
    // --defaults has Xandikos set up its default collections in the temporary folder; the command
    // must find the address book from the root.
    xandikos.start(QStringLiteral("xandikos"),
                   {QStringLiteral("-d"), cartella.path(), QStringLiteral("--defaults"),
                    QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(porta)});
    // QTRY retries the connection until it succeeds or 20 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTcpSocket prova;
            prova.connectToHost(QHostAddress::LocalHost, porta);
            return prova.waitForConnected(100);
        }(),
        20000);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(porta);
    DatabaseProva libro;
    QTemporaryDir casa;
    libro.aggiungiRighe({{"Rossi Mario", "", "06 1"}, {"Verdi Anna", "", "06 2"}});
    const auto sincronizza = [&](QStringList argomenti) {
        argomenti.prepend(QStringLiteral("sincronizza"));
        argomenti << QStringLiteral("--archivio") << libro.percorso();
        return scambio(casa.path(), argomenti);
    };
    Esito e = sincronizza({QStringLiteral("--configura"), base + QLatin1Char('/'),
                           QStringLiteral("--utente"), QStringLiteral("anna"),
                           QStringLiteral("--comando-password"), QStringLiteral("echo segreta")});
    // The configuration at the server root must succeed, so discovery found an address book.
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    e = sincronizza({});
    QVERIFY2(e.codice == 0 && e.uscita.contains(QStringLiteral("Righe inviate: 2")),
             qPrintable(e.uscita));

    // The phone changes Rossi's telephone.
    const QString href = libro
                             .leggi(QStringLiteral("SELECT href FROM SincroniaLegami l JOIN "
                                                   "Rubrica r ON r.rowid = l.riga WHERE "
                                                   "r.COGNOME = 'Rossi Mario'"))
                             .value(0)
                             .value(0);
    QVERIFY(!href.isEmpty());
    QNetworkAccessManager rete;
    // Requests without authentication; only a PUT is given If-Match and a content type, marked by
    // a non-empty ETag.
    const auto chiedi = [&](const QByteArray& verbo, const QByteArray& corpo,
                            const QByteArray& etag) {
        QNetworkRequest r{QUrl(base + href)};
        if (!etag.isEmpty()) {
            r.setRawHeader("If-Match", etag);
            r.setRawHeader("Content-Type", "text/vcard");
        }
        QNetworkReply* risposta = rete.sendCustomRequest(r, verbo, corpo);
        QEventLoop attesa;
        QObject::connect(risposta, &QNetworkReply::finished, &attesa, &QEventLoop::quit);
        attesa.exec();
        // deleteLater only queues the deletion, so the reply can still be read in the return
        // below.
        risposta->deleteLater();
        return std::pair(risposta->readAll(), risposta->rawHeader("ETag"));
    };
    // The card and its ETag, so the PUT below changes exactly this version.
    const auto [scheda, etag] = chiedi("GET", {}, {});
    QVERIFY(scheda.contains("TEL"));
    chiedi("PUT", QByteArray(scheda).replace("06 1", "06 9"), etag);
    e = sincronizza({});
    // The phone's change is received as one card and lands in Rossi's row; Verdi stays as it was.
    QVERIFY2(e.codice == 0 && e.uscita.contains(QStringLiteral("Schede ricevute: 1")),
             qPrintable(e.uscita));
    QCOMPARE(libro.leggi(QStringLiteral("SELECT COGNOME, TELEFONO FROM Rubrica ORDER BY COGNOME")),
             QList<QStringList>({{"Rossi Mario", "06 9"}, {"Verdi Anna", "06 2"}}));
    // A further run with nothing changed neither sends nor receives.
    e = sincronizza({});
    QVERIFY2(e.codice == 0 && e.uscita.contains(QStringLiteral("Schede ricevute: 0")) &&
                 e.uscita.contains(QStringLiteral("Righe inviate: 0")),
             qPrintable(e.uscita));
    xandikos.terminate();
    xandikos.waitForFinished(5000);
}

void TestSincronia::conVdirsyncer() {
    Ambiente a;
    // The row has a note, so the card the phone receives carries a NOTE line.
    a.libro.aggiungiRighe({{"Rossi Mario", "", "06 1", "", "", "", "", "nota"}});
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    // vdirsyncer, as the phone: the address book in a folder of cards.
    const QString d = a.casa.path();
    QDir().mkpath(d + QLatin1String("/telefono/rubrica"));
    QFile config(d + QLatin1String("/vdirsyncer.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The pair syncs a folder of .vcf files with the server's /anna/ home; "from b" takes the
    // collections the server has, so the folder rubrica mirrors /anna/rubrica/.
    config.write(QStringLiteral("[general]\nstatus_path = \"%1/stato\"\n"
                                "[pair telefono]\na = \"locale\"\nb = \"remoto\"\n"
                                "collections = [\"from b\"]\n"
                                "[storage locale]\ntype = \"filesystem\"\npath = \"%1/telefono\"\n"
                                "fileext = \".vcf\"\n"
                                "[storage remoto]\ntype = \"carddav\"\nurl = \"%2\"\n"
                                "username = \"anna\"\npassword = \"segreta\"\n")
                     .arg(d, a.server.url(QStringLiteral("/anna/")))
                     .toUtf8());
    config.close();
    // Runs vdirsyncer on this config with output and errors merged; stdin is the null device, so a
    // question gets end of file instead of waiting.
    const auto vdirsyncer = [&](const QStringList& argomenti) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("vdirsyncer"),
                QStringList{QStringLiteral("-c"), d + QLatin1String("/vdirsyncer.conf")} +
                    argomenti);
        p.waitForFinished(120000);
        return std::pair(p.exitCode(), QString::fromUtf8(p.readAll()));
    };
    // discover must come first so that sync knows the collections.
    auto [codice, uscita] = vdirsyncer({QStringLiteral("discover")});
    QVERIFY2(codice == 0, qPrintable(uscita));
    std::tie(codice, uscita) = vdirsyncer({QStringLiteral("sync")});
    QVERIFY2(codice == 0, qPrintable(uscita));
    const QDir cartella(d + QLatin1String("/telefono/rubrica"));
    // The first sync brought the one card into the folder.
    const QStringList file = cartella.entryList({QStringLiteral("*.vcf")});
    QCOMPARE(file.size(), 1);
    QFile scheda(cartella.filePath(file.first()));
    QVERIFY(scheda.open(QIODevice::ReadOnly));
    QByteArray testo = scheda.readAll();
    scheda.close();
    // The "phone" edits the file on disk: a new number and an e-mail; the next vdirsyncer sync
    // uploads it.
    testo.replace("06 1", "06 5").replace("END:VCARD", "EMAIL:mario@example.org\r\nEND:VCARD");
    QVERIFY(scheda.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scheda.write(testo);
    scheda.close();
    std::tie(codice, uscita) = vdirsyncer({QStringLiteral("sync")});
    QVERIFY2(codice == 0, qPrintable(uscita));

    // The book changes the note so both sides have changed before the command runs.
    a.libro.esegui(QStringLiteral("UPDATE Rubrica SET NOTE = 'dal libro'"));
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    // The command brings the number into the book and sends the note.
    QCOMPARE(a.libro.righeRubrica().value(0).value(2), QStringLiteral("06 5"));
    // vdirsyncer fetches the merged card back into the file.
    std::tie(codice, uscita) = vdirsyncer({QStringLiteral("sync")});
    QVERIFY2(codice == 0, qPrintable(uscita));
    QVERIFY(scheda.open(QIODevice::ReadOnly));
    testo = scheda.readAll();
    // The file holds the book's note, the phone's e-mail and the phone's number.
    QVERIFY2(testo.contains("NOTE:dal libro") && testo.contains("EMAIL:mario@example.org") &&
                 testo.contains("06 5"),
             testo.constData());
}

namespace {

// Each surname once in the book and once among the server's cards.
void controllaUnaVolta(ServerProva& server, const DatabaseProva& libro, int n) {
    // Names in the book, sorted.
    QStringList nelLibro;
    for (const QStringList& r : libro.righeRubrica()) {
        nelLibro << r.value(0);
    }
    nelLibro.sort();
    QStringList sulServer;
    // Names from every card on the server, read through the same mapping as the sync, then sorted.
    for (const QString& href : server.schede()) {
        const SchedaVCard s = SchedaVCard::leggi(server.chiedi("GET", href).corpo);
        sulServer << s.riga()[0];
    }
    sulServer.sort();
    QStringList attesi;
    // Sorted lists compare equal only when each expected name appears once in the book and once on
    // the server; a copy or a loss breaks the match.
    for (const QStringList& r : righe(n)) {
        attesi << r.value(0);
    }
    QCOMPARE(nelLibro, attesi);
    QCOMPARE(sulServer, attesi);
}

} // namespace

// A first sync stopped at any moment, then run again: no row or card twice, none lost.
void TestSincronia::interrottaEPoiRipresa_data() {
    QTest::addColumn<int>("dopoMs");
    // Kill times from very early to late in a first sync of 300 rows, so the stop falls at
    // different steps.
    for (const int ms : {30, 150, 400, 900, 1600}) {
        QTest::addRow("dopo %d ms", ms) << ms;
    }
}

void TestSincronia::interrottaEPoiRipresa() {
    QFETCH(int, dopoMs);
    Ambiente a;
    QProcess p;
    // 300 rows make the first sync take long enough to be killed midway.
    QVERIFY(a.avviaPrimaSincronizzazione(300, p));
    QTest::qWait(dopoMs);
    // kill, not terminate: the process gets no chance to clean up.
    p.kill();
    p.waitForFinished();
    // The next run must finish what the killed one left, without doubles or losses.
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    controllaUnaVolta(a.server, a.libro, 300);
    // A run after that must find nothing left to send.
    const Esito ancora = a.esegui({});
    QVERIFY2(ancora.uscita.contains(QStringLiteral("Righe inviate: 0\n")),
             qPrintable(ancora.uscita));
}

void TestSincronia::serverFermatoAMeta() {
    Ambiente a;
    QProcess p;
    QVERIFY(a.avviaPrimaSincronizzazione(300, p));
    // After half a second the server is stopped while the first sync is running.
    QTest::qWait(500);
    a.server.ferma();
    QVERIFY(p.waitForFinished(120000));
    const QString uscita = QString::fromUtf8(p.readAllStandardError());
    // The run may have finished before the stop; if not, it must exit 1 and report that the server
    // does not answer.
    if (p.exitCode() != 0) {
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(uscita.contains(QStringLiteral("non risponde")), qPrintable(uscita));
    }
    // Restarted on the same port and storage, with whatever cards were already stored.
    a.server.avvia();
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    controllaUnaVolta(a.server, a.libro, 300);
}

void TestSincronia::unaSolaAllaVolta() {
    Ambiente a;
    a.libro.aggiungiRighe(righe(3));
    QCOMPARE(a.configura().codice, 0);
    // The lock path is the book's path with ".sincronia.lock" added.
    const QString percorsoBlocco = a.libro.percorso() + QLatin1String(".sincronia.lock");
    {
        // The test holds the lock inside this block, like a running sync.
        QLockFile blocco(percorsoBlocco);
        QVERIFY(blocco.tryLock(0));
        const Esito e = a.esegui({});
        // A second run refuses at once with exit code 1, and sends nothing.
        QCOMPARE(e.codice, 1);
        QVERIFY2(e.uscita.contains(QStringLiteral("un'altra sincronizzazione")),
                 qPrintable(e.uscita));
        QCOMPARE(a.server.schede().size(), 0);
    }
    // The lock a killed run left behind is taken over.
    QFile lasciato(percorsoBlocco);
    // Written by hand in QLockFile's layout (process id, program name, host name) with this
    // machine's name, so the command checks the owner process on this host.
    QVERIFY(lasciato.open(QIODevice::WriteOnly));
    lasciato.write("999999\ntaccuvelo-scambio\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lasciato.close();
    // The command takes over the stale lock and syncs the three rows.
    const Esito e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.server.schede().size(), 3);
}

// A server with a certificate of its own is trusted only by the fingerprint the user gives.
void TestSincronia::certificatoProprio_data() {
    QTest::addColumn<QString>("impronta");
    QTest::addColumn<int>("codice");
    // No fingerprint for a self-signed certificate: refused with exit code 1.
    QTest::newRow("senza impronta") << QString() << 1;
    // 64 'a's give a fingerprint that matches nothing.
    QTest::newRow("impronta sbagliata") << QString(64, u'a') << 1;
    // "giusta" is a marker that the test replaces with the real fingerprint.
    QTest::newRow("impronta giusta") << QStringLiteral("giusta") << 0;
}

void TestSincronia::certificatoProprio() {
    QFETCH(QString, impronta);
    QFETCH(int, codice);
    Ambiente a({}, true);
    a.libro.aggiungiRighe(righe(2));
    // The SHA-256 digest of the server's certificate as upper-case hex pairs joined by ':'.
    if (impronta == QLatin1String("giusta")) {
        const QList<QSslCertificate> certificati = QSslCertificate::fromPath(
            a.server.mCartella.path() + QLatin1String("/certificato.pem"));
        QCOMPARE(certificati.size(), 1);
        impronta = QString::fromLatin1(
            certificati.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    }
    QStringList argomenti{QStringLiteral("--configura"),        a.server.url(Rubrica),
                          QStringLiteral("--utente"),           QStringLiteral("anna"),
                          QStringLiteral("--comando-password"), QStringLiteral("echo segreta")};
    // Without a fingerprint the option is left out entirely.
    if (!impronta.isEmpty()) {
        argomenti << QStringLiteral("--impronta") << impronta;
    }
    Esito e = a.esegui(argomenti);
    QVERIFY2(e.codice == codice, qPrintable(e.uscita));
    // Each refused case names the server's certificate as not valid and ends the test.
    if (codice != 0) {
        QVERIFY2(e.uscita.contains(QStringLiteral("Il certificato del server 127.0.0.1 non è "
                                                  "valido")),
                 qPrintable(e.uscita));
        return;
    }
    e = a.esegui({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QCOMPARE(a.server.schede().size(), 2);
}

// The password never travels in the clear to another machine.
void TestSincronia::inChiaroSoloSuQuestaMacchina() {
    DatabaseProva libro;
    QTemporaryDir casa;
    // An http address of a machine other than this one; the command must refuse before sending the
    // password.
    const Esito e =
        scambio(casa.path(),
                {QStringLiteral("sincronizza"), QStringLiteral("--configura"),
                 QStringLiteral("http://192.0.2.1/dav/"), QStringLiteral("--utente"),
                 QStringLiteral("anna"), QStringLiteral("--comando-password"),
                 QStringLiteral("echo segreta"), QStringLiteral("--archivio"), libro.percorso()});
    // Exit 1 with the message that the password would travel in the clear.
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("la password viaggerebbe in chiaro")),
             qPrintable(e.uscita));
}

// A server that redirects elsewhere does not get the password sent on.
void TestSincronia::rinvioAdAltroServer() {
    // This one queues no answers; it only counts whether the command ever reaches it.
    ServerFinto altro({});
    // The first server answers 301 to "localhost" on the other server's port: a different host
    // name, even though both are on this machine.
    ServerFinto finto({QStringLiteral("HTTP/1.1 301 Spostato\r\nLocation: http://localhost:%1/dav/"
                                      "\r\nContent-Length: 0\r\n\r\n")
                           .arg(altro.serverPort())
                           .toUtf8()});
    DatabaseProva libro;
    QTemporaryDir casa;
    // The configuration goes to the redirecting server.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(finto.serverPort());
    const auto esegui = [&] {
        return scambio(casa.path(),
                       {QStringLiteral("sincronizza"), QStringLiteral("--configura"), url,
                        QStringLiteral("--utente"), QStringLiteral("anna"),
                        QStringLiteral("--comando-password"), QStringLiteral("echo segreta"),
                        QStringLiteral("--archivio"), libro.percorso()});
    };
    // The command runs while this thread serves the fake servers.
    Esito e;
    // The command runs on a thread, so this thread's event loop, driven by QTRY, can answer the
    // fake servers.
    QThread* filo = QThread::create([&] { e = esegui(); });
    filo->start();
    // QTRY processes events while waiting up to a minute for the thread.
    QTRY_VERIFY_WITH_TIMEOUT(filo->isFinished(), 60000);
    // The thread has finished, so it can be deleted and e read safely.
    delete filo;
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("rimanda a un altro server")), qPrintable(e.uscita));
    // The command refused the redirect without sending anything to the other server.
    QCOMPARE(altro.richieste(), 0);
}

// A window holding an edit of a row that a sync changes: neither overwrites the other; the
// window's rule for a row changed by another program applies, and the user's edit goes to the
// server at the next sync.
void TestSincronia::finestraESincronizzazione() {
    Ambiente a;
    a.libro.aggiungiRighe({{"Rossi Mario", "", "06 1"}});
    QCOMPARE(a.configura().codice, 0);
    QCOMPARE(a.esegui({}).codice, 0);
    // Opens the book directly, as the program's window would, with an edit of the notes still
    // unsaved.
    OrigineRecord finestra(a.libro.percorso());
    finestra.ApriOrigine(QStringLiteral("select * from Rubrica"));
    finestra.Modifica();
    finestra.ImpostaCampo(ColonnaNote, QStringLiteral("dalla finestra"));

    const QString href = a.server.schede().value(0);
    // Meanwhile the phone changes the number and a sync writes it to the same row.
    a.server.cambiaScheda(href, [](QByteArray t) { return t.replace("06 1", "06 2"); });
    QCOMPARE(a.esegui({}).codice, 0);
    try {
        // Saving must fail with RecordCambiato rather than overwrite the sync's change.
        finestra.ScriviCampi();
        QFAIL("la finestra ha scritto sopra la sincronizzazione");
    } catch (const ErroreTaccuvelo& e) {
        QCOMPARE(e.record().numero, CodiceErrore::RecordCambiato);
    }
    // The edit is dropped and the row is read again, now with the number from the server.
    finestra.AnnullaModifica();
    QVERIFY(finestra.RileggiCorrente());
    QCOMPARE(finestra.Campo(2), QStringLiteral("06 2"));
    finestra.Modifica();
    finestra.ImpostaCampo(ColonnaNote, QStringLiteral("dalla finestra"));
    // The same edit on the fresh row is saved, as a user would redo it.
    finestra.ScriviCampi();

    // The next sync takes the window's note to the card, keeping the phone's number.
    QCOMPARE(a.esegui({}).codice, 0);
    const QByteArray scheda = a.server.chiedi("GET", href).corpo;
    QVERIFY2(scheda.contains("NOTE:dalla finestra") && scheda.contains("06 2"), scheda.constData());
}

// Without --comando-password the password is asked once and kept in the desktop's keyring (a
// gnome-keyring of the test's own on a session bus of its own), never in a file.
void TestSincronia::passwordNelPortachiavi() {
    Ambiente a;
    a.libro.aggiungiRighe(righe(2));
    const QString casa = a.casa.path();
    QFile script(casa + QLatin1String("/con-portachiavi.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script starts an unlocked keyring daemon and exports its variables. It configures with
    // the password on stdin, syncs, then unlinks. Exit codes 10, 11 and 12 tell which step failed.
    script.write(QStringLiteral(
                     "eval \"$(printf chiave | gnome-keyring-daemon --unlock --components=secrets "
                     "--daemonize)\"\n"
                     "export GNOME_KEYRING_CONTROL\n"
                     "echo segreta | \"$1\" sincronizza --configura %1 --utente anna --archivio "
                     "\"$2\" || exit 10\n"
                     "\"$1\" sincronizza --archivio \"$2\" || exit 11\n"
                     "\"$1\" sincronizza --scollega --archivio \"$2\" || exit 12\n")
                     .arg(a.server.url(Rubrica))
                     .toUtf8());
    script.close();
    QProcess p;
    // The keyring's files go under the temporary home through XDG_DATA_HOME.
    QProcessEnvironment ambiente = ambienteDi(casa);
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa + QLatin1String("/.local/share"));
    // Without the user's bus address, dbus-run-session starts a private session bus just for this
    // script.
    ambiente.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    p.setProcessEnvironment(ambiente);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The command and the book path reach the script as $1 and $2.
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), script.fileName(), comandoScambio(),
             a.libro.percorso()});
    QVERIFY(p.waitForFinished(120000));
    const QString uscita = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitCode() == 0, qPrintable(uscita));
    // The sync without --comando-password found the password in the keyring and sent both rows.
    QVERIFY(uscita.contains(QStringLiteral("Righe inviate: 2")));
    QCOMPARE(a.server.schede().size(), 2);
    // Nowhere in the book or the user's files in the clear.
    QVERIFY(!a.libro.byte().contains("segreta"));
    // Every file under the temporary home, hidden ones too, is searched for the password.
    QDirIterator file(casa, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (file.hasNext()) {
        QFile f(file.next());
        // The script is skipped because it holds "echo segreta" itself.
        if (f.fileName().endsWith(QLatin1String(".sh"))) {
            continue;
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains("segreta"), qPrintable(f.fileName()));
    }
}

void TestSincronia::senzaPortachiavi() {
    Ambiente a;
    QProcess p;
    QProcessEnvironment ambiente = ambienteDi(a.casa.path());
    // Without a session bus or a display, no keyring can be reached.
    ambiente.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    ambiente.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(ambiente);
    p.start(comandoScambio(),
            {QStringLiteral("sincronizza"), QStringLiteral("--configura"), a.server.url(Rubrica),
             QStringLiteral("--utente"), QStringLiteral("anna"), QStringLiteral("--archivio"),
             a.libro.percorso()});
    // The password is offered on stdin as a user would type it.
    p.write("segreta\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString errori = QString::fromUtf8(p.readAllStandardError());
    // The run must stop with exit 1 and suggest --comando-password instead of storing the password
    // elsewhere.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(errori.contains(QStringLiteral("Il portachiavi del desktop non è disponibile. Usare "
                                            "--configura con --comando-password")),
             qPrintable(errori));
    // Nothing of the configuration is kept in the book.
    QVERIFY(a.libro
                .leggi(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE "
                                      "'Sincronia%'"))
                .isEmpty());
}

// QTEST_MAIN creates the application object whose event loop the network replies, the fake servers
// and the QTRY macros need.
QTEST_MAIN(TestSincronia)
#include "test_sincronia.moc"
