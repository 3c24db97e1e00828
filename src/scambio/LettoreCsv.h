#pragma once

#include "scambio/Lettura.h"

#include <QByteArray>
#include <optional>
#include <vector>

class Blocchi;

// Reads a CSV of addresses with a header row, a piece of the file at a time: UTF-8 (with or without
// BOM) or Windows-1252,
// ";" or "," as separator (told from the header), quoted fields with line breaks inside. The
// header is this program's own eight names or those of the common contact exports; what it
// cannot place is named at the end. Throws ErroreTaccuvelo naming the line when the file is
// not such a CSV.
// A postcode a spreadsheet stored as a number ("184" for 00184) with its leading zeros, when
// the address is in Italy or its country is not given; any other text as it is.
QString CapConGliZeri(const QString& cap, const QString& paese);

class LettoreCsv final : public Lettore {
  public:
    // The file is read twice: once for its encoding, once for its records; only once when it is
    // text this program writes as it goes, in UTF-8 without BOM, of about `righeUtf8` lines.
    // It must outlive the reader.
    explicit LettoreCsv(Blocchi& file, std::optional<qint64> righeUtf8 = std::nullopt);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override { return mNonImportati; }
    QString unita() const override { return QStringLiteral("riga"); }
    int stimaRecord() const override { return mStima; }
    double frazioneLetta() const override;

  private:
    struct RecordCsv {
        int riga = 0;
        QStringList campi;
    };
    bool leggiRecord(RecordCsv& record);
    bool prossimoPezzo();

    static constexpr qsizetype MisuraPezzo = qsizetype(1) << 20;
    // A record longer than this is no address: the file is refused.
    static constexpr qsizetype MassimoRecord = qsizetype(4) << 20;
    // Nor is a record of more fields than this (the common exports have about a hundred).
    static constexpr qsizetype MassimoCampi = 4096;
    Blocchi& mFile;
    QByteArray mDati;        // the bytes read and not yet decoded, from the piece being read
    qsizetype mByte = 0;     // the piece's end in mDati
    qint64 mInizioPezzo = 0; // the piece's place in the file
    bool mBom = false;
    bool mUtf8 = true;
    QString mTesto; // the piece being read
    qsizetype mPos = 0;
    int mRiga = 1;
    QChar mSeparatore;
    int mStima = 0;
    int mCampiIntestazione = 0;
    QStringList mIntestazione;
    QStringList mNonImportati;
    // For each destination, the columns that fill it, in the order of preference.
    std::vector<QList<int>> mColonne;
    RecordCsv mRecord;
};
