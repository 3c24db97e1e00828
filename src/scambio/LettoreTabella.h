// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scambio/IntestazioneRubrica.h"
#include "scambio/RigheTabella.h"

#include <memory>

// Reads a table (of an Access file, of a spreadsheet) as records, a row at a time, its columns
// placed by name as a CSV's header is, under the same rules.
class LettoreTabella final : public Lettore {
  public:
    // Throws ErroreTaccuvelo, in Italian, when the table has no columns or none it can place.
    explicit LettoreTabella(std::unique_ptr<RigheTabella> righe);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override { return mIntestazione.nonImportate(); }
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override;
    double frazioneLetta() const override { return mRighe->frazioneLetta(); }

  private:
    std::unique_ptr<RigheTabella> mRighe;
    IntestazioneRubrica mIntestazione;
    QStringList mRiga;
};
