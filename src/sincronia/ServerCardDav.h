// SPDX-License-Identifier: GPL-3.0-or-later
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
    int stato = 200;       // of the response, or of its found properties
    int statoRisposta = 0; // of the response itself, when it gave one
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

// Reads a 207 Multi-Status body: what was not understood is left out. A body nested deeper than
// any server's is not read (not `valido`).
Multistato LeggiMultistato(const QByteArray& corpo);

// Talks to one CardDAV server over HTTP(S) as one user: each request waits for its answer, a
// minute without a byte and two minutes in all at most, takes at most 32 MB of it, and is asked
// again when the server says when (Retry-After, up to a minute, three times). Certificates are
// checked; a server's own certificate is accepted only by the SHA-256 fingerprint the user gave.
// Plain HTTP only to this machine: elsewhere the password would travel in the clear. Every
// request stays on the scheme, host and port of the address given: the password goes nowhere
// else, whatever the server names. A server that cannot be reached, refuses the login, names
// another server or sends too much throws ErroreTaccuvelo.
class ServerCardDav final {
  public:
    // The longest a whole reply may take.
    static constexpr int AttesaTotaleMs = 120000;

    ServerCardDav(const QUrl& base, const QString& utente, const QString& password,
                  const QByteArray& impronta, int attesaTotaleMs = AttesaTotaleMs);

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
    // The same scheme, host and port.
    static bool stessoServer(const QUrl& a, const QUrl& b);
    // The largest reply taken.
    static constexpr qint64 RispostaMassima = 32 * 1024 * 1024;

  private:
    QNetworkAccessManager mRete;
    QUrl mBase;
    QByteArray mAutorizzazione;
    QByteArray mImpronta;
    int mAttesaTotaleMs;
    int mRichieste = 0;
};
