#include "scambio/Importazione.h"

#include "shell/Apostrofi.h"
#include "store/ArchivioScambio.h"
#include "store/TestoCampi.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

// A row as one string: each text's length, then its bytes. Two rows are equal in all eight
// columns exactly when their keys are.
void aggiungiAChiave(std::string_view testo, std::string& chiave) {
    const auto n = static_cast<quint32>(testo.size());
    chiave.append(reinterpret_cast<const char*>(&n), sizeof n);
    chiave.append(testo);
}

} // namespace

RigaRubrica Importazione::comeInRubrica(const RecordLetto& record,
                                        std::vector<Resoconto::Taglio>& tagli) {
    RigaRubrica riga;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const QString& letto = record.campi[static_cast<size_t>(c)];
        QString t = c == ColonnaNote ? TestoNote(letto) : TestoRiga(letto);
        if (t.contains(u'\'')) {
            t = StringaPerQuery(t);
        }
        const int massimo = ColonneRubrica[static_cast<size_t>(c)].lunghezzaMassima;
        if (LunghezzaCaratteri(t) > massimo) {
            tagli.push_back({record.posizione, c, LunghezzaCaratteri(letto)});
            t = PrimiCaratteri(t, massimo);
        }
        riga[static_cast<size_t>(c)] = t.isNull() ? QStringLiteral("") : t;
    }
    return riga;
}

Resoconto Importazione::esegui(Lettore& lettore, ArchivioScambio& archivio, bool prova,
                               const Avanzamento& avanzamento) {
    Resoconto r;
    r.unita = lettore.unita();
    r.prova = prova;

    // The rows already in the book; a column without value is the same as an empty one.
    std::unordered_set<std::string> presenti;
    presenti.reserve(static_cast<size_t>(lettore.stimaRecord()));
    std::string chiave;
    archivio.leggiRighe([&](const TestiRigaUtf8& testi) {
        chiave.clear();
        for (std::string_view t : testi) {
            aggiungiAChiave(t, chiave);
        }
        presenti.insert(chiave);
    });

    // The file is read as it goes in: a bad record further on rolls back all before it.
    archivio.inizia();
    std::array<QByteArray, NumeroColonneRubrica> utf8;
    TestiRigaUtf8 testi;
    RecordLetto record;
    const int stima = std::max(1, lettore.stimaRecord());
    while (lettore.prossimo(record)) {
        ++r.letti;
        const RigaRubrica riga = comeInRubrica(record, r.tagli);
        chiave.clear();
        for (size_t c = 0; c < riga.size(); ++c) {
            utf8[c] = riga[c].toUtf8();
            testi[c] = std::string_view(utf8[c].constData(), static_cast<size_t>(utf8[c].size()));
            aggiungiAChiave(testi[c], chiave);
        }
        if (riga[0].trimmed().isEmpty()) {
            r.senzaCognome.push_back(record.posizione);
        } else if (!presenti.insert(chiave).second) {
            ++r.giaPresenti;
        } else {
            archivio.aggiungi(testi);
            ++r.aggiunti;
        }
        if (avanzamento && r.letti % 1000 == 0) {
            avanzamento(std::min(r.letti, stima), stima);
        }
    }
    if (avanzamento) {
        avanzamento(stima, stima);
    }
    r.nonImportati = lettore.nonImportati();
    if (prova) {
        archivio.annulla();
    } else {
        archivio.conferma();
    }
    return r;
}

QString Resoconto::testo() const {
    const QString plurale =
        unita == QLatin1String("scheda") ? QStringLiteral("schede") : QStringLiteral("righe");
    QStringList righe;
    righe << QStringLiteral("Letti: %1 (%2)").arg(letti).arg(plurale);
    righe << QStringLiteral("Aggiunti: %1").arg(aggiunti);
    righe << QStringLiteral("Saltati perché già presenti: %1").arg(giaPresenti);
    QString senza = QStringLiteral("Saltati perché senza cognome: %1").arg(senzaCognome.size());
    if (!senzaCognome.empty()) {
        QStringList posti;
        for (int p : senzaCognome) {
            posti << QString::number(p);
        }
        senza +=
            QStringLiteral(" (%1 %2)")
                .arg(senzaCognome.size() == 1 ? unita : plurale, posti.join(QStringLiteral(", ")));
    }
    righe << senza;
    righe << QStringLiteral("Testi tagliati: %1").arg(tagli.size());
    for (const Taglio& t : tagli) {
        const ColonnaRubrica& colonna = ColonneRubrica[static_cast<size_t>(t.colonna)];
        righe << QStringLiteral("  %1 %2, %3: %4 caratteri, tenuti i primi %5")
                     .arg(unita)
                     .arg(t.posizione)
                     .arg(QLatin1String(colonna.nome))
                     .arg(t.lunghezza)
                     .arg(colonna.lunghezzaMassima);
    }
    if (!nonImportati.isEmpty()) {
        righe << QStringLiteral("Non importati: %1").arg(nonImportati.join(QStringLiteral(", ")));
    }
    if (prova) {
        righe << QStringLiteral("Prova: nessuna modifica è stata scritta nel database.");
    }
    return righe.join(u'\n') + u'\n';
}
