// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The connection of a window's record source to the book's file, and the pieces its reads and
// writes share: a prepared statement that is always finalized, a quoted name, the engine's
// failures told in Italian.

inline constexpr int AttesaBloccoMs = 5000;

// Opens the file for reading and writing, never creating it, with triggers off, the program's
// own comparisons installed and a wait of up to AttesaBloccoMs for another program's lock; the
// file is read once, so that a file that is not a book fails here. Throws ErroreTaccuvelo.
sqlite3* ApriLibro(const QString& percorso);

// A connection closed when it goes out of scope.
struct ChiudiLibro {
    void operator()(sqlite3* db) const;
};
using LibroAperto = std::unique_ptr<sqlite3, ChiudiLibro>;

// A name (table, column) quoted for SQL.
QString Virgolette(const QString& nome);

// Throws the engine's failure `rc` as the user reads it: a missing table or column, a file that
// is not a book, a lock, a full disk... `contesto` names the table. `db` may be null (no
// connection yet); `messaggio` is the engine's text when already taken.
[[noreturn]] void FallisciMotore(sqlite3* db, const QString& percorso, int rc,
                                 const QString& contesto = {}, QString messaggio = {});

// A failure of the record source with its number and description.
[[noreturn]] void FallisciArchivio(qint32 numero, const QString& descrizione);

// One prepared statement, finalized on every path.
class Istruzione {
  public:
    Istruzione(sqlite3* db, const QString& sql);
    ~Istruzione();
    Istruzione(const Istruzione&) = delete;
    Istruzione& operator=(const Istruzione&) = delete;
    int rc() const { return mRc; }
    sqlite3_stmt* get() const { return mStmt; }
    void legaTesto(int indice, const QString& testo, bool nullo = false);

  private:
    sqlite3_stmt* mStmt = nullptr;
    int mRc = 0;
};
