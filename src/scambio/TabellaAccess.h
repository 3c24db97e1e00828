#pragma once

#include "access/FileAccess.h"
#include "scambio/RigheTabella.h"

// A table of an Access file to import, with the file it stands in.
class TabellaAccess final : public RigheTabella {
  public:
    // The table of that name; throws ErroreTaccuvelo, in Italian, when the file or the table
    // cannot be read.
    TabellaAccess(const QString& file, const QString& nome);
    const QStringList& colonne() const override { return mRighe.colonne(); }
    bool prossima(QStringList& riga) override;
    qint64 numeroRiga() const override { return mLette; }
    qint64 stimaRighe() const override { return mRighe.numeroRighe(); }
    double frazioneLetta() const override;

  private:
    FileAccess mFile;
    RigheAccess mRighe;
    qint64 mLette = 0;
};
