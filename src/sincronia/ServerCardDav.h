#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <utility>

// One HTTP answer; `stato` 0 when the server never answered.
struct RispostaHttp {
    int stato = 0;
    QByteArray corpo;
    QByteArray etag;     // exactly as the server sent it
    QByteArray location; // where a redirect points
};

// One <response> of a WebDAV multistatus.
struct VoceDav {
    QString href;
    int stato = 200; // of the response, or of its found properties
    QByteArray etag;
    QByteArray dati; // address-data: the card
    bool rubrica = false;
    QString nome;       // displayname
    QString principale; // current-user-principal
    QString casa;       // addressbook-home-set
};

struct Multistato {
    QList<VoceDav> voci;
    QString token;
    bool valido = false;
};

// Reads a 207 Multi-Status body: what was not understood is left out.
Multistato LeggiMultistato(const QByteArray& corpo);

// Talks to one CardDAV server over HTTP(S) as one user: each request waits for its answer, at
// most a minute, and is asked again when the server says when (Retry-After, up to a minute, three
// times). Certificates are checked; a server's own certificate is accepted only by the SHA-256
// fingerprint the user gave. Plain HTTP only to this machine: elsewhere the password would travel
// in the clear. A server that cannot be reached or refuses the login throws ErroreTaccuvelo.
class ServerCardDav final {
  public:
    ServerCardDav(const QUrl& base, const QString& utente, const QString& password,
                  const QByteArray& impronta);

    using Intestazioni = QList<std::pair<QByteArray, QByteArray>>;
    RispostaHttp invia(const QByteArray& verbo, const QUrl& url, const QByteArray& corpo = {},
                       const Intestazioni& intestazioni = {});
    // PROPFIND or REPORT with an XML body; the multistatus read, or not `valido`.
    Multistato interroga(const QByteArray& verbo, const QUrl& url, const QByteArray& corpo,
                         const QByteArray& profondita, int* stato = nullptr);
    QUrl risolvi(const QString& href) const { return mBase.resolved(QUrl(href)); }
    int richieste() const { return mRichieste; }

    // False for plain HTTP to another machine.
    static bool indirizzoAmmesso(const QUrl& url);

  private:
    QNetworkAccessManager mRete;
    QUrl mBase;
    QByteArray mAutorizzazione;
    QByteArray mImpronta;
    int mRichieste = 0;
};
