// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/Esportazione.h"

#include "scambio/FoglioOds.h"
#include "scambio/Scrittori.h"
#include "store/ArchivioScambio.h"
#include "store/Errore.h"
#include "vcard/Codifiche.h"

#include <QIODevice>
#include <array>
#include <cerrno>
#include <string>

namespace {

// Esporta passes its text to the device once it reaches 1 MiB, so memory holds about one block
// plus the last row, however many rows there are.
constexpr size_t Blocco = 1 << 20;

void scrivi(QIODevice& uscita, std::string& testo) {
    // Cleared first, so that FallisciScrittura gets this write's own error and not one left over
    // from an earlier call; a short write counts as a failure too.
    errno = 0;
    if (uscita.write(testo.data(), static_cast<qint64>(testo.size())) !=
        static_cast<qint64>(testo.size())) {
        FallisciScrittura(errno);
    }
    // Emptied but keeps its capacity, so the next rows reuse the same memory.
    testo.clear();
}

} // namespace

// Turns the usual errno codes into an Italian reason. Any other code is shown by its number, e.g.
// 999 gives "errore di sistema 999"; the message always says the export is incomplete.
void FallisciScrittura(int codice) {
    QString perche;
    switch (codice) {
    case ENOSPC:
        perche = QStringLiteral("il disco è pieno");
        break;
    case EDQUOT:
        perche = QStringLiteral("lo spazio concesso su disco a questo utente è esaurito");
        break;
    case EFBIG:
        perche = QStringLiteral("il file supera la dimensione che il sistema ammette");
        break;
    case EROFS:
        perche = QStringLiteral("il disco è di sola lettura");
        break;
    case EACCES:
    case EPERM:
        perche = QStringLiteral("manca il permesso di scrivere");
        break;
    case EPIPE:
        perche = QStringLiteral("il programma che riceveva gli indirizzi si è chiuso");
        break;
    case EIO:
        perche = QStringLiteral("errore del dispositivo");
        break;
    default:
        perche = QStringLiteral("errore di sistema %1").arg(codice);
    }
    Fallisci(CodiceErrore::Generico, QStringLiteral("Esportazione"),
             QStringLiteral("Impossibile scrivere gli indirizzi: ") + perche +
                 QStringLiteral(". L'esportazione non è completa."));
}

namespace {

// The row's texts as UTF-8. A text another program stored in other bytes is read as the import
// reads a file that is no UTF-8: as Windows-1252, into `riparati`, which keeps its memory.
const TestiRigaUtf8& inUtf8(const TestiRigaUtf8& riga, TestiRigaUtf8& riparata,
                            std::array<std::string, NumeroColonneRubrica>& riparati) {
    // `riparata` copies every column's view; only a column that is no valid UTF-8 is pointed at
    // its converted copy in `riparati`. Those strings are reused for the next row, so the returned
    // row is good only until the next call.
    bool riparare = false;
    for (size_t k = 0; k < riga.size(); ++k) {
        const std::string_view t = riga[k];
        riparata[k] = t;
        if (PrimoErroreUtf8(QByteArrayView(t.data(), static_cast<qsizetype>(t.size()))) >= 0) {
            riparati[k] = DaWindows1252(QByteArrayView(t.data(), static_cast<qsizetype>(t.size())))
                              .toStdString();
            riparata[k] = riparati[k];
            riparare = true;
        }
    }
    // When every column is valid UTF-8, the row read is passed on as it is, without the copy.
    return riparare ? riparata : riga;
}

} // namespace

int Esporta(ArchivioScambio& archivio, FormatoScambio formato, char separatore, QIODevice& uscita,
            VersioneVCard versione) {
    std::string testo;
    // The 4096 extra bytes leave room for the row that takes the text past the block, so that it
    // seldom has to grow.
    testo.reserve(Blocco + 4096);
    if (formato == FormatoScambio::Csv) {
        ScriviIntestazioneCsv(separatore, testo);
    }
    int righe = 0;
    TestiRigaUtf8 riparata;
    std::array<std::string, NumeroColonneRubrica> riparati;
    archivio.leggiRighe([&](const TestiRigaUtf8& letta) {
        const TestiRigaUtf8& riga = inUtf8(letta, riparata, riparati);
        if (formato == FormatoScambio::VCard) {
            ScriviVCard(riga, versione == VersioneVCard::V4, testo);
        } else {
            ScriviRigaCsv(riga, separatore, testo);
        }
        ++righe;
        if (testo.size() >= Blocco) {
            scrivi(uscita, testo);
        }
    });
    // Writes what is left after the last row. With no rows at all, this is the CSV header, or
    // nothing for vCards.
    scrivi(uscita, testo);
    return righe;
}

int EsportaOds(ArchivioScambio& archivio, QIODevice& uscita) {
    QStringList intestazione;
    for (const ColonnaRubrica& c : ColonneRubrica) {
        intestazione << QLatin1String(c.nome);
    }
    ScrittoreOds foglio(uscita, intestazione);
    int righe = 0;
    QStringList testi;
    TestiRigaUtf8 riparata;
    std::array<std::string, NumeroColonneRubrica> riparati;
    archivio.leggiRighe([&](const TestiRigaUtf8& letta) {
        const TestiRigaUtf8& riga = inUtf8(letta, riparata, riparati);
        testi.clear();
        for (const std::string_view t : riga) {
            // Backquotes become apostrophes in every cell.
            testi << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))
                         .replace(u'`', u'\'');
        }
        foglio.riga(testi);
        ++righe;
    });
    // Closes the sheet, its zip entry and the zip. Every row has been written by the time this
    // runs.
    foglio.concludi();
    return righe;
}
