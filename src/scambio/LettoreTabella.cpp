// SPDX-License-Identifier: GPL-3.0-or-later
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

// The refusal of a table with no column the book knows; a table named in a file of several
// is named, with its columns, so that the user sees what to rename or which table to pick.
QString nessunaColonnaNota(const RigheTabella& righe) {
    const QString tabella = righe.nome();
    QString testo = QStringLiteral("Nessuna colonna della tabella%1 ha un nome riconosciuto (come "
                                   "Cognome, Nome, Indirizzo, Telefono): non è una rubrica.")
                        .arg(tabella.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(tabella));
    if (!tabella.isEmpty()) {
        constexpr int Mostrate = 20;
        const QStringList& colonne = righe.colonne();
        testo += QStringLiteral(" Le sue colonne: %1").arg(colonne.mid(0, Mostrate).join(u", "));
        if (colonne.size() > Mostrate) {
            testo += QStringLiteral(" e altre %1").arg(colonne.size() - Mostrate);
        }
        testo += u'.';
    }
    return testo;
}

} // namespace

LettoreTabella::LettoreTabella(std::unique_ptr<RigheTabella> righe)
    : mRighe(std::move(righe)), mIntestazione(colonneDi(*mRighe), nessunaColonnaNota(*mRighe)) {}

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
