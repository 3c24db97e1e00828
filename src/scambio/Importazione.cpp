// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/Importazione.h"

#include "scambio/RigheViste.h"
#include "store/ArchivioScambio.h"
#include "store/TestoCampi.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A row as one string: each text's length, then its bytes. Two rows are equal in all eight
// columns exactly when their keys are.
void aggiungiAChiave(std::string_view testo, std::string& chiave) {
    const auto n = static_cast<quint32>(testo.size());
    chiave.append(reinterpret_cast<const char*>(&n), sizeof n);
    chiave.append(testo);
}

// Appends `testo` (UTF-16 or UTF-8 units) in UTF-8 when it is printable ASCII within `massimo`
// characters (line breaks too in the notes), apostrophes turned: what the book's rules leave as
// it is. False, with nothing appended, otherwise.
template <typename Unita>
bool aggiungiSemplice(const Unita* d, qsizetype n, int massimo, bool note, std::string& uscita) {
    if (n > massimo) {
        return false;
    }
    // Looked at whole first, without stopping: the usual text passes.
    bool semplice = true;
    for (qsizetype i = 0; i < n; ++i) {
        semplice &= (d[i] >= 0x20 && d[i] < 0x7F) || (note && d[i] == '\n');
    }
    if (!semplice) {
        return false;
    }
    const size_t inizio = uscita.size();
    if constexpr (sizeof(Unita) == 1) {
        uscita.append(reinterpret_cast<const char*>(d), static_cast<size_t>(n));
        // An empty field may have no bytes behind it at all.
        if (n == 0 || !std::memchr(d, '\'', static_cast<size_t>(n))) {
            return true;
        }
    } else {
        uscita.resize(inizio + static_cast<size_t>(n));
        std::copy(d, d + n, uscita.begin() + static_cast<qsizetype>(inizio));
    }
    std::replace(uscita.begin() + static_cast<qsizetype>(inizio), uscita.end(), '\'', '`');
    return true;
}

bool aggiungiSemplice(const RecordLetto& record, size_t k, std::string& uscita) {
    const int massimo = ColonneRubrica[k].lunghezzaMassima;
    const bool note = k == ColonnaNote;
    if (record.inUtf8) {
        const std::string_view t = record.testiUtf8[k];
        return aggiungiSemplice(reinterpret_cast<const unsigned char*>(t.data()),
                                static_cast<qsizetype>(t.size()), massimo, note, uscita);
    }
    const QString& t = record.campi[k];
    return aggiungiSemplice(reinterpret_cast<const char16_t*>(t.constData()), t.size(), massimo,
                            note, uscita);
}

// The text as the book keeps it, cut to its column's limit (the cut added to `tagli`).
QString comeInColonna(const QString& letto, int colonna, int posizione,
                      PrimiEConteggio<Resoconto::Taglio>& tagli) {
    QString t = colonna == ColonnaNote ? TestoNote(letto) : TestoRiga(letto);
    if (t.contains(u'\'')) {
        t = StringaPerQuery(t);
    }
    const int massimo = ColonneRubrica[static_cast<size_t>(colonna)].lunghezzaMassima;
    if (LunghezzaCaratteri(t) > massimo) {
        tagli.aggiungi({posizione, colonna, LunghezzaCaratteri(letto)});
        t = PrimiCaratteri(t, massimo);
    }
    return t;
}

// A record made ready to go in: its key (each text's length, then its bytes, as the book keeps
// them), the texts within it, the key's hash.
struct RigaPronta {
    std::string chiave;
    TestiRigaUtf8 testi;
    size_t hash = 0;
    int posizione = 0;
    bool senzaCognome = false;
};

void prepara(const RecordLetto& record, RigaPronta& riga,
             PrimiEConteggio<Resoconto::Taglio>& tagli) {
    std::string& chiave = riga.chiave;
    std::array<size_t, NumeroColonneRubrica> inizi{};
    chiave.clear();
    riga.posizione = record.posizione;
    riga.senzaCognome = false;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const auto k = static_cast<size_t>(c);
        const size_t lunghezza = chiave.size();
        chiave.append(sizeof(quint32), '\0');
        inizi[k] = chiave.size();
        if (aggiungiSemplice(record, k, chiave)) {
            if (c == 0) {
                riga.senzaCognome = std::string_view(chiave).substr(inizi[k]).find_first_not_of(
                                        ' ') == std::string_view::npos;
            }
        } else {
            const QString letto =
                record.inUtf8
                    ? QString::fromUtf8(record.testiUtf8[k].data(),
                                        static_cast<qsizetype>(record.testiUtf8[k].size()))
                    : record.campi[k];
            const QString t = comeInColonna(letto, c, record.posizione, tagli);
            const QByteArray utf8 = t.toUtf8();
            chiave.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            if (c == 0) {
                riga.senzaCognome = t.trimmed().isEmpty();
            }
        }
        const auto n = static_cast<quint32>(chiave.size() - inizi[k]);
        std::memcpy(chiave.data() + lunghezza, &n, sizeof n);
    }
    for (size_t k = 0; k < riga.testi.size(); ++k) {
        const size_t fine =
            k + 1 < riga.testi.size() ? inizi[k + 1] - sizeof(quint32) : chiave.size();
        riga.testi[k] = std::string_view(chiave).substr(inizi[k], fine - inizi[k]);
    }
    riga.hash = RigheViste::hash(chiave);
}

} // namespace

Resoconto Importazione::esegui(Lettore& lettore, ArchivioScambio& archivio, bool prova,
                               const Avanzamento& avanzamento) {
    Resoconto r;
    r.unita = lettore.unita();
    r.prova = prova;

    // The rows already in the book, read in the transaction that adds the file's, so no
    // other program's row comes between; a column without value is the same as an empty one.
    archivio.inizia();
    RigheViste viste(archivio, static_cast<size_t>(std::max(0, lettore.stimaRecord())));
    std::string chiave;
    archivio.leggiRighe([&](qint64 id, const TestiRigaUtf8& testi) {
        chiave.clear();
        for (std::string_view t : testi) {
            aggiungiAChiave(t, chiave);
        }
        viste.aggiungi(RigheViste::hash(chiave), id);
    });

    // The file is read as it goes in: a bad record further on rolls back all before it.
    RecordLetto record;
    RigaPronta riga;
    while (lettore.prossimo(record)) {
        ++r.letti;
        prepara(record, riga, r.tagli);
        if (!record.capLetto.isEmpty()) {
            r.capCompletati.aggiungi({record.posizione, record.capLetto, record.campi[4]});
        }
        for (const QString& l : record.lasciati) {
            r.lasciati.aggiungi({record.posizione, l});
        }
        if (riga.senzaCognome) {
            r.senzaCognome.aggiungi(riga.posizione);
        } else if (viste.vista(riga.hash,
                               [&](qint64 id) { return archivio.uguale(id, riga.testi); })) {
            ++r.giaPresenti;
        } else {
            viste.aggiungi(riga.hash, archivio.aggiungi(riga.testi));
            ++r.aggiunti;
        }
        if (avanzamento && r.letti % 1000 == 0) {
            avanzamento(static_cast<int>(lettore.frazioneLetta() * 100));
        }
    }
    if (avanzamento) {
        avanzamento(100);
    }
    r.nonImportati = lettore.nonImportati();
    r.nonImportatiTutti = lettore.nonImportatiTutti();
    if (prova) {
        archivio.annulla();
    } else {
        archivio.conferma();
    }
    return r;
}

namespace {

// A text as the report shows it: its first hundred characters, and "…" when there are more.
QString accorciato(const QString& testo) {
    constexpr int Massimo = 100;
    return LunghezzaCaratteri(testo) <= Massimo ? testo : PrimiCaratteri(testo, Massimo) + u'…';
}

// A list of the report: its title with the count, a line for each of the first, and how many
// more there were.
template <typename T, typename Riga>
void elenca(QStringList& righe, const QString& titolo, const PrimiEConteggio<T>& lista,
            const Riga& riga) {
    righe << titolo.arg(lista.size());
    for (const T& v : lista) {
        righe << QStringLiteral("  ") + riga(v);
    }
    if (lista.altri() > 0) {
        righe << QStringLiteral("  e altri %1").arg(lista.altri());
    }
}

} // namespace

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
        if (senzaCognome.altri() > 0) {
            posti.last() += QStringLiteral(" e altre %1").arg(senzaCognome.altri());
        }
        senza +=
            QStringLiteral(" (%1 %2)")
                .arg(senzaCognome.size() == 1 ? unita : plurale, posti.join(QStringLiteral(", ")));
    }
    righe << senza;
    elenca(righe, QStringLiteral("Testi tagliati: %1"), tagli, [&](const Taglio& t) {
        const ColonnaRubrica& colonna = ColonneRubrica[static_cast<size_t>(t.colonna)];
        return QStringLiteral("%1 %2, %3: %4 caratteri, tenuti i primi %5")
            .arg(unita)
            .arg(t.posizione)
            .arg(QLatin1String(colonna.nome))
            .arg(t.lunghezza)
            .arg(colonna.lunghezzaMassima);
    });
    if (!capCompletati.empty()) {
        elenca(righe, QStringLiteral("CAP completati con gli zeri iniziali: %1"), capCompletati,
               [&](const CapCompletato& c) {
                   return QStringLiteral("%1 %2: %3 diventa %4")
                       .arg(unita)
                       .arg(c.posizione)
                       .arg(c.letto, c.scritto);
               });
    }
    if (!lasciati.empty()) {
        elenca(righe, QStringLiteral("Valori lasciati fuori (la rubrica ne tiene uno): %1"),
               lasciati, [&](const Lasciato& l) {
                   return QStringLiteral("%1 %2, %3")
                       .arg(unita)
                       .arg(l.posizione)
                       .arg(accorciato(l.cosa));
               });
    }
    if (!nonImportati.isEmpty()) {
        QStringList nomi;
        for (const QString& n : nonImportati.first(std::min<qsizetype>(nonImportati.size(), 20))) {
            nomi << accorciato(n);
        }
        const qsizetype altri = nonImportati.size() - nomi.size();
        QString coda;
        if (!nonImportatiTutti) {
            coda = QStringLiteral(" e più di %1 altri").arg(altri);
        } else if (altri > 0) {
            coda = QStringLiteral(" e altri %1").arg(altri);
        }
        righe << QStringLiteral("Non importati: %1").arg(nomi.join(QStringLiteral(", "))) + coda;
    }
    if (prova) {
        righe << QStringLiteral("Prova: nessuna modifica è stata scritta nel database.");
    }
    return righe.join(u'\n') + u'\n';
}
