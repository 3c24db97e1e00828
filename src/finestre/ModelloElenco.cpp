#include "finestre/ModelloElenco.h"

#include "shell/Dialoghi.h"
#include "shell/Testi.h"
#include "store/CampiLegati.h"
#include "store/OrigineRecord.h"

#include <QStringBuilder>

namespace {
constexpr int LarghezzaCognome = 32;
constexpr char16_t Spazi[] = u"                                ";
enum Colonna { Cognome = 0, Telefono = 2, Citta = 5, Provincia = 6 };
} // namespace

int ModelloElenco::rowCount(const QModelIndex& genitore) const {
    return genitore.isValid() ? 0 : static_cast<int>(mVoci.size());
}

QVariant ModelloElenco::data(const QModelIndex& indice, int ruolo) const {
    if (!indice.isValid() || indice.row() >= static_cast<int>(mVoci.size())) {
        return {};
    }
    const Voce& v = mVoci[static_cast<size_t>(indice.row())];
    switch (ruolo) {
    case Qt::DisplayRole:
        return v.testo;
    case RuoloRowid:
        return v.rowid;
    case RuoloPosizione:
        return v.posizione;
    default:
        return {};
    }
}

void ModelloElenco::imposta(std::vector<Voce> voci) {
    beginResetModel();
    mVoci = std::move(voci);
    endResetModel();
}

void ModelloElenco::svuota() {
    imposta({});
}

QString RigaElenco(const QString& cognome, const QString& telefono, const QString& citta,
                   const QString& provincia) {
    const int blank = std::max(0, LarghezzaCognome - LunghezzaCaratteri(cognome));
    return cognome % QStringView(Spazi).left(blank) % u"~Tel: " % telefono % u' ' % citta % u" (" %
           provincia % u')';
}

std::vector<ModelloElenco::Voce> VociElenco(const OrigineRecord& origine) {
    std::vector<ModelloElenco::Voce> voci;
    const int n = origine.Conteggio();
    voci.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        voci.push_back({RigaElenco(origine.CampoIn(i, Cognome), origine.CampoIn(i, Telefono),
                                   origine.CampoIn(i, Citta), origine.CampoIn(i, Provincia)),
                        origine.RowidIn(i), i});
    }
    return voci;
}

bool ApriRigaDellaVoce(OrigineRecord& origine, const ModelloElenco::Voce& voce) {
    bool trovata =
        voce.posizione < origine.Conteggio() && origine.RowidIn(voce.posizione) == voce.rowid;
    if (trovata) {
        origine.VaiA(voce.posizione);
        trovata = origine.RileggiCorrente();
    }
    if (!trovata) {
        const QString cognome =
            SenzaSpaziEsterni(voce.testo.section(QLatin1Char('~'), 0, 0).toUpper());
        dialoghi().messaggio(QString(), Pulsanti::Ok,
                             QStringLiteral("Non ho trovato nessun record per %1.").arg(cognome));
    }
    return trovata;
}
