#pragma once

#include "scambio/Lettura.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

// Reads vCard 4.0, 3.0 and 2.1 as phones and mail programs write them: folded lines,
// QUOTED-PRINTABLE values with soft line breaks, CHARSET parameters, groups, several TEL or ADR
// (the first of the preferred kind is taken). Throws ErroreTaccuvelo naming the line when the
// file is not a vCard.
class LettoreVCard final : public Lettore {
  public:
    explicit LettoreVCard(const QByteArray& dati);
    bool prossimo(RecordLetto& record) override;
    QStringList nonImportati() const override;
    QString unita() const override { return QStringLiteral("scheda"); }
    int stimaRecord() const override { return mStima; }

  private:
    // A property as written, folded lines joined: the line it starts on and its bytes.
    struct RigaLogica {
        int riga = 0;
        QByteArray testo;
    };
    bool rigaFisica(QByteArrayView& riga);
    bool rigaLogica(RigaLogica& riga);

    QByteArray mDati;
    qsizetype mPos = 0;
    int mNumero = 0;
    bool mHaSospesa = false;
    QByteArrayView mSospesa;
    int mSchede = 0;
    int mStima = 0;
    QSet<QString> mIgnorate;
    RigaLogica mRiga;
};
