#pragma once

#include "scambio/FileABlocchi.h"
#include "scambio/LettoreCsv.h"

#include <QList>
#include <QStringList>
#include <memory>

// Reads a table (of an Access file, of a spreadsheet) as records, its columns placed by name
// with the same header names as a CSV (the program's own, and common English and Italian ones,
// CamelCase too), under the same rules.
class LettoreTabella final : public Lettore {
  public:
    LettoreTabella(const QStringList& colonne, const QList<QStringList>& righe);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override { return mCsv->nonImportati(); }
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override { return mRighe; }
    double frazioneLetta() const override { return mCsv->frazioneLetta(); }

  private:
    FileABlocchi mTesto; // the table as the text of a CSV
    std::unique_ptr<LettoreCsv> mCsv;
    int mRighe = 0;
    int mLette = 0;
};
