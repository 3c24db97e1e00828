#include "access/ConversioneAccess.h"

#include "access/FileAccess.h"
#include "store/ColonneRubrica.h"
#include "store/Errore.h"
#include "store/GuastoMotore.h"
#include "store/SchemaInerte.h"
#include "store/TestoCampi.h"
#include "store/strumenti/CreaDatabase.h"
#include "store/strumenti/SchemaLibro.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const std::array<const char*, 5> ColonneMittente{"Mittente", "Indirizzo", "Cap", "Citta",
                                                 "Provincia"};

[[noreturn]] void fallisci(qint32 numero, const QString& descrizione) {
    Fallisci(numero, QStringLiteral("Access"), descrizione);
}

// For each of `volute`, the column of `tabella` with its name (any case), or -1.
template <size_t N>
std::array<int, N> posizioni(const FileAccess::Tabella& tabella,
                             const std::array<const char*, N>& volute) {
    std::array<int, N> p{};
    for (size_t i = 0; i < N; ++i) {
        p[i] = -1;
        for (int c = 0; c < tabella.colonne.size(); ++c) {
            if (tabella.colonne[c].compare(QLatin1String(volute[i]), Qt::CaseInsensitive) == 0) {
                p[i] = c;
                break;
            }
        }
    }
    return p;
}

std::array<const char*, NumeroColonneRubrica> nomiRubrica() {
    std::array<const char*, NumeroColonneRubrica> n{};
    for (size_t i = 0; i < n.size(); ++i) {
        n[i] = ColonneRubrica[i].nome;
    }
    return n;
}

// The new book, written in one transaction; closed on every path.
class NuovoLibro {
  public:
    explicit NuovoLibro(const QString& percorso) : mPercorso(percorso) {
        std::string messaggio;
        if (!CreaLibro(SchemaLibro, QFile::encodeName(percorso).toStdString(), messaggio)) {
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Impossibile creare il nuovo database '%1': %2.")
                         .arg(percorso, QString::fromStdString(messaggio)));
        }
        controlla(sqlite3_open_v2(QFile::encodeName(percorso).constData(), &mDb,
                                  SQLITE_OPEN_READWRITE, nullptr));
        sqlite3_extended_result_codes(mDb, 1);
        RendiSchemaInerte(mDb);
        esegui("BEGIN");
    }
    ~NuovoLibro() { sqlite3_close_v2(mDb); }

    void esegui(const char* sql) { controlla(sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr)); }

    void scrivi(const char* sql, const QStringList& valori) {
        sqlite3_stmt* q = nullptr;
        controlla(sqlite3_prepare_v2(mDb, sql, -1, &q, nullptr));
        for (int i = 0; i < valori.size(); ++i) {
            const QByteArray v = valori[i].toUtf8();
            sqlite3_bind_text(q, i + 1, v.constData(), static_cast<int>(v.size()),
                              SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(q);
        sqlite3_finalize(q);
        if (rc != SQLITE_DONE) {
            controlla(rc);
        }
    }

    QString testo(const char* sql) {
        sqlite3_stmt* q = nullptr;
        controlla(sqlite3_prepare_v2(mDb, sql, -1, &q, nullptr));
        QString t;
        if (sqlite3_step(q) == SQLITE_ROW) {
            t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        }
        sqlite3_finalize(q);
        return t;
    }

    void chiudi() {
        controlla(sqlite3_close(mDb));
        mDb = nullptr;
    }

  private:
    void controlla(int rc) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) {
            return;
        }
        QString perche;
        if ((rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_IOERR) {
            perche = QStringLiteral("il disco è pieno o non accetta scritture.");
        } else if (const auto g = GuastoComune(rc, mPercorso)) {
            perche = g->descrizione;
        } else {
            perche = QString::fromUtf8(mDb ? sqlite3_errmsg(mDb) : "") + QLatin1Char('.');
        }
        fallisci(CodiceErrore::Generico,
                 QStringLiteral("Impossibile scrivere il nuovo database '%1': %2")
                     .arg(mPercorso, perche));
    }

    QString mPercorso;
    sqlite3* mDb = nullptr;
};

// A name beside `percorso` that no file has yet, for keeping the Access file.
QString nomeLibero(const QString& percorso) {
    QString nome = percorso + QStringLiteral(".access");
    for (int n = 2; QFileInfo::exists(nome); ++n) {
        nome = percorso + QStringLiteral(".access-%1").arg(n);
    }
    return nome;
}

void convertiRighe(const FileAccess& access, NuovoLibro& libro, EsitoConversione& esito) {
    const FileAccess::Tabella rubrica = access.Leggi(QStringLiteral("Rubrica"));
    const auto colonne = posizioni(rubrica, nomiRubrica());
    for (const QStringList& r : rubrica.righe) {
        QStringList valori;
        for (size_t c = 0; c < colonne.size(); ++c) {
            const QString v = colonne[c] < 0 ? QString() : r.value(colonne[c]);
            valori << (c == ColonnaNote ? TestoNote(v) : TestoRiga(v));
        }
        libro.scrivi("INSERT INTO Rubrica VALUES (?, ?, ?, ?, ?, ?, ?, ?)", valori);
    }
    esito.righe = static_cast<int>(rubrica.righe.size());
    bool haMittente = false;
    for (const QString& t : access.Tabelle()) {
        haMittente = haMittente || t.compare(QLatin1String("Mittente"), Qt::CaseInsensitive) == 0;
    }
    if (!haMittente) {
        return;
    }
    const FileAccess::Tabella mittente = access.Leggi(QStringLiteral("Mittente"));
    if (mittente.righe.isEmpty()) {
        return;
    }
    const auto posti = posizioni(mittente, ColonneMittente);
    QStringList valori;
    for (const int c : posti) {
        valori << TestoRiga(c < 0 ? QString() : mittente.righe.first().value(c));
    }
    libro.scrivi("UPDATE Mittente SET Mittente = ?, Indirizzo = ?, Cap = ?, Citta = ?, "
                 "Provincia = ?",
                 valori);
    esito.mittente = true;
}

} // namespace

EsitoConversione ConvertiLibroAccess(const QString& percorso) {
    const FileAccess access(percorso);
    const QStringList tabelle = access.Tabelle();
    bool haRubrica = false;
    for (const QString& t : tabelle) {
        haRubrica = haRubrica || t.compare(QLatin1String("Rubrica"), Qt::CaseInsensitive) == 0;
    }
    if (!haRubrica) {
        fallisci(CodiceErrore::TabellaMancante,
                 QStringLiteral("Il database di Access '%1' non ha la tabella Rubrica: %2. Non "
                                "è stato convertito.")
                     .arg(percorso, tabelle.isEmpty() ? QStringLiteral("non contiene tabelle")
                                                      : QStringLiteral("contiene le tabelle ") +
                                                            tabelle.join(QStringLiteral(", "))));
    }
    EsitoConversione esito;
    const QString nuovo = percorso + QStringLiteral(".conversione");
    QFile::remove(nuovo); // what an interrupted conversion left
    try {
        NuovoLibro libro(nuovo);
        convertiRighe(access, libro, esito);
        libro.esegui("COMMIT");
        if (libro.testo("PRAGMA integrity_check") != QLatin1String("ok") ||
            libro.testo("SELECT count(*) FROM Rubrica").toInt() != esito.righe) {
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Il nuovo database '%1' non ha passato il controllo dopo la "
                                    "scrittura.")
                         .arg(nuovo));
        }
        libro.chiudi();
        // The Access file keeps its bytes under a second name, then the new book takes its
        // place in one step.
        esito.conservato = nomeLibero(percorso);
        if (::link(QFile::encodeName(percorso).constData(),
                   QFile::encodeName(esito.conservato).constData()) != 0 &&
            !QFile::copy(percorso, esito.conservato)) {
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Impossibile conservare il database di Access come '%1'.")
                         .arg(esito.conservato));
        }
        if (std::rename(QFile::encodeName(nuovo).constData(),
                        QFile::encodeName(percorso).constData()) != 0) {
            QFile::remove(esito.conservato);
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Impossibile mettere il nuovo database al posto di '%1'.")
                         .arg(percorso));
        }
    } catch (const ErroreTaccuvelo& e) {
        QFile::remove(nuovo);
        RecordErrore r = e.record();
        r.descrizione += QStringLiteral(" Il database di Access non è stato modificato.");
        throw ErroreTaccuvelo(r);
    }
    return esito;
}
