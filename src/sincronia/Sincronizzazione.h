#pragma once

#include "sincronia/Fusione.h"
#include "sincronia/ServerCardDav.h"
#include "sincronia/StatoSincronia.h"

#include <QStringList>

struct OpzioniSincronia {
    bool prova = false; // what would be done, and nothing done
    Vincitore vince = Vincitore::Nessuno;
    bool consentiEliminazioni = false;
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
    // 0 in step; 3 in step but for the conflicts; 1 a refusal or deletions held back.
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
    struct Cambi;
    struct SchedaServer {
        QByteArray etag;
        QByteArray testo;
    };
    Cambi leggiCambi(const QString& token);
    QHash<QString, SchedaServer> leggiSchede(const QStringList& hrefs);
    // PUT of a card; the new ETag, or nullopt (and the reason in the report) when refused.
    std::optional<QByteArray> invia(const QString& href, const QByteArray& scheda,
                                    const QByteArray& etag, const QString& nome);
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
};
