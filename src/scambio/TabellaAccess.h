// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/LetturaAccess.h"
#include "scambio/RigheTabella.h"

// A table of an Access file to import, read in a process of its own.
class TabellaAccess final : public RigheTabella {
  public:
    // The table of that name, or the file's "Rubrica" when `nome` is empty; throws
    // ErroreTaccuvelo, in Italian, when the file or the table cannot be read.
    TabellaAccess(const QString& file, const QString& nome);
    const QStringList& colonne() const override { return mLettura.colonne(); }
    QString nome() const override { return mLettura.nome(); }
    bool prossima(QStringList& riga) override;
    qint64 numeroRiga() const override { return mLette; }
    qint64 stimaRighe() const override { return mLettura.numeroRighe(); }
    double frazioneLetta() const override;

  private:
    LetturaAccess mLettura;
    qint64 mLette = 0;
};
