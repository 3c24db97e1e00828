#include "scambio/LettoreTabella.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace {

// About a megabyte of text a block: whole rows, so a block is never a row's part.
constexpr qsizetype MisuraBlocco = qsizetype(1) << 20;

void aggiungiRiga(const QStringList& campi, QByteArray& testo) {
    for (qsizetype c = 0; c < campi.size(); ++c) {
        if (c > 0) {
            testo += ';';
        }
        testo += '"';
        testo += campi[c].toUtf8().replace('"', "\"\"");
        testo += '"';
    }
    testo += "\r\n";
}

} // namespace

bool LettoreTabella::ComeCsv::aggiungi(QByteArray& buffer) {
    const qsizetype prima = buffer.size();
    if (!mIntestazioneScritta) {
        mIntestazioneScritta = true;
        aggiungiRiga(mRighe.colonne(), buffer);
    }
    while (buffer.size() - prima < MisuraBlocco && mRighe.prossima(mRiga)) {
        // A row of blanks the CSV reader would pass over: its number would name the next one.
        const bool vuota = std::all_of(mRiga.cbegin(), mRiga.cend(), [](const QString& c) {
            return QStringView(c).trimmed().isEmpty();
        });
        if (!vuota) {
            if (mRiga.size() > mRighe.colonne().size()) {
                IngressoNonValido(QStringLiteral("Alla riga %1 ci sono %2 celle, ma "
                                                 "l'intestazione ne ha %3.")
                                      .arg(mRighe.numeroRiga())
                                      .arg(mRiga.size())
                                      .arg(mRighe.colonne().size()));
            }
            aggiungiRiga(mRiga, buffer);
            mNumeri.push_back(mRighe.numeroRiga());
        }
    }
    return buffer.size() > prima;
}

void LettoreTabella::ComeCsv::riavvolgi() {
    mRighe.daCapo();
    mIntestazioneScritta = false;
    mNumeri.clear();
}

LettoreTabella::LettoreTabella(std::unique_ptr<RigheTabella> righe)
    : mRighe(std::move(righe)), mTesto(*mRighe) {
    if (mRighe->colonne().isEmpty()) {
        IngressoNonValido(QStringLiteral("Il file è vuoto."));
    }
    mCsv = std::make_unique<LettoreCsv>(mTesto, mRighe->stimaRighe() + 1);
}

LettoreTabella::~LettoreTabella() = default;

int LettoreTabella::stimaRecord() const {
    return static_cast<int>(
        std::min<qint64>(mRighe->stimaRighe(), std::numeric_limits<int>::max()));
}

bool LettoreTabella::prossimo(RecordLetto& record) {
    if (!mCsv->prossimo(record)) {
        return false;
    }
    // The report names the table's rows, not the lines of the CSV made of them.
    std::deque<qint64>& numeri = mTesto.numeri();
    record.posizione = static_cast<int>(std::min<qint64>(numeri.front(), INT_MAX));
    numeri.pop_front();
    return true;
}
