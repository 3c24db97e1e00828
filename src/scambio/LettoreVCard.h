// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sincronia/SchedaVCard.h"

#include "scambio/Lettura.h"
#include "vcard/SchedaInRiga.h"

#include <QByteArray>
#include <QByteArrayView>

class FileABlocchi;

// Reads vCard 4.0, 3.0 and 2.1 as phones and mail programs write them: folded lines,
// QUOTED-PRINTABLE values with soft line breaks, CHARSET parameters, groups, several TEL or ADR
// (the first of the preferred kind is taken). Throws ErroreTaccuvelo naming the line when the
// file is not a vCard. Works on the file's bytes in place: only folded lines are copied, and
// only the texts a row keeps are decoded. The file is read a card at a time.
class LettoreVCard final : public Lettore {
  public:
    // The file must outlive the reader.
    explicit LettoreVCard(FileABlocchi& file);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override;
    bool nonImportatiTutti() const override { return mIgnorate.tutti(); }
    QString unita() const override { return QStringLiteral("scheda"); }
    int stimaRecord() const override { return mStima; }
    double frazioneLetta() const override;

  private:
    // A property as written, folded lines joined: the line it starts on and its bytes, in the
    // file when it was on one line, in `mUnione` otherwise.
    struct RigaLogica {
        int riga = 0;
        QByteArrayView testo;
        bool nelFile = true;
    };
    QByteArrayView rigaFisica();
    bool rigaLogica(RigaLogica& riga);
    void caricaScheda();

    // A card longer than this is no address: the file is refused.
    static constexpr qsizetype MassimoScheda = SchedaVCard::Massima;
    FileABlocchi& mFile;
    qint64 mBase = 0; // the place in the file of the first byte read and kept
    QByteArray mDati; // the bytes read and kept: the card being read
    qsizetype mPos = 0;
    const char* mProssimoLf = nullptr;
    int mNumero = 0;
    QByteArray mUnione;
    int mSchede = 0;
    int mStima = 0;
    NomiIgnorati mIgnorate;
};
