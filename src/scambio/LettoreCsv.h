// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scambio/Lettura.h"

#include <QByteArray>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileABlocchi;
class IntestazioneRubrica;

// Reads a CSV of addresses with a header row, a piece of the file at a time: UTF-8 (with or
// without BOM) or Windows-1252, ";" or "," as separator (told from the header), quoted fields with
// line breaks inside. The header is this program's own eight names or those of the common contact
// exports; what it cannot place is named at the end. Throws ErroreTaccuvelo naming the line when
// the file is not such a CSV.
class LettoreCsv final : public Lettore {
  public:
    // The file is read twice: once for its encoding, once for its records. It must outlive the
    // reader.
    explicit LettoreCsv(FileABlocchi& file);
    ~LettoreCsv() override;
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override;
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override { return mStima; }
    double frazioneLetta() const override;

  private:
    struct RecordCsv {
        int riga = 0;
        // In UTF-8: in the text read, or, when quotes or line breaks in it were turned, in
        // `copie` at the same place.
        std::vector<std::string_view> campi;
        std::vector<std::string> copie;
        std::vector<size_t> copiati;
    };
    enum class Letto { Record, Fine, Manca };
    bool leggiRecord(RecordCsv& record);
    Letto leggiNeiDati(RecordCsv& record);
    void fineRiga(qsizetype& k);
    void aggiungiBlocco();
    const QStringList& comeTesto(const RecordCsv& record);

    // A record longer than this is no address: the file is refused.
    static constexpr qsizetype MassimoRecord = qsizetype(4) << 20;
    // Nor is a record of more fields than this (the common exports have about a hundred).
    static constexpr qsizetype MassimoCampi = 4096;
    FileABlocchi& mFile;
    QByteArray mDati;      // the text in UTF-8 from the record being read on
    bool mFine = false;    // the file is all in mDati
    qint64 mConsumati = 0; // the text read before mDati
    qint64 mProdotti = 0;  // the text put in mDati so far
    qint64 mLettiFile = 0; // and the file's bytes it came from
    bool mBom = false;
    bool mUtf8 = true;
    QByteArray mGrezzi; // a Windows-1252 file's block
    QString mTesto1252; // decoded
    qsizetype mPos = 0;
    int mRiga = 1;
    char mSeparatore = ';';
    std::array<bool, 256> mFineCampo{};   // the bytes that end a field without quotes
    std::array<bool, 256> mFineQuotato{}; // and a run of text within quotes
    QStringList mTesti;                   // a record's fields as text
    int mStima = 0;
    int mCampiIntestazione = 0;
    std::unique_ptr<IntestazioneRubrica> mIntestazione;
    RecordCsv mRecord;
};
