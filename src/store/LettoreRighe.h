// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

inline constexpr int MassimoColonneLette = 8;

// A column as stored: its type, its bytes (a number's as text) and a number's value.
struct ValoreLetto {
    int tipo = 0;
    std::string byte;
    qint64 intero = 0;
    double reale = 0;
};

// A row as read from the file, by rowid. Not `presente` when the file no longer holds it.
struct RigaLetta {
    qint64 rowid = 0;
    bool presente = false;
    std::array<ValoreLetto, MassimoColonneLette> valori;
};

// A column's text as the windows show it.
QString TestoDi(const ValoreLetto& v);

// Reads rows of one table by rowid through one prepared statement, and keeps the last rows a
// list asked for while no other connection has committed. Failures throw ErroreTaccuvelo.
class LettoreRighe {
  public:
    LettoreRighe() = default;
    ~LettoreRighe();
    LettoreRighe(const LettoreRighe&) = delete;
    LettoreRighe& operator=(const LettoreRighe&) = delete;

    // A new connection: what it tells of other connections' commits is asked from then on.
    void collega(sqlite3* db, const QString& percorso);
    // The statement that reads a row of `tabella` by rowid ("... WHERE rowid = ?"), taken over,
    // with the table's column count.
    void usa(sqlite3_stmt* lettura, const QString& tabella, int colonne);
    // The statements finalized, nothing kept.
    void chiudi();

    // Reads the row afresh. False when it is not in the file.
    bool leggi(qint64 rowid, RigaLetta& r) const;
    // The row from the kept ones, or read and kept.
    const RigaLetta& conservata(qint64 rowid) const;
    void dimentica(qint64 rowid) const;
    void dimenticaTutte() const;

  private:
    struct Voce {
        RigaLetta riga;
        quint64 uso = 0;
        bool valida = false;
    };

    sqlite3* mDb = nullptr;
    QString mPercorso;
    QString mTabella;
    int mColonne = 0;
    sqlite3_stmt* mLettura = nullptr;
    sqlite3_stmt* mVersione = nullptr;
    mutable qint64 mVersioneNota = -1;
    mutable std::array<Voce, 64> mVoci;
    mutable quint64 mUsi = 0;
};
