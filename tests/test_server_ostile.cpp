// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "sincronia/ServerCardDav.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QDBusConnection>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

// The sync command against a CardDAV server of the test's own on loopback that keeps cards as a
// server does, then fails, lies, never ends or points elsewhere: the book compared row by row
// before and after, the exit status, what reached the server.

namespace {

struct Richiesta {
    QByteArray verbo;
    QByteArray percorso;
    QByteArray corpo;
    QByteArray testa;
};

// A minimal CardDAV address book at /rubrica/ (listing, multiget, GET, PUT, DELETE); each request
// can be answered otherwise by `altrimenti` (an empty answer keeps the server's own).
class ServerOstile : public QTcpServer {
  public:
    using Risposta = std::function<QByteArray(const Richiesta&)>;

    explicit ServerOstile(QByteArray base = "/rubrica/") : mBase(std::move(base)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { leggi(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return url(QString::fromLatin1(mBase)); }
    QString url(const QString& percorso) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(percorso);
    }
    void aggiungi(int n) {
        for (int i = 0; i < n; ++i) {
            const QByteArray href = mBase + QByteArray::number(i) + ".vcf";
            schede[href] = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u" + QByteArray::number(i) +
                           "\r\nFN:Persona " + QByteArray::number(i) + "\r\nN:Persona " +
                           QByteArray::number(i) + ";;;;\r\nTEL:06 " +
                           QByteArray::number(1000 + i) + "\r\nEND:VCARD\r\n";
            etag[href] = "\"1\"";
        }
    }
    // Every card changed on the server: a new ETag and a new telephone.
    void cambiaTutte() {
        for (auto it = schede.begin(); it != schede.end(); ++it) {
            it.value().replace("TEL:06 ", "TEL:07 ");
            etag[it.key()] = "\"2\"";
        }
    }
    int quante(const QByteArray& verbo) const { return mConteggi.value(verbo); }
    int richieste() const { return mRichieste; }

    QMap<QByteArray, QByteArray> schede;
    QMap<QByteArray, QByteArray> etag;
    QSet<QByteArray> eliminate; // listed as gone since the last token
    void elimina(const QByteArray& href) {
        schede.remove(href);
        etag.remove(href);
        eliminate.insert(href);
    }
    Risposta altrimenti;
    bool nomiPropri = false; // a new card filed under a name of the server's
    bool location = true;    // ... and told by Location
    // As SabreDAV: a card is served in the vCard version asked for, 3.0 when none is, converted
    // when it is stored in another; a PUT is answered without an ETag.
    bool comeSabre = false;

    static QByteArray http(int stato, const QByteArray& corpo = {},
                           const QByteArray& intestazioni = {}) {
        return "HTTP/1.1 " + QByteArray::number(stato) + " X\r\n" + intestazioni +
               "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
    }
    static QByteArray multistato(const QByteArray& voci) {
        return http(207,
                    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" "
                    "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">" +
                        voci + "</D:multistatus>",
                    "Content-Type: application/xml\r\n");
    }

    // SabreDAV's conversion as far as a phone's card shows it: the version, its own PRODID,
    // PREF=1 as TYPE=PREF and ANNIVERSARY as X-ANNIVERSARY in 3.0.
    static QByteArray convertita(QByteArray scheda, const QByteArray& versione) {
        static const QRegularExpression prodotto(QStringLiteral("PRODID:[^\r]*\r\n"));
        static const QRegularExpression numero(QStringLiteral("VERSION:[0-9.]+"));
        QString t = QString::fromUtf8(scheda);
        t.remove(prodotto);
        t.replace(numero, QStringLiteral("VERSION:%1\r\nPRODID:-//Sabre//Sabre VObject 4.5.4//EN")
                              .arg(QString::fromLatin1(versione)));
        if (versione == "3.0") {
            t.replace(QLatin1String("PREF=1"), QLatin1String("TYPE=PREF"));
            t.replace(QLatin1String("\r\nANNIVERSARY"), QLatin1String("\r\nX-ANNIVERSARY"));
        }
        return t.toUtf8();
    }

  private:
    // The card as served for a request that asks for `versione` (empty: none asked).
    QByteArray servita(const QByteArray& href, QByteArray versione) const {
        const QByteArray& scheda = schede[href];
        if (versione.isEmpty()) {
            versione = "3.0";
        }
        return !comeSabre || scheda.contains("VERSION:" + versione) ? scheda
                                                                    : convertita(scheda, versione);
    }

    void leggi(QTcpSocket* s) {
        QByteArray& letto = mLetti[s];
        letto += s->readAll();
        const qsizetype fine = letto.indexOf("\r\n\r\n");
        if (fine < 0) {
            return;
        }
        const QByteArray testa = letto.left(fine);
        static const QRegularExpression lunghezza(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto m = lunghezza.match(QString::fromLatin1(testa));
        const qsizetype corpo = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (letto.size() < fine + 4 + corpo) {
            return;
        }
        const QList<QByteArray> prima = testa.left(testa.indexOf("\r\n")).split(' ');
        const Richiesta r{prima.value(0), prima.value(1), letto.mid(fine + 4, corpo), testa};
        letto.remove(0, fine + 4 + corpo);
        ++mRichieste;
        ++mConteggi[r.verbo];
        QByteArray risposta = altrimenti ? altrimenti(r) : QByteArray();
        if (risposta == "infinito") {
            infinito(s);
            return;
        }
        if (risposta == "goccia") {
            goccia(s);
            return;
        }
        s->write(risposta.isEmpty() ? propria(r) : risposta);
    }

    // A chunked body that never ends.
    void infinito(QTcpSocket* s) {
        s->write("HTTP/1.1 207 X\r\nContent-Type: application/xml\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n");
        auto* t = new QTimer(s);
        connect(t, &QTimer::timeout, s, [s] {
            if (s->bytesToWrite() < 4 << 20) {
                const QByteArray pezzo(1 << 20, 'x');
                s->write(QByteArray::number(pezzo.size(), 16) + "\r\n" + pezzo + "\r\n");
            }
        });
        t->start(1);
    }

    // A body of one byte at a time, each well within the wait for the next byte, never ending.
    void goccia(QTcpSocket* s) {
        s->write("HTTP/1.1 207 X\r\nContent-Type: application/xml\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n");
        auto* t = new QTimer(s);
        connect(t, &QTimer::timeout, s, [s] { s->write("1\r\n \r\n"); });
        t->start(500);
    }

    QByteArray propria(const Richiesta& r) {
        if (r.verbo == "PROPFIND") {
            return multistato("<D:response><D:href>" + mBase +
                              "</D:href><D:propstat><D:prop>"
                              "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
                              "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                              "</D:response>");
        }
        if (r.verbo == "REPORT" && r.corpo.contains("sync-collection")) {
            QByteArray voci;
            for (auto it = etag.cbegin(); it != etag.cend(); ++it) {
                voci += "<D:response><D:href>" + it.key() +
                        "</D:href><D:propstat><D:prop>"
                        "<D:getetag>" +
                        it.value() +
                        "</D:getetag></D:prop><D:status>HTTP/1.1 "
                        "200 OK</D:status></D:propstat></D:response>";
            }
            for (const QByteArray& href : std::as_const(eliminate)) {
                voci += "<D:response><D:href>" + href +
                        "</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>";
            }
            eliminate.clear();
            return multistato(voci + "<D:sync-token>t" + QByteArray::number(++mToken) +
                              "</D:sync-token>");
        }
        if (r.verbo == "REPORT") {
            static const QRegularExpression chiesta(
                QStringLiteral("address-data[^>]*version=\"([0-9.]+)\""));
            const QByteArray versione =
                chiesta.match(QString::fromUtf8(r.corpo)).captured(1).toLatin1();
            QByteArray voci;
            static const QRegularExpression href(QStringLiteral("<D:href>([^<]*)</D:href>"));
            for (auto it = href.globalMatch(QString::fromUtf8(r.corpo)); it.hasNext();) {
                const QByteArray h = it.next().captured(1).toUtf8();
                voci += schede.contains(h)
                            ? "<D:response><D:href>" + h +
                                  "</D:href><D:propstat><D:prop>"
                                  "<D:getetag>" +
                                  etag[h] + "</D:getetag><C:address-data>" + servita(h, versione) +
                                  "</C:address-data></D:prop><D:status>HTTP/1.1 "
                                  "200 OK</D:status></D:propstat></D:response>"
                            : "<D:response><D:href>" + h +
                                  "</D:href><D:status>HTTP/1.1 404 X</D:status></D:response>";
            }
            return multistato(voci);
        }
        if (r.verbo == "GET" && schede.contains(r.percorso)) {
            static const QRegularExpression chiesta(
                QStringLiteral("(?i)accept:[^\r]*version=([0-9.]+)"));
            const QByteArray versione =
                chiesta.match(QString::fromLatin1(r.testa)).captured(1).toLatin1();
            return http(200, servita(r.percorso, versione), "ETag: " + etag[r.percorso] + "\r\n");
        }
        if (r.verbo == "PUT") {
            const bool nuova = !schede.contains(r.percorso);
            const QByteArray dove = nuova && nomiPropri
                                        ? mBase + "srv-" + QByteArray::number(mRichieste) + ".vcf"
                                        : r.percorso;
            schede[dove] = r.corpo;
            etag[dove] = "\"p" + QByteArray::number(mRichieste) + "\"";
            return http(
                201, {},
                (comeSabre ? QByteArray() : "ETag: " + etag[dove] + "\r\n") +
                    (dove != r.percorso && location ? "Location: " + dove + "\r\n" : QByteArray()));
        }
        if (r.verbo == "DELETE") {
            elimina(r.percorso);
            return http(204);
        }
        return http(404);
    }

    QByteArray mBase;
    QHash<QTcpSocket*, QByteArray> mLetti;
    QHash<QByteArray, int> mConteggi;
    int mRichieste = 0;
    int mToken = 0;
};

struct Esito {
    int codice = -1;
    QString uscita;
};

// The session bus the command is given (DBUS_SESSION_BUS_ADDRESS), when a test sets one.
QString busDelComando;

// A desktop's notification service on a session bus of the test's own: what it is sent.
class ServizioAvvisi : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList ricevuti; // title, a line break, text
  public slots:
    uint Notify(const QString& programma, uint, const QString& icona, const QString& titolo,
                const QString& testo, const QStringList&, const QVariantMap&, int) {
        ricevuti << programma + u'|' + icona + u'|' + titolo + u'\n' + testo;
        return static_cast<uint>(ricevuti.size());
    }
};

// The command as the user runs it, in a home of its own, while this thread serves the fake
// servers; bounded in memory by `memoria` bytes of address space when given.
Esito scambio(const QString& casa, const QStringList& argomenti, qint64 memoria = 0) {
    Esito e;
    QThread* filo = QThread::create([&] {
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), casa);
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), casa + QLatin1String("/.config"));
        if (!busDelComando.isEmpty()) {
            ambiente.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busDelComando);
        }
        p.setProcessEnvironment(ambiente);
        QStringList comando{QStringLiteral(COMANDO_SCAMBIO)};
        if (memoria > 0) {
            comando.prepend(QStringLiteral("--as=%1").arg(memoria));
            comando.prepend(QStringLiteral("prlimit"));
        }
        const QString programma = comando.takeFirst();
        p.start(programma, comando + argomenti);
        if (!p.waitForFinished(150000)) {
            p.kill();
            p.waitForFinished();
            e.uscita = QStringLiteral("ancora in corso dopo 150 s");
            return;
        }
        e.codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        e.uscita = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    });
    filo->start();
    while (!filo->isFinished()) { // ends by itself within 150 s
        QTest::qWait(20);
    }
    delete filo;
    return e;
}

// A book linked to a fake server and synced once with its `n` cards.
struct Collegato {
    explicit Collegato(int n, QByteArray base = "/rubrica/") : server(std::move(base)) {
        server.aggiungi(n);
        configurato =
            sincronizza({QStringLiteral("--configura"), server.url(), QStringLiteral("--utente"),
                         QStringLiteral("anna"), QStringLiteral("--comando-password"),
                         QStringLiteral("echo segreta")})
                    .codice == 0 &&
            sincronizza({}).codice == 0;
    }
    Esito sincronizza(QStringList argomenti, qint64 memoria = 0) {
        argomenti.prepend(QStringLiteral("sincronizza"));
        argomenti << QStringLiteral("--archivio") << libro.percorso();
        return scambio(casa.path(), argomenti, memoria);
    }
    QList<QStringList> righe() const {
        return libro.leggi(QStringLiteral("SELECT COGNOME, TELEFONO FROM Rubrica ORDER BY rowid"));
    }

    ServerOstile server;
    DatabaseProva libro;
    QTemporaryDir casa;
    bool configurato = false;
};

} // namespace

class TestServerOstile : public QObject {
    Q_OBJECT
  private slots:
    void schedeNonDate_data();
    void schedeNonDate();
    void sparitaAlPrelievoContaPerLaGuardia();
    void scopertaVersoAltroServer_data();
    void scopertaVersoAltroServer();
    void rispostaSenzaFine_data();
    void rispostaSenzaFine();
    void precondizioneSempreFallita();
    void passwordNellIndirizzo();
    void schedaIlleggibile_data();
    void schedaIlleggibile();
    void serverSpentoInItaliano();
    void nomeLunghissimoCitatoInBreve();
    void rispostaGocciaAGoccia();
    void righeInviateNonTornanoDoppie_data();
    void righeInviateNonTornanoDoppie();
    void stessaSchedaStessaRiga_data();
    void stessaSchedaStessaRiga();
    void schedaModificataTornaComeConservata_data();
    void schedaModificataTornaComeConservata();
    void dalCestinoAlServer_data();
    void dalCestinoAlServer();
    void avvisiSulDesktop();
};

// The listing names new versions of every card, the fetch does not hand them over: the rows and
// their links stay, the run says so and ends with 1; when the server hands them over again, they
// arrive.
void TestServerOstile::schedeNonDate_data() {
    QTest::addColumn<QByteArray>("voce");
    QTest::newRow("500 per ogni scheda")
        << QByteArray("<D:response><D:href>%1</D:href><D:status>HTTP/1.1 500 X</D:status>"
                      "</D:response>");
    QTest::newRow("multistatus vuoto") << QByteArray();
    QTest::newRow("404 nel propstat")
        << QByteArray("<D:response><D:href>%1</D:href><D:propstat><D:prop><C:address-data/>"
                      "</D:prop><D:status>HTTP/1.1 404 X</D:status></D:propstat></D:response>");
    QTest::newRow("403 nel propstat")
        << QByteArray("<D:response><D:href>%1</D:href><D:propstat><D:prop><C:address-data/>"
                      "</D:prop><D:status>HTTP/1.1 403 X</D:status></D:propstat></D:response>");
}

void TestServerOstile::schedeNonDate() {
    QFETCH(QByteArray, voce);
    Collegato c(40);
    QVERIFY(c.configurato);
    const QList<QStringList> prima = c.righe();
    QCOMPARE(prima.size(), 40);
    c.server.cambiaTutte();
    c.server.altrimenti = [voce](const Richiesta& r) {
        if (r.verbo != "REPORT" || !r.corpo.contains("addressbook-multiget")) {
            return QByteArray();
        }
        QByteArray voci;
        static const QRegularExpression href(QStringLiteral("<D:href>([^<]*)</D:href>"));
        for (auto it = href.globalMatch(QString::fromUtf8(r.corpo)); it.hasNext();) {
            voci += QByteArray(voce).replace("%1", it.next().captured(1).toUtf8());
        }
        return ServerOstile::multistato(voci);
    };
    const Esito e = c.sincronizza({});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("Rimandate alla prossima sincronizzazione: 40")),
             qPrintable(e.uscita));
    QVERIFY2(e.uscita.contains(QStringLiteral("Eliminate nella rubrica (nel cestino): 0")),
             qPrintable(e.uscita));
    QCOMPARE(c.righe(), prima);

    c.server.altrimenti = nullptr;
    const Esito dopo = c.sincronizza({});
    QVERIFY2(dopo.codice == 0, qPrintable(dopo.uscita));
    QCOMPARE(c.righe().size(), 40);
    QCOMPARE(c.righe().first(), QStringList({"Persona 0", "07 1000"}));
}

// Cards the listing names and the fetch answers 404 for are deletions: so many of them are held
// back by the guard, as deletions in the listing are.
void TestServerOstile::sparitaAlPrelievoContaPerLaGuardia() {
    Collegato c(40);
    QVERIFY(c.configurato);
    const QList<QStringList> prima = c.righe();
    c.server.cambiaTutte();
    c.server.schede.clear(); // the listing still names them; the fetch finds none
    const Esito e = c.sincronizza({});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("Nessuna eliminazione fatta")), qPrintable(e.uscita));
    QCOMPARE(c.righe(), prima);
}

// Discovery that names another server (another port here) for the principal, the home or the
// address book: refused before a request reaches it, and nothing is linked.
void TestServerOstile::scopertaVersoAltroServer_data() {
    QTest::addColumn<QByteArray>("fuoriA"); // the step of discovery that names the other server
    QTest::newRow("principale") << QByteArray("/");
    QTest::newRow("casa delle rubriche") << QByteArray("/io/");
    QTest::newRow("rubrica") << QByteArray("/casa/");
}

void TestServerOstile::scopertaVersoAltroServer() {
    QFETCH(QByteArray, fuoriA);
    ServerOstile altro;
    ServerOstile server;
    const QByteArray fuori = altro.url(QStringLiteral("/dav/")).toUtf8();
    // "/" names the principal "/io/", which names the home "/casa/", which holds an address book.
    server.altrimenti = [&](const Richiesta& r) {
        const auto qui = [&](const QByteArray& percorso) {
            return r.percorso == fuoriA ? fuori : percorso;
        };
        QByteArray proprieta;
        QByteArray href = r.percorso;
        if (r.percorso == "/") {
            proprieta = "<D:current-user-principal><D:href>" + qui("/io/") +
                        "</D:href></D:current-user-principal>";
        } else if (r.percorso == "/io/") {
            proprieta = "<C:addressbook-home-set><D:href>" + qui("/casa/") +
                        "</D:href></C:addressbook-home-set>";
        } else if (r.percorso == "/casa/") {
            href = qui("/casa/rubrica/");
            proprieta = "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>";
        } else {
            return ServerOstile::http(404);
        }
        return ServerOstile::multistato("<D:response><D:href>" + href +
                                        "</D:href><D:propstat><D:prop>" + proprieta +
                                        "</D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                                        "</D:propstat></D:response>");
    };
    DatabaseProva libro;
    QTemporaryDir casa;
    const Esito e =
        scambio(casa.path(),
                {QStringLiteral("sincronizza"), QStringLiteral("--configura"),
                 server.url(QStringLiteral("/")), QStringLiteral("--utente"),
                 QStringLiteral("anna"), QStringLiteral("--comando-password"),
                 QStringLiteral("echo segreta"), QStringLiteral("--archivio"), libro.percorso()});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("rimanda a un altro server")), qPrintable(e.uscita));
    QCOMPARE(altro.richieste(), 0);
    QVERIFY(libro
                .leggi(QStringLiteral("SELECT name FROM sqlite_master WHERE name = "
                                      "'SincroniaConto'"))
                .isEmpty());
}

// A listing that never ends, or nests without end: the run stops within its bounds, in memory
// and in time, says why and leaves the book as it was.
void TestServerOstile::rispostaSenzaFine_data() {
    QTest::addColumn<QByteArray>("risposta");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("corpo senza fine") << QByteArray("infinito") << QStringLiteral("32 MB");
    QTest::newRow("100 MB") << ServerOstile::multistato(QByteArray(100 << 20, ' '))
                            << QStringLiteral("32 MB");
    QTest::newRow("annidato 200.000 volte")
        << ServerOstile::multistato(QByteArray("<a>").repeated(200000) +
                                    QByteArray("</a>").repeated(200000))
        << QStringLiteral("non dà l'elenco delle schede");
}

void TestServerOstile::rispostaSenzaFine() {
    QFETCH(QByteArray, risposta);
    QFETCH(QString, motivo);
    Collegato c(5);
    QVERIFY(c.configurato);
    const QList<QStringList> prima = c.righe();
    c.server.altrimenti = [risposta](const Richiesta& r) {
        return r.verbo == "REPORT" || r.verbo == "PROPFIND" ? risposta : QByteArray();
    };
    // Bounded to 1 GB of address space: a reply taken whole would end the command otherwise.
    const Esito e = c.sincronizza({}, qint64(1) << 30);
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(motivo), qPrintable(e.uscita));
    QCOMPARE(c.righe(), prima);
}

// A server that refuses every conditional write: the card is merged again once, then the run
// ends and says so.
void TestServerOstile::precondizioneSempreFallita() {
    Collegato c(1);
    QVERIFY(c.configurato);
    c.libro.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '06 9999'"));
    c.server.altrimenti = [&](const Richiesta& r) {
        if (r.verbo == "PUT") {
            return ServerOstile::http(412);
        }
        if (r.verbo == "GET") {
            // Changed again each time it is read.
            c.server.etag[r.percorso] = "\"g" + QByteArray::number(c.server.richieste()) + "\"";
        }
        return QByteArray();
    };
    const Esito e = c.sincronizza({});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("Rimandate alla prossima sincronizzazione: 1")),
             qPrintable(e.uscita));
    QCOMPARE(c.server.quante("PUT"), 2);
    QCOMPARE(c.righe(), QList<QStringList>({{"Persona 0", "06 9999"}}));
}

// A password written in the address is refused, never kept nor printed back.
void TestServerOstile::passwordNellIndirizzo() {
    ServerOstile server;
    DatabaseProva libro;
    QTemporaryDir casa;
    const QString url =
        QStringLiteral("http://anna:segreto@127.0.0.1:%1/rubrica/").arg(server.serverPort());
    const Esito e =
        scambio(casa.path(), {QStringLiteral("sincronizza"), QStringLiteral("--configura"), url,
                              QStringLiteral("--utente"), QStringLiteral("anna"),
                              QStringLiteral("--comando-password"), QStringLiteral("echo segreta"),
                              QStringLiteral("--archivio"), libro.percorso()});
    QCOMPARE(e.codice, 2);
    QVERIFY2(e.uscita.contains(QStringLiteral("non deve contenere nome utente o password")),
             qPrintable(e.uscita));
    QVERIFY(!e.uscita.contains(QStringLiteral("segreto")));
    QCOMPARE(server.richieste(), 0);
    QVERIFY(!libro.byte().contains("segreto"));
}

// One card the server holds with a NUL, text that is not UTF-8 or more than an address needs:
// it is skipped and named, the others arrive. One the server cannot serve at all is postponed.
void TestServerOstile::schedaIlleggibile_data() {
    QTest::addColumn<QByteArray>("guasto");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<int>("codice");
    QTest::newRow("NUL") << QByteArray("NOTE:a\0b\r\n", 11)
                         << QStringLiteral("non è testo UTF-8 leggibile") << 0;
    QTest::newRow("non UTF-8") << QByteArray("NOTE:caf\xe9\r\n")
                               << QStringLiteral("non è testo UTF-8 leggibile") << 0;
    QTest::newRow("5 MB") << "NOTE:" + QByteArray(5 << 20, 'x') + "\r\n"
                          << QStringLiteral("supera i 4 MB") << 0;
    // As Xandikos answers a lot holding a character split across a fold: 500 for the lot.
    QTest::newRow("lotto rifiutato, GET rifiutato")
        << QByteArray("X-ROTTA:1\r\n") << QStringLiteral("il server non ha dato") << 1;
}

void TestServerOstile::schedaIlleggibile() {
    QFETCH(QByteArray, guasto);
    QFETCH(QString, motivo);
    QFETCH(int, codice);
    Collegato c(0);
    QVERIFY(c.configurato);
    c.server.aggiungi(3);
    c.server.schede["/rubrica/1.vcf"].replace("END:VCARD", guasto + "END:VCARD");
    c.server.altrimenti = [&c](const Richiesta& r) {
        const bool rotta = c.server.schede.value("/rubrica/1.vcf").contains("X-ROTTA");
        if (rotta && r.verbo == "REPORT" && r.corpo.contains("addressbook-multiget")) {
            return ServerOstile::http(500);
        }
        return rotta && r.verbo == "GET" && r.percorso == "/rubrica/1.vcf" ? ServerOstile::http(500)
                                                                           : QByteArray();
    };
    const Esito e = c.sincronizza({});
    // A card skipped is told, and the run is in step; one not handed over is postponed.
    QCOMPARE(e.codice, codice);
    QVERIFY2(e.uscita.contains(QStringLiteral("/rubrica/1.vcf: ") + motivo),
             qPrintable(e.uscita.left(2000)));
    QCOMPARE(c.righe(), QList<QStringList>({{"Persona 0", "06 1000"}, {"Persona 2", "06 1002"}}));
}

// A server that is not there, told in Italian.
void TestServerOstile::serverSpentoInItaliano() {
    Collegato c(1);
    QVERIFY(c.configurato);
    const quint16 porta = c.server.serverPort();
    c.server.close();
    const Esito e = c.sincronizza({});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.uscita.contains(QStringLiteral("Il server 127.0.0.1 non risponde: la connessione "
                                              "è rifiutata.")),
             qPrintable(e.uscita + QString::number(porta)));
}

// A name of a million characters: the row keeps it (reported as longer than its column), the
// report quotes it in one short line, as the journal takes it.
void TestServerOstile::nomeLunghissimoCitatoInBreve() {
    Collegato c(0);
    QVERIFY(c.configurato);
    c.server.aggiungi(1);
    const QByteArray nome(1 << 20, 'a');
    c.server.schede["/rubrica/0.vcf"].replace("FN:Persona 0", "FN:" + nome);
    c.server.schede["/rubrica/0.vcf"].replace("N:Persona 0;", "N:" + nome + ";");
    const Esito e = c.sincronizza({});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita.left(2000)));
    QVERIFY2(e.uscita.size() < 2000, qPrintable(e.uscita.left(2000)));
    QVERIFY2(e.uscita.contains(QStringLiteral("Testi più lunghi della colonna (tenuti interi): 1")),
             qPrintable(e.uscita.left(2000)));
    QCOMPARE(c.righe().value(0).value(0).size(), nome.size());
}

// A reply that trickles a byte at a time never times out for want of bytes: its whole takes at
// most the request's deadline (two minutes in the command, three seconds here).
void TestServerOstile::rispostaGocciaAGoccia() {
    ServerOstile finto;
    finto.altrimenti = [](const Richiesta&) { return QByteArray("goccia"); };
    ServerCardDav server(QUrl(finto.url()), QStringLiteral("anna"), QStringLiteral("segreta"), {},
                         3000);
    try {
        server.interroga("PROPFIND", QUrl(finto.url()), "<x/>", "0");
        QFAIL("risposta accettata");
    } catch (const ErroreTaccuvelo& e) {
        QVERIFY2(e.record().descrizione.contains(
                     QStringLiteral("non ha finito di rispondere in 3 secondi")),
                 qPrintable(e.record().descrizione));
    }
}

// Rows sent to the server come back as themselves, not as new rows: under an address book whose
// path needs percent-encoding (a blank in a Nextcloud user name), and from a server that files a
// new card under a name of its own (201 with Location, as Google's does; or without: the card is
// known by its UID).
void TestServerOstile::righeInviateNonTornanoDoppie_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<bool>("nomiPropri");
    QTest::addColumn<bool>("location");
    QTest::newRow("spazio nel percorso")
        << QByteArray("/addressbooks/nome%20cognome/contacts/") << false << true;
    QTest::newRow("Location") << QByteArray("/rubrica/") << true << true;
    QTest::newRow("senza Location: per UID") << QByteArray("/rubrica/") << true << false;
}

void TestServerOstile::righeInviateNonTornanoDoppie() {
    QFETCH(QByteArray, base);
    QFETCH(bool, nomiPropri);
    QFETCH(bool, location);
    Collegato c(0, base);
    QVERIFY(c.configurato);
    c.server.nomiPropri = nomiPropri;
    c.server.location = location;
    c.libro.aggiungiRighe({{"Rossi Mario", "", "06 1"}, {"Verdi Anna", "", "06 2"}});
    const QList<QStringList> righe = c.righe();
    for (int volta = 1; volta <= 3; ++volta) {
        const Esito e = c.sincronizza({});
        QVERIFY2(e.codice == 0, qPrintable(QStringLiteral("%1: %2").arg(volta).arg(e.uscita)));
        QCOMPARE(c.righe(), righe);
        QCOMPARE(c.server.schede.size(), 2);
    }
    QCOMPARE(c.server.quante("PUT"), 2);
}

// A card gives the same row whether it is imported from a file or comes from the server.
void TestServerOstile::stessaSchedaStessaRiga_data() {
    QTest::addColumn<QByteArray>("scheda");
    QTest::newRow("nome in FN, ROLE, telefono preferito secondo, due note, barre")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nN:;Mario;;;\r\nFN:Mario "
                      "Rossi\r\nROLE:Geometra\r\nTEL;TYPE=CELL:333 1\r\nTEL;TYPE=WORK,PREF:06 "
                      "2\r\nADR:;;Via Po 3;Torino;TO;10100;\r\nADR;TYPE=PREF:;Scala B;Via Roma "
                      "1;Roma;RM;00184;\r\nNOTE:cartella C:\\temp\r\nNOTE:seconda\\, "
                      "nota\r\nEND:VCARD\r\n");
    QTest::newRow("vCard 2.1 di un Android: quoted-printable, CHARSET")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nUID:b\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-"
                      "PRINTABLE:Nicol=C3=B2;Anna;;;\r\nTEL;CELL;PREF:+39 347 1\r\nNOTE;CHARSET="
                      "ISO-8859-1;ENCODING=QUOTED-PRINTABLE:caff=E8\r\nNOTE;ENCODING=QUOTED-"
                      "PRINTABLE:lunga =\r\nriga\r\n"
                      "END:VCARD\r\n");
    QTest::newRow("vCard 4.0: ditta, tel: URI, PREF=1")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:c\r\nFN:Studio Verdi\r\nORG:Studio "
                      "Verdi;Paghe\r\nTEL;VALUE=uri:tel:+39-02-1\r\nTEL;VALUE=uri;"
                      "PREF=1:tel:+39-02-2\r\nEND:VCARD\r\n");
    QTest::newRow("iPhone: gruppi, N con i secondi nomi")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:d\r\nN:Dell'Acqua;Gian;Luca;Dott.;\r\n"
                      "FN:Dott. Gian Luca Dell'Acqua\r\nitem1.TEL;type=pref:06 9\r\n"
                      "item2.ADR;type=HOME;type=pref:;;Via Nuova\\, 2;Napoli;NA;80100;Italia\r\n"
                      "item2.X-ABADR:it\r\nEND:VCARD\r\n");
}

void TestServerOstile::stessaSchedaStessaRiga() {
    QFETCH(QByteArray, scheda);
    QTemporaryDir cartella;
    QFile file(cartella.filePath(QStringLiteral("scheda.vcf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(scheda);
    file.close();
    DatabaseProva importata;
    const Esito e = scambio(cartella.path(), {QStringLiteral("importa"), file.fileName(),
                                              QStringLiteral("--archivio"), importata.percorso()});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));

    Collegato c(0);
    QVERIFY(c.configurato);
    c.server.schede["/rubrica/s.vcf"] = scheda;
    c.server.etag["/rubrica/s.vcf"] = "\"1\"";
    const Esito s = c.sincronizza({});
    QVERIFY2(s.codice == 0, qPrintable(s.uscita));
    QCOMPARE(c.libro.righeRubrica(), importata.righeRubrica());
    QCOMPARE(c.libro.righeRubrica().size(), 1);
}

// A server that converts cards to the version asked for (SabreDAV, inside Nextcloud and Baikal):
// a row edited in the book goes back into the card as the phone stored it, only its line changed.
void TestServerOstile::schedaModificataTornaComeConservata_data() {
    QTest::addColumn<QByteArray>("scheda");
    QTest::newRow("vCard 4.0") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Telefono//Rubrica 2.0//IT\r\nUID:v4\r\n"
        "FN:Anna Bianchi\r\nN:Bianchi;Anna;;;\r\nTEL;TYPE=cell;PREF=1:333 1\r\n"
        "ANNIVERSARY:20100612\r\nEND:VCARD\r\n");
    QTest::newRow("vCard 3.0") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Telefono//Rubrica 2.0//IT\r\nUID:v3\r\n"
        "FN:Anna Bianchi\r\nN:Bianchi;Anna;;;\r\nTEL;TYPE=CELL,PREF:333 1\r\n"
        "X-ANNIVERSARY:2010-06-12\r\nEND:VCARD\r\n");
}

void TestServerOstile::schedaModificataTornaComeConservata() {
    QFETCH(QByteArray, scheda);
    Collegato c(0);
    QVERIFY(c.configurato);
    c.server.comeSabre = true;
    const QByteArray href = "/rubrica/anna.vcf";
    c.server.schede[href] = scheda;
    c.server.etag[href] = "\"1\"";
    QCOMPARE(c.sincronizza({}).codice, 0);
    QCOMPARE(c.righe(), QList<QStringList>({{"Bianchi Anna", "333 1"}}));

    c.libro.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '333 9'"));
    for (int volta = 1; volta <= 2; ++volta) {
        const Esito e = c.sincronizza({});
        QVERIFY2(e.codice == 0, qPrintable(e.uscita));
        QCOMPARE(c.server.schede[href], QByteArray(scheda).replace("333 1", "333 9"));
        QCOMPARE(c.righe(), QList<QStringList>({{"Bianchi Anna", "333 9"}}));
    }
    QCOMPARE(c.server.quante("PUT"), 1);
}

// A linked row lost to the bin and put back with `cestino --ripristina`: deleted on the server, or
// in the book (as the window deletes, before or after the sync has deleted its card): the row
// comes back whole and, after the next sync, is on the server again.
void TestServerOstile::dalCestinoAlServer_data() {
    QTest::addColumn<QString>("dove");
    QTest::addColumn<bool>("sincronizzataPrima");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("eliminata sul server") << "server" << true << "eliminata sul server";
    QTest::newRow("eliminata nella rubrica, rimessa prima della sincronizzazione")
        << "rubrica" << false << "eliminata dalla finestra";
    QTest::newRow("eliminata nella rubrica, poi anche sul server")
        << "rubrica" << true << "eliminata dalla finestra";
}

void TestServerOstile::dalCestinoAlServer() {
    QFETCH(QString, dove);
    QFETCH(bool, sincronizzataPrima);
    QFETCH(QString, motivo);
    Collegato c(3);
    QVERIFY(c.configurato);
    const QList<QStringList> righe = c.libro.righeRubrica();
    const QByteArray href = "/rubrica/1.vcf";
    if (dove == QLatin1String("server")) {
        c.server.elimina(href);
    } else {
        OrigineRecord o(c.libro.percorso());
        o.ApriOrigine(QStringLiteral("Rubrica"));
        QVERIFY(o.TrovaPrimo(0, QStringLiteral("Persona 1")));
        o.Elimina();
    }
    if (sincronizzataPrima) {
        QCOMPARE(c.sincronizza({}).codice, 0);
        QVERIFY(!c.server.schede.contains(href));
    }
    if (dove == QLatin1String("server")) {
        // The book as it was before the sync brought the deletion, copied by itself.
        const QDir copie(c.libro.cartella() + QStringLiteral("/copie"));
        const QStringList nomi = copie.entryList(QDir::Files, QDir::Name);
        QVERIFY(!nomi.isEmpty());
        DatabaseProva copia;
        QVERIFY(QFile::remove(copia.percorso()) &&
                QFile::copy(copie.filePath(nomi.last()), copia.percorso()));
        QCOMPARE(copia.righeRubrica(), righe);
    }
    QCOMPARE(c.libro.righeRubrica().size(), 2);
    const auto cestino = [&](const QStringList& argomenti) {
        return scambio(c.casa.path(),
                       QStringList{QStringLiteral("cestino")} + argomenti +
                           QStringList{QStringLiteral("--archivio"), c.libro.percorso()});
    };
    Esito e = cestino({});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita.count(u'\n'), 1); // one deletion, one entry
    QVERIFY2(e.uscita.contains(motivo + QLatin1String("  \"Persona 1\"  06 1001")),
             qPrintable(e.uscita));
    e = cestino({QStringLiteral("--ripristina"), e.uscita.section(u' ', 0, 0)});
    QVERIFY2(e.codice == 0, qPrintable(e.uscita));
    QVERIFY(e.uscita.endsWith(
        QStringLiteral("La prossima sincronizzazione lo porta anche sul server.\n")));
    QList<QStringList> dopo = c.libro.righeRubrica();
    std::sort(dopo.begin(), dopo.end());
    QCOMPARE(dopo, righe);

    const int eliminazioni = c.server.quante("DELETE");
    QCOMPARE(c.sincronizza({}).codice, 0);
    QCOMPARE(c.server.quante("DELETE"), eliminazioni); // nothing more deleted
    QCOMPARE(c.server.schede.size(), 3);
    const auto tornata = std::find_if(c.server.schede.cbegin(), c.server.schede.cend(),
                                      [](const QByteArray& s) { return s.contains("06 1001"); });
    QVERIFY(tornata != c.server.schede.cend());
    QCOMPARE(c.sincronizza({}).codice, 0);
    dopo = c.libro.righeRubrica();
    std::sort(dopo.begin(), dopo.end());
    QCOMPARE(dopo, righe);
    QCOMPARE(c.server.schede.size(), 3);
}

// A run of the timer (--notifica) that ends with a conflict or an error tells it on the desktop,
// once per situation; a run from a terminal tells nothing; without a bus the exit codes are the
// same. --stato says what is pending.
void TestServerOstile::avvisiSulDesktop() {
    QProcess demone;
    demone.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    QVERIFY(demone.waitForReadyRead(10000));
    const QString indirizzo = QString::fromUtf8(demone.readLine()).trimmed();
    QDBusConnection bus = QDBusConnection::connectToBus(indirizzo, QStringLiteral("prova"));
    QVERIFY(bus.isConnected());
    ServizioAvvisi servizio;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &servizio,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    busDelComando = indirizzo;
    const auto fine = qScopeGuard([&] {
        busDelComando.clear();
        QDBusConnection::disconnectFromBus(QStringLiteral("prova"));
        demone.kill();
        demone.waitForFinished();
    });

    Collegato c(2);
    QVERIFY(c.configurato);
    // The same row changed on both sides.
    c.server.cambiaTutte();
    c.libro.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '05 1' WHERE COGNOME = "
                                  "'Persona 0'"));
    QCOMPARE(c.sincronizza({}).codice, 3);
    QCOMPARE(servizio.ricevuti, QStringList());
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 3);
    QCOMPARE(servizio.ricevuti.size(), 1);
    QVERIFY2(servizio.ricevuti[0].startsWith(QStringLiteral(
                 "Taccuvelo|taccuvelo|Taccuvelo: conflitti nella sincronizzazione\n"
                 "Cambiati in modo diverso nella rubrica e sul server:\n\"Persona 0\", "
                 "TELEFONO: nella rubrica \"05 1\", sul server \"07 1000\"\n")),
             qPrintable(servizio.ricevuti[0]));
    QVERIFY(servizio.ricevuti[0].contains(QStringLiteral("taccuvelo-scambio sincronizza --vince")));
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 3);
    QCOMPARE(servizio.ricevuti.size(), 1); // the same conflict: told once
    // A new one.
    c.server.schede["/rubrica/1.vcf"].replace("TEL:07 1001", "TEL:08 1001");
    c.server.etag["/rubrica/1.vcf"] = "\"3\"";
    c.libro.esegui(QStringLiteral("UPDATE Rubrica SET TELEFONO = '09 1' WHERE COGNOME = "
                                  "'Persona 1'"));
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 3);
    QCOMPARE(servizio.ricevuti.size(), 2);
    QVERIFY(servizio.ricevuti[1].contains(QStringLiteral("\"Persona 1\", TELEFONO")));

    Esito e = c.sincronizza({QStringLiteral("--stato")});
    QCOMPARE(e.codice, 0);
    QVERIFY2(e.uscita.contains(QStringLiteral("con qualcosa in sospeso.\nConflitti: 2\n")),
             qPrintable(e.uscita));
    QVERIFY(e.uscita.contains(QStringLiteral("Server: %1 (utente anna)\n").arg(c.server.url())));
    QVERIFY(e.uscita.endsWith(QStringLiteral("Nel cestino: 0 (taccuvelo-scambio cestino)\n")));

    // Without a notification service the run ends as it would.
    busDelComando = QStringLiteral("unix:path=/nonexistent/bus");
    c.server.schede["/rubrica/0.vcf"].replace("TEL:07 1000", "TEL:04 1000");
    c.server.etag["/rubrica/0.vcf"] = "\"4\"";
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 3);
    busDelComando = indirizzo;
    QCOMPARE(servizio.ricevuti.size(), 2);
    // Not told then, told at the next run.
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 3);
    QCOMPARE(servizio.ricevuti.size(), 3);
    QVERIFY(servizio.ricevuti[2].contains(QStringLiteral("sul server \"04 1000\"")));

    // A server that refuses the password: told, with the command that mends it.
    c.server.altrimenti = [](const Richiesta&) { return ServerOstile::http(401); };
    QCOMPARE(c.sincronizza({QStringLiteral("--notifica")}).codice, 1);
    QCOMPARE(servizio.ricevuti.size(), 4);
    QVERIFY2(servizio.ricevuti[3].contains(QStringLiteral("la sincronizzazione non è riuscita\n"
                                                          "Il server ha rifiutato il nome utente o "
                                                          "la password.\n")) &&
                 servizio.ricevuti[3].contains(QStringLiteral("sincronizza --configura")),
             qPrintable(servizio.ricevuti[3]));
    e = c.sincronizza({QStringLiteral("--stato")});
    QVERIFY2(e.uscita.contains(QStringLiteral(
                 "Non riuscita: Il server ha rifiutato il nome utente o la password.\n")),
             qPrintable(e.uscita));
}

QTEST_MAIN(TestServerOstile)
#include "test_server_ostile.moc"
