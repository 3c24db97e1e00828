// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"
#include "store/CestinoLibro.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;
class Istruzione;

// The server's address book a book is linked to.
struct ContoSincronia {
    QString url; // the address book's own URL
    QString utente;
    QString token; // of the last sync; empty before the first
};

// A row of the book and the card it is kept in step with. `baseLibro` and `baseScheda` are what
// each side held after the last sync (they differ only in held conflicts). `nuova`: the href is
// chosen and the card not yet known to be on the server.
struct Legame {
    QString href;
    QString uid;
    QByteArray etag;
    QByteArray scheda; // the card as last fetched or sent
    qint64 riga = 0;   // where the row was: checked against `baseLibro`, never trusted alone
    RigaRubrica baseLibro;
    RigaRubrica baseScheda;
    bool nuova = false;
};

// Sync's state in tables of its own inside the book file, so that a copy of the book carries it
// and one transaction changes rows and state together; the address and sender tables keep their
// form. Writes to a row touch it only if it is still as it was read, as the windows do. Failures
// throw ErroreTaccuvelo.
class StatoSincronia final {
  public:
    explicit StatoSincronia(const QString& archivio);
    ~StatoSincronia();
    StatoSincronia(const StatoSincronia&) = delete;
    StatoSincronia& operator=(const StatoSincronia&) = delete;

    bool collegato();
    std::optional<ContoSincronia> conto();
    void collega(const ContoSincronia& conto);
    void scollega();
    void salvaToken(const QString& token);

    // Every link, its card left out (read it with `scheda`).
    QList<Legame> legami();
    QByteArray scheda(const QString& href);
    std::optional<Legame> legame(const QString& href);
    void salvaLegame(const Legame& legame);
    void togliLegame(const QString& href);

    // Every address row by rowid.
    QHash<qint64, RigaRubrica> righe();
    std::optional<RigaRubrica> riga(qint64 id);
    qint64 aggiungiRiga(const RigaRubrica& riga);
    // False when the row is no longer as read.
    bool aggiornaRiga(qint64 id, const RigaRubrica& letta, const RigaRubrica& nuova);
    bool eliminaRiga(qint64 id, const RigaRubrica& letta);

    // The book's bin, which the sync shares with the windows.
    qint64 cestina(const QString& motivo, const QString& href, const QString& uid,
                   const QByteArray& scheda, const RigaRubrica& riga);
    // A card deleted on the server because its row was deleted in the book.
    qint64 cestinaScheda(const QString& href, const QString& uid, const QByteArray& scheda,
                         const RigaRubrica& riga);
    QList<VoceCestino> cestino();
    void togliDalCestino(qint64 numero);
    // The entry's row back in the book, in one transaction, and out of the bin: into its linked
    // row when that is still there (the next sync sends it), else as a new row, linked again to
    // the card whose row it was when that link is still waiting for it. Gives the row's rowid.
    qint64 ripristina(const VoceCestino& voce);

    void inizia();
    void conferma();
    void annulla();

  private:
    void esegui(const char* sql);
    // Runs a statement that returns no rows.
    void esegui(Istruzione& q);

    QString mPercorso;
    sqlite3* mDb = nullptr;
    bool mInTransazione = false;
};
