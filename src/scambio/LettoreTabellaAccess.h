#pragma once

#include "access/FileAccess.h"
#include "scambio/LettoreCsv.h"

#include <memory>

// Reads one table of an Access file as records, its columns placed by name with the same header
// names as a CSV (the program's own, and common English and Italian ones, CamelCase too).
class LettoreTabellaAccess final : public Lettore {
  public:
    explicit LettoreTabellaAccess(const FileAccess::Tabella& tabella);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override { return mCsv->nonImportati(); }
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override { return mRighe; }
    double frazioneLetta() const override { return mCsv->frazioneLetta(); }

  private:
    std::unique_ptr<LettoreCsv> mCsv;
    int mRighe = 0;
    int mLette = 0;
};
