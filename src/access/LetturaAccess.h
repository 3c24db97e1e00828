// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/FlussoAccess.h"

#include <QDataStream>
#include <QProcess>
#include <QString>
#include <QStringList>

// The command that reads Access files, and how long it may stay silent before it is taken for
// hung. By default the companion command beside the program, 30 seconds.
struct LettoreAccess {
    QString comando;
    int attesaMs = 30000;
};
LettoreAccess& ImpostazioniLettoreAccess();

// An Access file read by the companion command in a process of its own, so that a file that
// crashes or hangs the reading library is refused, never the end of this program. Its tables
// asked for come one after another, a row at a time. Failures throw ErroreTaccuvelo in Italian;
// a crash, a hang or a broken stream is a damaged file.
class LetturaAccess {
  public:
    LetturaAccess(const QString& file, const QStringList& tabelle);
    ~LetturaAccess();
    LetturaAccess(const LetturaAccess&) = delete;
    LetturaAccess& operator=(const LetturaAccess&) = delete;

    // The file's user tables, as it names them.
    const QStringList& tabelle() const { return mTabelle; }
    // Whether the file has the table of that name, compared without regard to case.
    bool haTabella(const QString& nome) const;

    // The next of the tables asked for that the file has; false after the last one.
    bool prossimaTabella();
    const QString& nome() const { return mNome; }
    const QStringList& colonne() const { return mColonne; }
    // How many rows the file says the table has.
    qint64 numeroRighe() const { return mNumeroRighe; }
    // The next row of the current table, a NULL value as a null QString; false after its last,
    // once the reader found the table whole.
    bool prossima(QStringList& riga);

  private:
    VoceAccess leggiVoce(QStringList* riga = nullptr);
    [[noreturn]] void danneggiato();

    QString mFile;
    QProcess mProcesso;
    QDataStream mFlusso;
    QStringList mTabelle;
    QString mNome;
    QStringList mColonne;
    qint64 mNumeroRighe = 0;
    bool mInTabella = false;
    bool mFinito = false;
};
