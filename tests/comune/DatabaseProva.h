// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A fresh address-book file, made from the delivered schema in its own temporary folder.
class DatabaseProva {
  public:
    DatabaseProva();
    const QString& percorso() const { return mPercorso; }
    const QString& cartella() const { return mCartellaPercorso; }

    // Adds address rows (eight texts each; fewer are padded with empty texts).
    void aggiungiRighe(const QList<QStringList>& righe);
    // Runs SQL on a connection of its own (for fixtures and for reading back).
    void esegui(const QString& sql);
    // Rows of a query as read through a separate plain connection; NULL reads as a null QString.
    QList<QStringList> leggi(const QString& sql) const;
    QList<QStringList> righeRubrica() const {
        return leggi(QStringLiteral("SELECT * FROM Rubrica ORDER BY rowid"));
    }
    QByteArray byte() const;

  private:
    QTemporaryDir mCartella;
    QString mCartellaPercorso;
    QString mPercorso;
};
