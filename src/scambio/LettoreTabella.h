#pragma once

#include "scambio/Blocchi.h"
#include "scambio/LettoreCsv.h"
#include "scambio/RigheTabella.h"

#include <deque>
#include <memory>

// Reads a table (of an Access file, of a spreadsheet) as records, a row at a time, its columns
// placed by name with the same header names as a CSV (the program's own, and common English
// and Italian ones, CamelCase too), under the same rules.
class LettoreTabella final : public Lettore {
  public:
    // Throws ErroreTaccuvelo, in Italian, when the table has no columns.
    explicit LettoreTabella(std::unique_ptr<RigheTabella> righe);
    ~LettoreTabella() override;
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override { return mCsv->nonImportati(); }
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override;
    double frazioneLetta() const override { return mRighe->frazioneLetta(); }

  private:
    // The table as the text of a CSV, every field quoted, written as it is read.
    class ComeCsv final : public Blocchi {
      public:
        explicit ComeCsv(RigheTabella& righe) : mRighe(righe) {}
        bool aggiungi(QByteArray& buffer) override;
        void riavvolgi() override;
        qint64 misura() const override { return 0; }
        // The numbers of the rows written and not yet taken, in order.
        std::deque<qint64>& numeri() { return mNumeri; }

      private:
        RigheTabella& mRighe;
        bool mIntestazioneScritta = false;
        QStringList mRiga;
        std::deque<qint64> mNumeri;
    };

    std::unique_ptr<RigheTabella> mRighe;
    ComeCsv mTesto;
    std::unique_ptr<LettoreCsv> mCsv;
};
