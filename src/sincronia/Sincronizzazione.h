// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sincronia/Fusione.h"
#include "sincronia/ServerCardDav.h"
#include "sincronia/StatoSincronia.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>

struct OpzioniSincronia {
    bool prova = false; // what would be done, and nothing done
    Vincitore vince = Vincitore::Nessuno;
    bool consentiEliminazioni = false;
    // Called once before the server's changes are written into the book, when there are some.
    std::function<void()> primaDiCambiare;
};

// What one sync did (or, trying, would do), as the report tells it.
struct EsitoSincronia {
    int ricevute = 0;
    int inviate = 0;
    int unite = 0;
    int eliminateNelLibro = 0;
    int eliminateSulServer = 0;
    int collegate = 0;
    QStringList rifiutate;
    QStringList conflitti;
    QStringList lunghi;
    QStringList saltate;
    QStringList doppioni;
    QStringList rimandate; // rows a window changed meanwhile, or cards changed on the server
    QStringList azioni;    // with --prova
    bool guardia = false;  // deletions held back
    bool prova = false;
    int richieste = 0; // HTTP requests made

    QString testo() const;
    // 0 in step; 3 in step but for the conflicts; 1 a refusal, deletions held back or changes
    // left for the next run.
    int codice() const;
};

// One run of two-way sync of the book with its linked address book: the server's changes since
// the last token (or its whole listing), the book's rows against what they held after the last
// sync, merged column by column; the book's changes in one transaction with their state, each
// card sent with its state saved after it; the token saved last, when all is applied.
class Sincronizzazione final {
  public:
    Sincronizzazione(StatoSincronia& stato, ServerCardDav& server, OpzioniSincronia opzioni);
    EsitoSincronia esegui();

  private:
    struct Cambi {
        QHash<QString, QByteArray> presenti; // changed (or, when `completo`, every card): ETag
        QSet<QString> eliminate;
        bool completo = false;
        QString token;
    };
    struct SchedaServer {
        QByteArray etag;
        QByteArray testo;
    };
    // What one run found on both sides, hrefs as paths.
    struct Giro {
        Cambi cambi;
        QStringList daLeggere; // cards to fetch: changed, or new to the book
        QSet<QString> daLeggereSet;
        QList<Legame> legami; // without their cards, read when needed
        QHash<QString, qsizetype> perHref;
        QHash<qint64, RigaRubrica> righe;
        QHash<QString, QList<qint64>> perTesto; // rows by their texts
        QSet<qint64> prese;                     // rows that have their link
        QSet<qint64> libere;                    // rows new in the book
        QList<qint64> rigaDi;                   // each link's row, or -1
        QList<bool> intatta;                    // each link's row as last synced
        QList<qint64> tornateNuove;             // rows edited here whose card went there
        QList<Legame> eliminazioni;             // cards to delete on the server
        QHash<QString, QString> nomiNuovi;
        QHash<QString, QString> telefoniNuovi;
    };

    // The steps of a run.
    void leggiServer(const QString& token);
    void canonizzaLegami();
    // The link of a card the book sent that the server lists under another href (same UID,
    // its own href not listed), or -1.
    qsizetype legameDellaScheda(const QByteArray& testo) const;
    void spostaLegame(qsizetype legame, const QString& href);
    void trovaRighe();
    bool troppeEliminazioni() const;
    // A link with its card as fetched now, or null when the server did not change it.
    void allinea(qsizetype legame, const SchedaServer* letta);
    void accogli(const QString& href, const SchedaServer& letta);
    void inviaRigheNuove();
    void eliminaSchede();
    Cambi leggiCambi(const QString& token);
    QString percorso(const QString& href) const;
    // A transaction, except on a dry run.
    void inizia();
    void conferma();
    // What the server gave of the cards asked for.
    struct Lotto {
        QHash<QString, SchedaServer> schede;
        QSet<QString> sparite;     // gone since the listing (404 or 410 for the card itself)
        QSet<QString> illeggibili; // not text: skipped and reported
    };
    Lotto leggiSchede(const QStringList& hrefs, const QByteArray& versione = {});
    // The cards of the lot that a server gave converted to another vCard version, replaced by
    // the cards as they are stored, where the server gives them so.
    void comeConservate(Lotto& lotto);
    // The same, a card at a time: for a lot whose reply could not be read whole.
    Lotto leggiUnaAUna(const QStringList& hrefs);
    // A card into the lot, or reported and skipped when it is too large for an address.
    void prendi(Lotto& lotto, const QString& href, const QByteArray& etag, const QByteArray& testo);
    struct Invio {
        Legame legame;     // as it will be once the card is on the server
        QByteArray scheda; // what to send
        QByteArray etag;   // If-Match; empty for a new card
    };
    // A row and its card merged column by column: the row written, the card to send queued,
    // the link saved. `testo` and `etag`: the card as the server has it.
    void unisci(const Legame& legame, qint64 id, const RigaRubrica& attuale,
                const QByteArray& testo, const QByteArray& etag);
    // Sends the queued cards; with `ancora`, one changed on the server meanwhile is merged again
    // and sent once more, once for each card.
    void inviaTutte(bool ancora);
    bool riprendi(const Invio& invio);
    void lunghi(const RigaRubrica& riga, const ColonneCambiate& colonne);
    bool eliminaScheda(const QString& href, const QByteArray& etag, const QString& nome);
    QString hrefNuovo(const QString& uid) const;
    // What a conflict settled with --vince overwrote, into the bin: the row's texts, or the
    // card's.
    void cestinaSovrascritta(const Legame& legame, const QByteArray& scheda,
                             const RigaRubrica& riga, const RigaRubrica& sulServer);

    StatoSincronia& mStato;
    ServerCardDav& mServer;
    OpzioniSincronia mOpzioni;
    QUrl mRubrica;
    EsitoSincronia mEsito;
    Giro mGiro;
    QList<Invio> mInvii;
    // A card the server did not hand over: the token stays, so that the next run asks again.
    bool mTokenRimandato = false;
};
