#include "scambio/Esportazione.h"

#include "scambio/Scrittori.h"
#include "store/ArchivioScambio.h"
#include "store/Errore.h"

#include <QIODevice>

namespace {

constexpr size_t Blocco = 1 << 20;

void scrivi(QIODevice& uscita, std::string& testo) {
    if (uscita.write(testo.data(), static_cast<qint64>(testo.size())) !=
        static_cast<qint64>(testo.size())) {
        throw ErroreTaccuvelo(
            {CodiceErrore::Generico,
             QStringLiteral("Esportazione"),
             QStringLiteral("Impossibile scrivere gli indirizzi: %1").arg(uscita.errorString()),
             {},
             0});
    }
    testo.clear();
}

} // namespace

int Esporta(ArchivioScambio& archivio, FormatoScambio formato, char separatore, QIODevice& uscita) {
    std::string testo;
    testo.reserve(Blocco + 4096);
    if (formato == FormatoScambio::Csv) {
        ScriviIntestazioneCsv(separatore, testo);
    }
    int righe = 0;
    archivio.leggiRighe([&](const TestiRigaUtf8& riga) {
        if (formato == FormatoScambio::VCard) {
            ScriviVCard(riga, testo);
        } else {
            ScriviRigaCsv(riga, separatore, testo);
        }
        ++righe;
        if (testo.size() >= Blocco) {
            scrivi(uscita, testo);
        }
    });
    scrivi(uscita, testo);
    return righe;
}
