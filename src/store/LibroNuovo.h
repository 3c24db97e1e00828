// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// A new book made from the schema the program carries (never over an existing file), filled in
// one transaction, then checked and closed. Failures throw ErroreTaccuvelo, in Italian, naming
// the file; the caller removes what is left of it.
class LibroNuovo {
  public:
    explicit LibroNuovo(const QString& percorso);
    ~LibroNuovo();
    LibroNuovo(const LibroNuovo&) = delete;
    LibroNuovo& operator=(const LibroNuovo&) = delete;

    // A row of the eight columns of Rubrica, in their order.
    void aggiungiRiga(const QStringList& valori);
    // The sender's five columns, in their order.
    void impostaMittente(const QStringList& valori);
    // Commits; the file passes SQLite's integrity check and holds `righe` rows; closes it.
    void concludi(int righe);

  private:
    void esegui(const char* sql);
    void scrivi(const char* sql, const QStringList& valori);
    QString testo(const char* sql);
    void controlla(int rc);

    QString mPercorso;
    sqlite3* mDb = nullptr;
};
