// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// An Access database (Jet 3, Jet 4 or ACE) opened for reading through libmdb; it is never
// written. Texts come as they are stored, decoded into Unicode (Jet 3 from its code page).
// Failures throw ErroreTaccuvelo with an Italian description. Only the companion command links
// it, and reads in a process of its own (see access/FlussoAccess.h).
class FileAccess {
  public:
    explicit FileAccess(const QString& percorso);
    ~FileAccess();
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // The user's tables, as named in the file (the system's "MSys" ones left out).
    QStringList Tabelle() const;
    // Whether the file has the table of that name, compared without regard to case.
    bool HaTabella(const QString& nome) const;

  private:
    friend class RigheAccess;
    QString mPercorso;
    void* mMdb = nullptr; // libmdb's handle, whose type has no name to declare ahead
};

// One table of an Access file, read a row at a time, so that a table of any size takes little
// memory. The file must outlive it.
class RigheAccess {
  public:
    // The table of that name, compared without regard to case.
    RigheAccess(const FileAccess& file, const QString& nome);
    ~RigheAccess();
    RigheAccess(const RigheAccess&) = delete;
    RigheAccess& operator=(const RigheAccess&) = delete;

    // The table's name as the file writes it.
    const QString& nome() const { return mNome; }
    const QStringList& colonne() const { return mColonne; }
    // How many rows the file says the table has.
    qint64 numeroRighe() const;
    // The next row, a NULL value as a null QString; false after the last one. Throws when the
    // rows read are fewer or more than the file declares.
    bool prossima(QStringList& riga);

  private:
    struct Stato;
    std::unique_ptr<Stato> mStato;
    QString mNome;
    QStringList mColonne;
};
