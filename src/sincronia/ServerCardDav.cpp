// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/ServerCardDav.h"

#include "store/Errore.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// Passed to setTransferTimeout in invia, so it limits the wait between bytes, not the whole
// exchange. The limit on the whole reply is mAttesaTotaleMs, enforced by the single-shot timer in
// invia.
constexpr int AttesaMs = 60000; // without a byte
// The longest Retry-After, in seconds, that invia will sleep through. A larger value, or one that
// is not a plain number, makes a 503 or 429 fail at once.
constexpr int MassimoRetryAfter = 60;
// Once more elements than this are open at the same time, LeggiMultistato stops and returns a
// result that is not valido, so percorso cannot grow without bound.
constexpr int ProfonditaMassima = 64;

// Marked noreturn, so callers need no return statement after it, and every network failure carries
// the same code and heading.
[[noreturn]] void fallisci(const QString& descrizione) {
    Fallisci(CodiceErrore::Generico, QStringLiteral("Sincronizzazione"), descrizione);
}

// Turns the fingerprint as typed into the form the sslErrors handler compares against, the
// lowercase hex of the digest. For example, " AB:cd " becomes "ABcd " without its colons, then
// "ABcd" once trimmed, then "abcd".
QByteArray normaleImpronta(QByteArray impronta) {
    return impronta.replace(':', "").trimmed().toLower();
}

// What went wrong on the way, in Italian (Qt's own words are English).
QString motivoDiRete(QNetworkReply::NetworkError codice) {
    // Timeouts and cancellations share the one-minute message, matching AttesaMs. Any code not
    // listed falls back to Qt's numeric error value.
    switch (codice) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("la connessione è rifiutata");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("il nome non si trova");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("nessuna risposta entro un minuto");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("ha chiuso la connessione");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("la rete non è disponibile");
    default:
        return QStringLiteral("errore di rete %1").arg(static_cast<int>(codice));
    }
}

} // namespace

// percorso is the stack of open element names. Values found inside a propstat are gathered in
// proprietaPropstat and copied into voce only when that propstat closes with a 2xx status. Each
// voce is appended to m.voci when its response closes.
Multistato LeggiMultistato(const QByteArray& corpo) {
    Multistato m;
    QXmlStreamReader xml(corpo);
    const QString dav = QStringLiteral("DAV:");
    VoceDav voce;
    int statoPropstat = 0;
    VoceDav proprietaPropstat;
    QStringList percorso;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString nome = xml.name().toString();
            const bool diDav = xml.namespaceUri() == dav;
            percorso << nome;
            if (percorso.size() > ProfonditaMassima) {
                m.valido = false;
                return m;
            }
            if (diDav && nome == QLatin1String("multistatus")) {
                // Only a root in the DAV: namespace marks the result valido. A well-formed body
                // without it stays not valido.
                m.valido = true;
            } else if (diDav && nome == QLatin1String("response")) {
                voce = VoceDav();
                // Here 0 means the status is not known yet. The response's own status, or else its
                // first 2xx propstat, fills it in, and 200 is used if neither does.
                voce.stato = 0;
            } else if (diDav && nome == QLatin1String("propstat")) {
                statoPropstat = 0;
                proprietaPropstat = VoceDav();
            } else if (nome == QLatin1String("addressbook") &&
                       percorso.contains(QLatin1String("resourcetype"))) {
                // The addressbook element counts in any namespace, but only when a resourcetype is
                // open somewhere on the path.
                proprietaPropstat.rubrica = true;
            } else if (diDav && nome == QLatin1String("href") && percorso.size() >= 2) {
                const QString padre = percorso[percorso.size() - 2];
                // readElementText consumes the end element, so the isEndElement branch never sees
                // it. The name pushed for this element is therefore popped by hand here, and
                // likewise in every branch below that reads text.
                const QString testo = xml.readElementText().trimmed();
                percorso.removeLast();
                if (padre == QLatin1String("response")) {
                    voce.href = testo;
                } else if (padre == QLatin1String("current-user-principal")) {
                    proprietaPropstat.principale = testo;
                } else if (padre == QLatin1String("addressbook-home-set")) {
                    proprietaPropstat.casa = testo;
                }
            } else if (diDav && nome == QLatin1String("status")) {
                const QString testo = xml.readElementText();
                percorso.removeLast();
                // A status line such as "HTTP/1.1 404 Not Found" gives 404 as its second
                // space-separated field. A line that cannot be parsed gives 0.
                const int codice = testo.section(u' ', 1, 1).toInt();
                // After the pop, a path ending in propstat means the status belonged to that
                // propstat. Otherwise it is taken as the status of the response itself.
                if (percorso.endsWith(QLatin1String("propstat"))) {
                    statoPropstat = codice;
                } else {
                    voce.stato = codice;
                    voce.statoRisposta = codice;
                }
            } else if (diDav && nome == QLatin1String("getetag")) {
                proprietaPropstat.etag = xml.readElementText().trimmed().toUtf8();
                percorso.removeLast();
            } else if (nome == QLatin1String("address-data")) {
                proprietaPropstat.dati = xml.readElementText().toUtf8();
                percorso.removeLast();
            } else if (diDav && nome == QLatin1String("displayname")) {
                proprietaPropstat.nome = xml.readElementText().trimmed();
                percorso.removeLast();
            } else if (diDav && nome == QLatin1String("sync-token")) {
                m.token = xml.readElementText().trimmed();
                percorso.removeLast();
            }
        } else if (xml.isEndElement()) {
            const QString nome = xml.name().toString();
            if (!percorso.isEmpty()) {
                percorso.removeLast();
            }
            // A propstat with a non-2xx status, such as 404 for properties not found, adds
            // nothing. A 2xx one replaces the voce's values, including with empty ones. rubrica is
            // only ever turned on, never off.
            if (nome == QLatin1String("propstat") && statoPropstat / 100 == 2) {
                voce.etag = proprietaPropstat.etag;
                voce.dati = proprietaPropstat.dati;
                voce.rubrica = voce.rubrica || proprietaPropstat.rubrica;
                voce.nome = proprietaPropstat.nome;
                voce.principale = proprietaPropstat.principale;
                voce.casa = proprietaPropstat.casa;
                if (voce.stato == 0) {
                    voce.stato = statoPropstat;
                }
            } else if (nome == QLatin1String("response")) {
                // A response with neither its own status nor a 2xx propstat ends up as 200. This
                // includes a response whose only propstat says 404.
                if (voce.stato == 0) {
                    voce.stato = 200;
                }
                m.voci << voce;
            }
        }
    }
    if (xml.hasError()) {
        // A malformed or truncated body makes the whole result not valido, even when some voci
        // were already read.
        m.valido = false;
    }
    return m;
}

ServerCardDav::ServerCardDav(const QUrl& base, const QString& utente, const QString& password,
                             const QByteArray& impronta, int attesaTotaleMs)
    : mBase(base), mImpronta(normaleImpronta(impronta)), mAttesaTotaleMs(attesaTotaleMs) {
    // The credentials are encoded once and sent with every request. This is why invia first checks
    // the scheme and server of each URL.
    mAutorizzazione = "Basic " + (utente + u':' + password).toUtf8().toBase64();
    // With manual redirects Qt does not follow a 3xx. The reply, with its Location header, comes
    // back to the caller, so no request reaches a URL that invia has not checked.
    mRete.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool ServerCardDav::stessoServer(const QUrl& a, const QUrl& b) {
    const auto porta = [](const QUrl& u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
    };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           porta(a) == porta(b);
}

bool ServerCardDav::indirizzoAmmesso(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    const QHostAddress indirizzo(url.host());
    return url.host() == QLatin1String("localhost") || indirizzo.isLoopback();
}

RispostaHttp ServerCardDav::invia(const QByteArray& verbo, const QUrl& url, const QByteArray& corpo,
                                  const Intestazioni& intestazioni) {
    if (!indirizzoAmmesso(url)) {
        fallisci(QStringLiteral("L'indirizzo %1 non è sicuro: la password viaggerebbe in chiaro. "
                                "Usare un indirizzo https://.")
                     .arg(url.toString()));
    }
    if (!stessoServer(url, mBase)) {
        fallisci(QStringLiteral("Il server %1 rimanda a un altro server (%2): indicare a "
                                "--configura l'indirizzo di quello.")
                     .arg(mBase.host(), url.toString(QUrl::RemoveUserInfo)));
    }
    // The loop repeats only through the continue after a short Retry-After. Every other path
    // returns or throws.
    for (int tentativo = 0;; ++tentativo) {
        QNetworkRequest richiesta(url);
        richiesta.setRawHeader("Authorization", mAutorizzazione);
        richiesta.setRawHeader("User-Agent", "Taccuvelo");
        for (const auto& [nome, valore] : intestazioni) {
            richiesta.setRawHeader(nome, valore);
        }
        if (!corpo.isEmpty()) {
            richiesta.setHeader(QNetworkRequest::ContentTypeHeader,
                                verbo == "PUT" ? "text/vcard; charset=utf-8"
                                               : "application/xml; charset=utf-8");
        }
        richiesta.setTransferTimeout(AttesaMs);
        // Counted once per attempt, so retries are included in the total that esegui reports.
        ++mRichieste;
        QNetworkReply* risposta = mRete.sendCustomRequest(richiesta, verbo, corpo);
        QObject::connect(risposta, &QNetworkReply::sslErrors, risposta,
                         [this, risposta](const QList<QSslError>& errori) {
                             const QByteArray impronta =
                                 risposta->sslConfiguration().peerCertificate().digest(
                                     QCryptographicHash::Sha256);
                             if (!mImpronta.isEmpty() && impronta.toHex() == mImpronta) {
                                 risposta->ignoreSslErrors(errori);
                             }
                         });
        // A reply too large or too slow in all is cut off here.
        bool troppo = false;
        bool tardi = false;
        QObject::connect(risposta, &QNetworkReply::downloadProgress, risposta,
                         [risposta, &troppo](qint64 ricevuti, qint64 totale) {
                             // downloadProgress reports totale as -1 when the size is unknown. A
                             // declared length over the limit therefore aborts early, and
                             // otherwise the count of bytes received does.
                             if (ricevuti > RispostaMassima || totale > RispostaMassima) {
                                 troppo = true;
                                 risposta->abort();
                             }
                         });
        QTimer scadenza;
        scadenza.setSingleShot(true);
        QObject::connect(&scadenza, &QTimer::timeout, risposta, [risposta, &tardi] {
            tardi = true;
            risposta->abort();
        });
        scadenza.start(mAttesaTotaleMs);
        QEventLoop attesa;
        QObject::connect(risposta, &QNetworkReply::finished, &attesa, &QEventLoop::quit);
        // The nested event loop blocks this call until the reply finishes. An abort from either
        // lambda also ends in finished.
        attesa.exec();
        // Both flags are checked before the status, because an aborted reply carries no usable
        // status. The "32 MB" in the message matches RispostaMassima.
        if (troppo || tardi) {
            risposta->deleteLater();
            fallisci(troppo ? QStringLiteral("La risposta del server %1 supera i 32 MB: "
                                             "sincronizzazione interrotta.")
                                  .arg(url.host())
                            : QStringLiteral("Il server %1 non ha finito di rispondere in %2 "
                                             "secondi: sincronizzazione interrotta.")
                                  .arg(url.host())
                                  .arg(mAttesaTotaleMs / 1000));
        }
        RispostaHttp r;
        // A reply with no HTTP status gives an invalid attribute, which toInt turns into 0. That 0
        // is the "never answered" case handled below.
        r.stato = risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply the network gave up on is closed: nothing to read, and Qt would warn in English.
        if (risposta->isOpen()) {
            r.corpo = risposta->readAll();
        }
        r.etag = risposta->rawHeader("ETag");
        r.location = risposta->rawHeader("Location");
        const QByteArray dopo = risposta->rawHeader("Retry-After");
        const auto codiceRete = risposta->error();
        // Everything needed from the reply has already been copied out, so it is released through
        // the event loop.
        risposta->deleteLater();
        if (r.stato == 0) {
            if (codiceRete == QNetworkReply::SslHandshakeFailedError) {
                fallisci(QStringLiteral("Il certificato del server %1 non è valido. Se il server "
                                        "usa un certificato suo, indicarne l'impronta SHA-256 "
                                        "con --impronta a --configura.")
                             .arg(url.host()));
            }
            fallisci(QStringLiteral("Il server %1 non risponde: %2.")
                         .arg(url.host(), motivoDiRete(codiceRete)));
        }
        if (r.stato == 401) {
            fallisci(QStringLiteral("Il server ha rifiutato il nome utente o la password."));
        }
        // tentativo runs 0, 1 and 2 here, so there are at most four requests. For example,
        // "Retry-After: 5" sleeps five seconds and sends again, while a date form is not a number
        // and throws.
        if ((r.stato == 503 || r.stato == 429) && tentativo < 3) {
            bool numero = false;
            const int secondi = dopo.trimmed().toInt(&numero);
            if (numero && secondi >= 0 && secondi <= MassimoRetryAfter) {
                // Sleeps the thread, not an event loop; no reply is pending at this point.
                QThread::sleep(static_cast<unsigned long>(secondi));
                continue;
            }
        }
        if (r.stato == 503 || r.stato == 429) {
            fallisci(
                QStringLiteral("Il server è occupato (%1): riprovare più tardi.").arg(r.stato));
        }
        return r;
    }
}

Multistato ServerCardDav::interroga(const QByteArray& verbo, const QUrl& url,
                                    const QByteArray& corpo, const QByteArray& profondita,
                                    int* stato) {
    const RispostaHttp r = invia(verbo, url, corpo, {{"Depth", profondita}});
    if (stato) {
        *stato = r.stato;
    }
    // Any status other than 207 gives a default Multistato, which is not valido. The stato pointer
    // lets the caller say which status came back.
    if (r.stato != 207) {
        return {};
    }
    return LeggiMultistato(r.corpo);
}
