// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ColonneRubrica.h"

#include <QString>
#include <array>
#include <functional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The eight texts of an address row, by position.
using RigaRubrica = std::array<QString, NumeroColonneRubrica>;
// An address row as stored: UTF-8 texts, a column without value as an empty text.
using TestiRigaUtf8 = std::array<std::string_view, NumeroColonneRubrica>;

// The address table as the exchange command reads and fills it, over a connection of its own.
// Opening checks the file as every window does (never creating it) and the address table's
// columns; the sender table is never touched. Every failure throws ErroreTaccuvelo.
class ArchivioScambio final {
  public:
    // For a command of one thread: the engine without its locks and its count of memory. Before
    // any other use of the engine; later it changes nothing.
    static void UnSoloFilo();

    explicit ArchivioScambio(const QString& percorso);
    ~ArchivioScambio();
    ArchivioScambio(const ArchivioScambio&) = delete;
    ArchivioScambio& operator=(const ArchivioScambio&) = delete;

    // Every address row, in the file's order (with its rowid).
    void leggiRighe(const std::function<void(const TestiRigaUtf8&)>& perRiga);
    void leggiRighe(const std::function<void(qint64 id, const TestiRigaUtf8&)>& perRiga);
    // True when row `id` holds exactly these texts (a column without value as an empty one).
    bool uguale(qint64 id, const TestiRigaUtf8& riga);

    // One transaction around every added row: all of them are kept, or none.
    void inizia();
    // The added row's rowid.
    qint64 aggiungi(const TestiRigaUtf8& riga);
    void conferma();

    // Rows seen by an import, by their hash, kept on disk in a temporary table of this
    // connection (gone when it closes). True when one of the rows with this hash is `uguale`.
    void ricordaRigaVista(quint64 hash, qint64 id);
    bool cercaRigaVista(quint64 hash, const std::function<bool(qint64 id)>& uguale);
    void annulla();

  private:
    void esegui(const char* sql);
    sqlite3_stmt* prepara(const char* sql);
    [[noreturn]] void fallisci(int rc) const;

    QString mPercorso;
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mInserimento = nullptr;
    sqlite3_stmt* mLettura = nullptr;
    sqlite3_stmt* mVistaNuova = nullptr;
    sqlite3_stmt* mVisteConHash = nullptr;
    bool mInTransazione = false;
};
