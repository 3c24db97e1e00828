// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scambio/RigheTabella.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>

class QIODevice;

// OpenDocument spreadsheets (.ods), as LibreOffice Calc opens and saves them.

// Writes to `uscita` (a file that can seek) a spreadsheet of one table, the header then the
// rows, a row at a time: every cell a text cell (so a postcode "00184" or a phone "+39 06 1234"
// opens as typed, never as a number or a formula); line breaks within a text become lines of its
// cell. Throws ErroreTaccuvelo.
class ScrittoreOds {
  public:
    ScrittoreOds(QIODevice& uscita, const QStringList& intestazione);
    ~ScrittoreOds();
    ScrittoreOds(const ScrittoreOds&) = delete;
    ScrittoreOds& operator=(const ScrittoreOds&) = delete;
    void riga(const QStringList& celle);
    // Ends the sheet and the file.
    void concludi();

  private:
    class Voce;
    struct Funzioni; // the zip library's file functions over `uscita`
    [[noreturn]] void fallisci(int codice);
    std::unique_ptr<Funzioni> mFunzioni;
    void* mZip = nullptr;
    std::unique_ptr<Voce> mVoce;
    std::unique_ptr<QXmlStreamWriter> mXml;
};

// The first table of a spreadsheet, read a row at a time: its first row as the header, the rows
// after it (empty ones left out), each cell's text as shown. The file is unpacked as it is
// read, so a spreadsheet of any size takes little memory; a row of more than 4 MB of text, more
// rows or columns than a sheet can hold, 16 MB without data or a file that unpacks to far more
// than a sheet would are refused. Throws ErroreTaccuvelo when the file is no such spreadsheet.
class RigheOds final : public RigheTabella {
  public:
    explicit RigheOds(const QString& file);
    ~RigheOds() override;
    const QStringList& colonne() const override { return mColonne; }
    bool prossima(QStringList& riga) override;
    qint64 numeroRiga() const override { return mNumeroDato; }
    qint64 stimaRighe() const override { return mStima; }
    double frazioneLetta() const override;

  private:
    void chiudi();
    int leggiVoce(char* pezzo, int misura);
    bool nutri();
    QXmlStreamReader::TokenType avanza();
    bool leggiRiga(QStringList& riga, qint64& ripetuta);
    QString testoCella();
    bool fuoriDalTesto() const;
    void salta();
    [[noreturn]] void rigaTroppoLunga() const;
    [[noreturn]] void troppeRighe() const;
    // The refusal of a sheet that is no address book, and why ("ha ...").
    [[noreturn]] void nonUnaRubrica(const QString& perche) const;
    // The refusal of a sheet whose file is damaged, and `come` after it (": ...").
    [[noreturn]] void danneggiato(const QString& come = {}) const;

    QString mFile;
    void* mZip = nullptr; // the open file
    bool mVoce = false;   // content.xml open in it
    qint64 mMisura = 0;   // content.xml's bytes, unpacked
    qint64 mLetti = 0;    // of them, unpacked so far (the other tables' too, at the end)
    qint64 mMassimoEspanso = 0;
    qint64 mUltimoDato = 0; // mLetti at the last row of data
    qint64 mInizioRiga = 0;
    qint64 mInizioRigaXml = 0; // where the last row began, in the sheet's characters
    qint64 mStima = 0;
    qint64 mNumeroDato = 0; // the sheet's number of the last row given
    qint64 mNumeroRiga = 0; // rows of the sheet read, repeats counted
    bool mFineTabella = false;
    QXmlStreamReader mXml;
    QStringList mColonne;
    QStringList mRipetuta; // a row the file repeats, and how many times more it comes
    int mRipetizioni = 0;
};
