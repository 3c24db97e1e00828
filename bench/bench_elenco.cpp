// The windows against plain SQLite on the same file, in one run: list window open, save and
// delete of an open row, the four searches, entry window open, and the memory the list window
// adds and gives back. One line a figure, each with its "rapporto" and its limit; exit status 1
// when one is past its limit.
//
//   bench_elenco             100,000 rows
//   bench_elenco --milione   1,000,000 rows
//   bench_elenco [--milione] --solo-libro FILE   only makes the book, into FILE

#include "LibroGrande.h"
#include "entry/frmRub.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

const char* const QueryElenco = "select * from Rubrica order by cognome";

// Every box answered with its first button: Yes to the save question, OK to the delete.
class DialoghiSi final : public Dialoghi {
  public:
    Risposta messaggio(const QString&, Pulsanti pulsanti, const QString&) override {
        return pulsanti == Pulsanti::SiNo ? Risposta::Si : Risposta::Ok;
    }
    QString chiedi(const QString&, const QString&, const QString& risposta) override {
        return risposta;
    }
};

// A plain connection: SQLite's own NOCASE and LIKE. Each measure opens its own, as each window
// opens its own.
class Semplice {
  public:
    explicit Semplice(const std::string& percorso) {
        sqlite3_open_v2(percorso.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Semplice() { sqlite3_close(mDb); }
    // Steps the query, reading every column of every row as text; the number of rows.
    long long leggi(const char* sql, const QStringList& parametri = {}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(mDb, sql, -1, &st, nullptr);
        for (int i = 0; i < parametri.size(); ++i) {
            const QByteArray p = parametri[i].toUtf8();
            sqlite3_bind_text(st, i + 1, p.constData(), static_cast<int>(p.size()),
                              SQLITE_TRANSIENT);
        }
        long long righe = 0;
        size_t byte = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                sqlite3_column_text(st, c);
                byte += static_cast<size_t>(sqlite3_column_bytes(st, c));
            }
            ++righe;
        }
        sqlite3_finalize(st);
        return byte > 0 || righe == 0 ? righe : -1;
    }
    void esegui(const std::string& sql) {
        sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, nullptr);
    }
    long long numero(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(mDb, sql, -1, &st, nullptr);
        const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

  private:
    sqlite3* mDb = nullptr;
};

long vmRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& riga : f.readAll().split('\n')) {
        if (riga.startsWith("VmRSS:")) {
            return riga.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

// The list window as the main window opens it; `tempo` takes the time until its caption is set.
frmElenc* apriElenco(const QString& percorso, Tempo* tempo = nullptr) {
    const Cronometro t;
    auto* w = new frmElenc(percorso);
    if (tempo) {
        QObject::connect(w, &QWidget::windowTitleChanged, w, [tempo, &t] { tempo->migliore(t); });
    }
    w->carica();
    QObject::disconnect(w, &QWidget::windowTitleChanged, nullptr, nullptr);
    return w;
}

void mostra(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
}

// Closes the window as Esc does; outside an event loop its deferred delete is done here.
void chiudi(QPointer<frmElenc>& w) {
    w->close();
    delete w.data();
    QCoreApplication::processEvents();
}

// The memory of the list window's first opening, in a process that has shown only an empty list
// before: what it adds once shown, and what is still held after it closes, in kB.
struct MemoriaPrimaApertura {
    long aggiunta = -1;
    long trattenuta = -1;
};

// Runs in the child process.
int misuraPrimaApertura(const QString& libro, const QString& vuoto) {
    {
        QPointer<frmElenc> w = new frmElenc(vuoto);
        w->carica();
        mostra(w);
        chiudi(w);
    }
    const long prima = vmRssKb();
    QPointer<frmElenc> w = new frmElenc(libro);
    w->carica();
    mostra(w);
    const long aperta = vmRssKb();
    chiudi(w);
    const long chiusa = vmRssKb();
    std::printf("%ld %ld\n", aperta - prima, chiusa - prima);
    return 0;
}

MemoriaPrimaApertura primaApertura(const QString& libro, const QString& vuoto) {
    QProcess figlio;
    figlio.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--prima-apertura"), libro, vuoto});
    MemoriaPrimaApertura m;
    if (!figlio.waitForFinished(600000) || figlio.exitCode() != 0) {
        return m;
    }
    const QList<QByteArray> valori = figlio.readAllStandardOutput().trimmed().split(' ');
    if (valori.size() == 2) {
        m.aggiunta = valori[0].toLong();
        m.trattenuta = valori[1].toLong();
    }
    return m;
}

QAbstractItemView* lista(QWidget* w) {
    return w->findChild<QAbstractItemView*>(QStringLiteral("List1"));
}

// Opens the row of the list's first line in the detail panel.
bool apriPrimaRiga(frmElenc* w) {
    QAbstractItemView* l = lista(w);
    l->setFocus();
    l->setCurrentIndex(l->model()->index(0, 0));
    QTest::keyClick(l, Qt::Key_Return);
    return w->rigaAperta();
}

struct Riga {
    const char* nome;
    double valore;
    const char* unita;
    double base; // 0: an absolute limit
    double limite;
    bool controllato;
};
std::vector<Riga> Righe;

void riga(const char* nome, double valore, const char* unita, double base, double limite,
          bool controllato = true) {
    Righe.push_back({nome, valore, unita, base, limite, controllato});
}

} // namespace

int main(int argc, char** argv) {
    int numeroRighe = 100000;
    int ripetizioni = 5;
    QString conserva;
    QStringList primaAperturaDi;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--milione") == 0) {
            numeroRighe = 1000000;
            ripetizioni = 3;
        } else if (std::strcmp(argv[i], "--solo-libro") == 0 && i + 1 < argc) {
            conserva = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--prima-apertura") == 0 && i + 2 < argc) {
            primaAperturaDi << QString::fromLocal8Bit(argv[i + 1])
                            << QString::fromLocal8Bit(argv[i + 2]);
            i += 2;
        } else {
            std::fprintf(stderr, "uso: %s [--milione] [--solo-libro FILE]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    DialoghiSi risposte;
    impostaDialoghi(&risposte);
    if (!primaAperturaDi.isEmpty()) {
        return misuraPrimaApertura(primaAperturaDi[0], primaAperturaDi[1]);
    }
    QTemporaryDir cartella;
    const QString vuoto = cartella.filePath(QStringLiteral("vuoto.mdb"));
    const QString libro = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    const std::string libroStd = libro.toStdString();
    std::string messaggio;
    if (!CreaDatabase(TACCUVELO_SCHEMA, vuoto.toStdString(), messaggio) ||
        !faiLibro(libroStd, numeroRighe)) {
        std::fprintf(stderr, "%s\n", messaggio.c_str());
        return 2;
    }
    // Only the book, kept for measuring by other means.
    if (!conserva.isEmpty()) {
        return QFile::copy(libro, conserva) ? 0 : 2;
    }
    // First, in a fresh process: the first opening finds no memory left by an earlier one.
    const MemoriaPrimaApertura prima = primaApertura(libro, vuoto);
    Semplice semplice(libroStd);
    bool righeUguali = true;
    auto controlla = [&](bool riuscito, const char* cosa) {
        if (!riuscito) {
            std::fprintf(stderr, "diverso da SQLite: %s\n", cosa);
        }
        righeUguali = righeUguali && riuscito;
    };

    // Warm-up: fonts, styles and the file in the page cache, as in a running program.
    {
        QPointer<frmElenc> w = apriElenco(vuoto);
        mostra(w);
        chiudi(w);
        semplice.leggi(QueryElenco);
        QPointer<frmElenc> l = apriElenco(libro);
        mostra(l);
        chiudi(l);
    }

    // The list window opening, and the memory it adds and gives back.
    Tempo base, elenco;
    const long memoriaPrima = vmRssKb();
    long memoriaAperta = 0;
    long memoriaChiusa = 0;
    for (int i = 0; i < ripetizioni; ++i) {
        {
            const Cronometro t;
            controlla(Semplice(libroStd).leggi(QueryElenco) == numeroRighe, "lettura completa");
            base.migliore(t);
        }
        QPointer<frmElenc> w = apriElenco(libro, &elenco);
        controlla(lista(w)->model()->rowCount() == numeroRighe, "righe dell'elenco");
        if (i == 0) {
            mostra(w);
            memoriaAperta = vmRssKb();
        }
        chiudi(w);
        if (i == 0) {
            memoriaChiusa = vmRssKb();
        }
    }

    // Save and delete of an open row, each until the list is back, against a plain UPDATE or
    // DELETE and the full read.
    Tempo baseSalva, salva, baseElimina, elimina;
    for (int i = 0; i < ripetizioni; ++i) {
        {
            const Cronometro t;
            Semplice s(libroStd);
            s.esegui("UPDATE Rubrica SET TELEFONO = TELEFONO || '1' WHERE rowid = " +
                     std::to_string(1 + i));
            s.leggi(QueryElenco);
            baseSalva.migliore(t);
        }
        {
            const Cronometro t;
            Semplice s(libroStd);
            s.esegui("DELETE FROM Rubrica WHERE rowid = " + std::to_string(numeroRighe - i));
            s.leggi(QueryElenco);
            baseElimina.migliore(t);
        }
        QPointer<frmElenc> w = apriElenco(libro);
        mostra(w);
        if (!apriPrimaRiga(w)) {
            std::fprintf(stderr, "riga non aperta\n");
            return 2;
        }
        auto* telefono = w->findChild<QLineEdit*>(QStringLiteral("DATO(2)"));
        QTest::keyClicks(telefono, QStringLiteral("9"));
        {
            const Cronometro t;
            QTest::keyClick(telefono, Qt::Key_Escape);
            salva.migliore(t);
        }
        controlla(!w->rigaAperta(), "salvataggio");
        if (!apriPrimaRiga(w)) {
            std::fprintf(stderr, "riga non aperta\n");
            return 2;
        }
        const long long prima = semplice.numero("SELECT count(*) FROM Rubrica");
        {
            const Cronometro t;
            w->findChild<QPushButton*>(QStringLiteral("cmd_canc"))->click();
            elimina.migliore(t);
        }
        controlla(semplice.numero("SELECT count(*) FROM Rubrica") == prima - 1, "eliminazione");
        chiudi(w);
    }

    // The searches, from the window's making to its caption, against SQLite's own LIKE on the
    // same query and patterns.
    struct Ricerca {
        const char* nome;
        QString testo;
        bool libera;
        Tempo base, finestra, origine;
        long long righe = 0;
    };
    std::array ricerche{
        Ricerca{"ricerca per cognome \"INI MAR\"", QStringLiteral("INI MAR"), false, {}, {}, {}},
        Ricerca{"ricerca libera \"INI MAR\"", QStringLiteral("INI MAR"), true, {}, {}, {}},
        Ricerca{"ricerca libera \"NICCOLÒ MAR\"", QStringLiteral("NICCOLÒ MAR"), true, {}, {}, {}},
        Ricerca{"ricerca libera, testo vuoto", QString(), true, {}, {}, {}}};
    for (int i = 0; i < ripetizioni; ++i) {
        for (Ricerca& r : ricerche) {
            {
                const QByteArray sql = QueryRicerca(CriterioPer(r.libera)).toUtf8();
                const Cronometro t;
                r.righe =
                    Semplice(libroStd).leggi(sql.constData(), ParametriPer(r.testo, r.libera));
                r.base.migliore(t);
            }
            Modulo1::TestoRicerca = r.testo;
            Modulo1::RicercaLibera = r.libera;
            const Cronometro t;
            frmRicerca w(libro);
            QObject::connect(&w, &QWidget::windowTitleChanged, &w, [&] { r.finestra.migliore(t); });
            w.carica();
            controlla(lista(&w)->model()->rowCount() == r.righe, r.nome);
            // Of which the record source alone.
            const Cronometro to;
            OrigineRecord o(libro);
            o.ApriOrigine(QueryRicerca(CriterioPer(r.libera)), ParametriPer(r.testo, r.libera));
            r.origine.migliore(to);
        }
    }

    // The entry window: open, first and last row.
    Tempo inserimento;
    for (int i = 0; i < ripetizioni; ++i) {
        const Cronometro t;
        frmRub w(libro);
        w.carica();
        inserimento.migliore(t);
    }

    const double byteARiga =
        static_cast<double>(memoriaAperta - memoriaPrima) * 1024.0 / numeroRighe;
    const double mbDopo = static_cast<double>(memoriaChiusa - memoriaPrima) / 1024.0;
    riga("apertura della finestra Elenco, fino alla didascalia", elenco.cpu, "ms", base.cpu, 0.7);
    riga("salvataggio di una riga aperta, fino all'elenco", salva.cpu, "ms", baseSalva.cpu, 0.8);
    riga("eliminazione di una riga aperta, fino all'elenco", elimina.cpu, "ms", baseElimina.cpu,
         0.8);
    for (const Ricerca& r : ricerche) {
        riga(r.nome, r.finestra.cpu, "ms", r.base.cpu, 1.0);
    }
    riga("apertura della finestra Inserimento (massimo 5 ms)", inserimento.cpu, "ms", 5.0, 1.0);
    // The per-row figure holds at a million rows; at fewer, the connection's fixed page cache
    // weighs more than the rows.
    riga("memoria della finestra Elenco a riga (massimo 24 B)", byteARiga, "B", 24.0, 1.0,
         numeroRighe >= 1000000);
    riga("memoria trattenuta dopo la chiusura (massimo 10 MB)", mbDopo, "MB", 10.0, 1.0);
    riga("memoria della prima apertura a riga (massimo 24 B)",
         static_cast<double>(prima.aggiunta) * 1024.0 / numeroRighe, "B", 24.0, 1.0,
         numeroRighe >= 1000000);
    riga("memoria trattenuta dopo la prima chiusura (massimo 10 MB)",
         static_cast<double>(prima.trattenuta) / 1024.0, "MB", 10.0, 1.0);

    std::printf("righe: %d; migliore di %d prove; CPU del thread, tra parentesi il tempo reale\n",
                numeroRighe, ripetizioni);
    std::printf("SQLite semplice, lettura completa: %.1f ms (%.1f ms)\n", base.cpu, base.parete);
    std::printf("finestra Elenco: %.1f ms (%.1f ms)\n", elenco.cpu, elenco.parete);
    for (const Ricerca& r : ricerche) {
        std::printf(
            "%s: %lld righe; SQLite semplice %.1f ms (%.1f ms), finestra %.1f ms (%.1f ms), di cui "
            "origine dei record %.1f ms\n",
            r.nome, r.righe, r.base.cpu, r.base.parete, r.finestra.cpu, r.finestra.parete,
            r.origine.cpu);
    }
    std::printf("memoria: prima %ld kB, con l'elenco aperto %ld kB, dopo la chiusura %ld kB\n",
                memoriaPrima, memoriaAperta, memoriaChiusa);
    std::printf("prima apertura in un processo nuovo: %ld kB in piu' aperta, %ld kB dopo la "
                "chiusura\n\n",
                prima.aggiunta, prima.trattenuta);

    bool ok = righeUguali;
    for (const Riga& r : Righe) {
        const double rapporto = r.valore / r.base;
        const bool entro = rapporto <= r.limite;
        ok = ok && (entro || !r.controllato);
        std::printf("%-58s %9.2f %-2s  base %9.2f  rapporto %5.2f  limite %4.2f%s\n", r.nome,
                    r.valore, r.unita, r.base, rapporto, r.limite,
                    !r.controllato ? "  (controllato a 1.000.000 righe)"
                                   : (entro ? "" : "  OLTRE IL LIMITE"));
    }
    if (!righeUguali) {
        std::printf("le finestre non hanno trovato le stesse righe di SQLite\n");
    }
    if (prima.aggiunta < 0) {
        std::printf("la prima apertura non si e' potuta misurare\n");
        ok = false;
    }
    std::printf("%s\n", ok ? "OK" : "OLTRE I LIMITI");
    impostaDialoghi(nullptr);
    return ok ? 0 : 1;
}
