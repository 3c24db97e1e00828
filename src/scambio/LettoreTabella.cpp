#include "scambio/LettoreTabella.h"

#include <algorithm>
#include <climits>

namespace {

// The columns of a table, or the refusal of one without any.
const QStringList& colonneDi(const RigheTabella& righe) {
    if (righe.colonne().isEmpty()) {
        IngressoNonValido(QStringLiteral("Il file è vuoto."));
    }
    return righe.colonne();
}

} // namespace

LettoreTabella::LettoreTabella(std::unique_ptr<RigheTabella> righe)
    : mRighe(std::move(righe)),
      mIntestazione(colonneDi(*mRighe),
                    QStringLiteral("Nessuna colonna della tabella ha un nome riconosciuto (come "
                                   "Cognome, Nome, Indirizzo, Telefono): non è una rubrica.")) {}

int LettoreTabella::stimaRecord() const {
    return static_cast<int>(std::min<qint64>(mRighe->stimaRighe(), INT_MAX));
}

bool LettoreTabella::prossimo(RecordLetto& record) {
    while (mRighe->prossima(mRiga)) {
        const bool vuota = std::all_of(mRiga.cbegin(), mRiga.cend(), [](const QString& c) {
            return QStringView(c).trimmed().isEmpty();
        });
        if (vuota) {
            continue;
        }
        // The report names the table's rows as the user knows them.
        const int numero = static_cast<int>(std::min<qint64>(mRighe->numeroRiga(), INT_MAX));
        if (mRiga.size() > mRighe->colonne().size()) {
            IngressoNonValido(
                QStringLiteral("Alla riga %1 ci sono %2 celle, ma l'intestazione ne ha %3.")
                    .arg(numero)
                    .arg(mRiga.size())
                    .arg(mRighe->colonne().size()));
        }
        for (QString& cella : mRiga) {
            TogliApostrofoDiDifesa(cella);
        }
        mIntestazione.riempi(mRiga, numero, record);
        return true;
    }
    return false;
}
