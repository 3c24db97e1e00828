// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scambio/Lettura.h"

#include <QString>
#include <functional>
#include <vector>

class ArchivioScambio;

// The first few of a kind of fact and how many there were in all: the report stays short, and
// its memory bounded, whatever the file.
template <typename T> struct PrimiEConteggio {
    static constexpr size_t Primi = 20;
    std::vector<T> primi;
    int totale = 0;
    void aggiungi(T v) {
        if (primi.size() < Primi) {
            primi.push_back(std::move(v));
        }
        ++totale;
    }
    bool empty() const { return totale == 0; }
    int size() const { return totale; }
    int altri() const { return totale - static_cast<int>(primi.size()); }
    auto begin() const { return primi.begin(); }
    auto end() const { return primi.end(); }
};

// What an import did, as the report tells it.
struct Resoconto {
    struct Taglio {
        int posizione;
        int colonna;
        int lunghezza;
    };
    QString unita = QStringLiteral("riga");
    int letti = 0;
    int aggiunti = 0;
    int giaPresenti = 0;
    PrimiEConteggio<int> senzaCognome;
    PrimiEConteggio<Taglio> tagli;
    struct CapCompletato {
        int posizione;
        QString letto;
        QString scritto;
    };
    PrimiEConteggio<CapCompletato> capCompletati;
    struct Lasciato {
        int posizione;
        QString cosa;
    };
    PrimiEConteggio<Lasciato> lasciati;
    QStringList nonImportati;
    bool nonImportatiTutti = true;
    bool prova = false;

    // The report in Italian, one fact a line.
    QString testo() const;
};

// Writes read records into the address table in one transaction, as the windows' save steps
// would: one-line texts without control characters, notes with their line breaks, apostrophes
// as backquotes, every text within its column's limit (a longer one is cut and reported), a
// surname that is not blank (a record without one is skipped). A record equal in all eight
// columns to a row of the book, or to one before it in the file, is skipped.
// With `prova` the transaction is rolled back. A failure rolls back everything.
class Importazione final {
  public:
    // Told how much of the file is read, in percent, now and then and at the end (100).
    using Avanzamento = std::function<void(int percento)>;

    static Resoconto esegui(Lettore& lettore, ArchivioScambio& archivio, bool prova,
                            const Avanzamento& avanzamento = {});
};
