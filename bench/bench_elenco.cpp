// SPDX-License-Identifier: GPL-3.0-or-later
// The windows against SQLite doing the same work on the same file, in one run: list window open
// (to its first screen painted, against SQLite running the window's own query with the same
// collation), save and delete of an open row, the four searches, entry window open, and the memory
// the list window adds and gives back. Each figure is the median of paired runs, the two sides
// alternating which goes first, with the lowest and highest ratio of a pair. One line a figure,
// with its limit; exit status 1 when one is past it.
//
//   bench_elenco             100,000 rows
//   bench_elenco --milione   1,000,000 rows
//   bench_elenco --righe N   N rows
//   bench_elenco [--milione] --solo-libro FILE   only makes the book, into FILE

#include "LibroGrande.h"
#include "entry/frmRub.h"
#include "finestre/ModelloElenco.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "store/Confronto.h"
#include "store/Interrogazione.h"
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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// What the list window itself asks of SQLite before it draws: the rowids in its order.
QByteArray QueryChiaviElenco() {
    return (QStringLiteral("SELECT rowid FROM \"Rubrica\"") +
            ConConfrontiDelProgramma(QStringLiteral(" order by cognome")))
        .toUtf8();
}

// Paired runs of the window and of its baseline: medians, and the spread of the pairs' ratios.
struct Coppie {
    std::vector<double> base;
    std::vector<double> finestra;
    void aggiungi(double b, double f) {
        base.push_back(b);
        finestra.push_back(f);
    }
    static double mediana(std::vector<double> v) { return ::mediana(std::move(v)); }
    std::vector<double> rapporti() const {
        std::vector<double> r;
        for (size_t i = 0; i < base.size(); ++i) {
            r.push_back(finestra[i] / base[i]);
        }
        return r;
    }
};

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

// A plain connection with the program's collations and LIKE. Each measure opens its own, as
// each window opens its own.
class Semplice {
  public:
    explicit Semplice(const std::string& percorso) {
        sqlite3_open_v2(percorso.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr);
        // The program's own comparisons, so that the same query sorts and matches the same way.
        InstallaConfrontoSenzaMaiuscole(mDb);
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
    std::vector<qint64> rowid(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(mDb, sql, -1, &st, nullptr);
        std::vector<qint64> righe;
        while (sqlite3_step(st) == SQLITE_ROW) {
            righe.push_back(sqlite3_column_int64(st, 0));
        }
        sqlite3_finalize(st);
        return righe;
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

QAbstractItemView* lista(QWidget* w) {
    return w->findChild<QAbstractItemView*>(QStringLiteral("List1"));
}

// The list window as the main window opens it.
frmElenc* apriElenco(const QString& percorso) {
    auto* w = new frmElenc(percorso);
    w->carica();
    return w;
}

// Sees the first paint of a widget.
class PrimoDisegno final : public QObject {
  public:
    bool disegnato = false;

  protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        disegnato = disegnato || evento->type() == QEvent::Paint;
        return false;
    }
};

// The list window opened and shown until its list has painted its first screen: this thread's
// CPU time, in ms.
double apriFinoAlPrimoDisegno(const QString& percorso, QPointer<frmElenc>& w) {
    const Cronometro t;
    w = new frmElenc(percorso);
    PrimoDisegno disegno;
    w->carica();
    lista(w)->viewport()->installEventFilter(&disegno);
    w->show();
    QApplication::setActiveWindow(w);
    while (!disegno.disegnato) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const double cpu = t.cpu();
    lista(w)->viewport()->removeEventFilter(&disegno);
    return cpu;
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

double cpuProcessoMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs in the child process: the list window's first opening in a fresh process, until its
// list has painted its first screen. Prints this thread's CPU ms and the whole process's (the
// order's own thread included) over the same time.
int misuraPrimoDisegno(const QString& libro) {
    const double processo = cpuProcessoMs();
    QPointer<frmElenc> w;
    const double cpu = apriFinoAlPrimoDisegno(libro, w);
    std::printf("%.2f %.2f\n", cpu, cpuProcessoMs() - processo);
    return 0;
}

struct PrimoDisegnoNuovo {
    double cpu = -1;
    double processo = -1;
};

// The two numbers a fresh process of the benchmark's own prints; none when it failed.
QList<QByteArray> dueNumeriDaUnFiglio(const QStringList& argomenti) {
    QProcess figlio;
    figlio.start(QCoreApplication::applicationFilePath(), argomenti);
    if (!figlio.waitForFinished(600000) || figlio.exitCode() != 0) {
        return {};
    }
    const QList<QByteArray> valori = figlio.readAllStandardOutput().trimmed().split(' ');
    return valori.size() == 2 ? valori : QList<QByteArray>();
}

PrimoDisegnoNuovo primoDisegnoNuovo(const QString& libro) {
    PrimoDisegnoNuovo m;
    const QList<QByteArray> valori =
        dueNumeriDaUnFiglio({QStringLiteral("--primo-disegno"), libro});
    if (!valori.isEmpty()) {
        m.cpu = valori[0].toDouble();
        m.processo = valori[1].toDouble();
    }
    return m;
}

double cpuFigliMs() {
    rusage uso{};
    getrusage(RUSAGE_CHILDREN, &uso);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(uso.ru_utime) + ms(uso.ru_stime);
}

// The CPU ms (user and system) of the sqlite3 shell reading every surname once: what a program
// must at least do before it can know the first surnames.
double sqliteLeggeICognomi(const QString& libro) {
    const double prima = cpuFigliMs();
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {libro, QStringLiteral("select sum(length(cognome)) from Rubrica")});
    if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
        return -1;
    }
    return cpuFigliMs() - prima;
}

// The list's last line waits for the whole order, so that the memory read then is what the
// window holds once sorted.
void aspettaLOrdine(QWidget* w) {
    const QAbstractItemModel* modello = lista(w)->model();
    modello->data(modello->index(modello->rowCount() - 1, 0), ModelloElenco::RuoloRowid);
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
    aspettaLOrdine(w);
    const long aperta = vmRssKb();
    chiudi(w);
    const long chiusa = vmRssKb();
    std::printf("%ld %ld\n", aperta - prima, chiusa - prima);
    return 0;
}

MemoriaPrimaApertura primaApertura(const QString& libro, const QString& vuoto) {
    MemoriaPrimaApertura m;
    const QList<QByteArray> valori =
        dueNumeriDaUnFiglio({QStringLiteral("--prima-apertura"), libro, vuoto});
    if (!valori.isEmpty()) {
        m.aggiunta = valori[0].toLong();
        m.trattenuta = valori[1].toLong();
    }
    return m;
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
    double valore; // the window's median
    const char* unita;
    double base;     // the baseline's median, or an absolute limit when `assoluto`
    double rapporto; // the median of the pairs' ratios
    double minimo;   // the lowest and highest of them
    double massimo;
    double limite;
    // Checked from this many rows on.
    int controllatoDa;
};
int NumeroRigheProva = 0;
std::vector<Riga> Righe;

void riga(const char* nome, const Coppie& c, double limite, int controllatoDa = 0) {
    const std::vector<double> r = c.rapporti();
    Righe.push_back({nome, Coppie::mediana(c.finestra), "ms", Coppie::mediana(c.base),
                     Coppie::mediana(r), *std::min_element(r.begin(), r.end()),
                     *std::max_element(r.begin(), r.end()), limite, controllatoDa});
}

// A figure against an absolute limit.
void riga(const char* nome, double valore, const char* unita, double massimo,
          int controllatoDa = 0) {
    Righe.push_back({nome, valore, unita, massimo, valore / massimo, valore / massimo,
                     valore / massimo, 1.0, controllatoDa});
}

} // namespace

int main(int argc, char** argv) {
    int numeroRighe = 100000;
    int ripetizioni = 5;
    QString conserva;
    QStringList primaAperturaDi;
    QString primoDisegnoDi;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--milione") == 0) {
            numeroRighe = 1000000;
            ripetizioni = 3;
        } else if (std::strcmp(argv[i], "--righe") == 0 && i + 1 < argc) {
            numeroRighe = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--solo-libro") == 0 && i + 1 < argc) {
            conserva = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--prima-apertura") == 0 && i + 2 < argc) {
            primaAperturaDi << QString::fromLocal8Bit(argv[i + 1])
                            << QString::fromLocal8Bit(argv[i + 2]);
            i += 2;
        } else if (std::strcmp(argv[i], "--primo-disegno") == 0 && i + 1 < argc) {
            primoDisegnoDi = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "uso: %s [--milione | --righe N] [--solo-libro FILE]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    NumeroRigheProva = numeroRighe;
    QApplication app(argc, argv);
    DialoghiSi risposte;
    impostaDialoghi(&risposte);
    if (!primaAperturaDi.isEmpty()) {
        return misuraPrimaApertura(primaAperturaDi[0], primaAperturaDi[1]);
    }
    if (!primoDisegnoDi.isEmpty()) {
        return misuraPrimoDisegno(primoDisegnoDi);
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
        semplice.leggi(QueryElenco.toUtf8().constData());
        QPointer<frmElenc> l = apriElenco(libro);
        mostra(l);
        // Every line in SQLite's order, ties in rowid order.
        const std::vector<qint64> ordine =
            semplice.rowid((QueryChiaviElenco() + ", rowid").constData());
        const QAbstractItemModel* modello = lista(l)->model();
        bool uguale = modello->rowCount() == static_cast<int>(ordine.size());
        for (int r = 0; uguale && r < modello->rowCount(); ++r) {
            uguale = modello->data(modello->index(r, 0), ModelloElenco::RuoloRowid).toLongLong() ==
                     ordine[static_cast<size_t>(r)];
        }
        controlla(uguale, "ordine dell'elenco");
        chiudi(l);
    }

    // The list window opening to its first screen, against SQLite's own run of the window's
    // query; and the memory the window adds and gives back.
    const QByteArray chiavi = QueryChiaviElenco();
    Coppie elenco;
    const long memoriaPrima = vmRssKb();
    long memoriaAperta = 0;
    long memoriaChiusa = 0;
    for (int i = 0; i < ripetizioni; ++i) {
        double base = 0;
        const auto misuraBase = [&] {
            const Cronometro t;
            controlla(Semplice(libroStd).leggi(chiavi.constData()) == numeroRighe, "chiavi");
            base = t.cpu();
        };
        if (i % 2) {
            misuraBase();
        }
        QPointer<frmElenc> w;
        const double finestra = apriFinoAlPrimoDisegno(libro, w);
        controlla(lista(w)->model()->rowCount() == numeroRighe, "righe dell'elenco");
        if (i == 0) {
            aspettaLOrdine(w);
            memoriaAperta = vmRssKb();
        }
        chiudi(w);
        if (i == 0) {
            memoriaChiusa = vmRssKb();
        }
        if (i % 2 == 0) {
            misuraBase();
        }
        elenco.aggiungi(base, finestra);
    }

    // The first opening in a fresh process, against the sqlite3 shell reading every surname.
    Coppie primoNuovo;
    std::vector<double> processoNuovo;
    for (int i = 0; i < ripetizioni; ++i) {
        double base = 0;
        if (i % 2) {
            base = sqliteLeggeICognomi(libro);
        }
        const PrimoDisegnoNuovo p = primoDisegnoNuovo(libro);
        if (i % 2 == 0) {
            base = sqliteLeggeICognomi(libro);
        }
        if (p.cpu < 0 || base <= 0) {
            std::fprintf(stderr, "prima apertura in un processo nuovo non misurata\n");
            return 2;
        }
        primoNuovo.aggiungi(base, p.cpu);
        processoNuovo.push_back(p.processo);
    }

    // Save and delete of an open row, each until the list is back, against a plain UPDATE or
    // DELETE and the window's query.
    Coppie salva, elimina;
    for (int i = 0; i < ripetizioni; ++i) {
        double baseSalva = 0;
        double baseElimina = 0;
        const auto misuraBase = [&] {
            {
                const Cronometro t;
                Semplice s(libroStd);
                s.esegui("UPDATE Rubrica SET TELEFONO = TELEFONO || '1' WHERE rowid = " +
                         std::to_string(1 + i));
                s.leggi(chiavi.constData());
                baseSalva = t.cpu();
            }
            const Cronometro t;
            Semplice s(libroStd);
            s.esegui("DELETE FROM Rubrica WHERE rowid = " + std::to_string(numeroRighe - i));
            s.leggi(chiavi.constData());
            baseElimina = t.cpu();
        };
        if (i % 2) {
            misuraBase();
        }
        QPointer<frmElenc> w = apriElenco(libro);
        mostra(w);
        if (!apriPrimaRiga(w)) {
            std::fprintf(stderr, "riga non aperta\n");
            return 2;
        }
        auto* telefono = w->findChild<QLineEdit*>(QStringLiteral("DATO(2)"));
        QTest::keyClicks(telefono, QStringLiteral("9"));
        double finestraSalva = 0;
        {
            const Cronometro t;
            QTest::keyClick(telefono, Qt::Key_Escape);
            finestraSalva = t.cpu();
        }
        controlla(!w->rigaAperta(), "salvataggio");
        if (!apriPrimaRiga(w)) {
            std::fprintf(stderr, "riga non aperta\n");
            return 2;
        }
        const long long prima = semplice.numero("SELECT count(*) FROM Rubrica");
        double finestraElimina = 0;
        {
            const Cronometro t;
            w->findChild<QPushButton*>(QStringLiteral("cmd_canc"))->click();
            finestraElimina = t.cpu();
        }
        controlla(semplice.numero("SELECT count(*) FROM Rubrica") == prima - 1, "eliminazione");
        chiudi(w);
        if (i % 2 == 0) {
            misuraBase();
        }
        salva.aggiungi(baseSalva, finestraSalva);
        elimina.aggiungi(baseElimina, finestraElimina);
    }

    // The searches, from the window's making to its first screen painted, against SQLite's
    // run of the window's own query, with the same LIKE and patterns.
    struct Ricerca {
        const char* nome;
        QString testo;
        bool libera;
        Coppie coppie;
        long long righe = 0;
    };
    std::array ricerche{
        Ricerca{"ricerca per cognome \"INI MAR\"", QStringLiteral("INI MAR"), false, {}},
        Ricerca{"ricerca libera \"INI MAR\"", QStringLiteral("INI MAR"), true, {}},
        Ricerca{"ricerca libera \"NICCOLÒ MAR\"", QStringLiteral("NICCOLÒ MAR"), true, {}},
        Ricerca{"ricerca libera, testo vuoto", QString(), true, {}}};
    const auto queryRicerca = [](const Ricerca& r) {
        return (QStringLiteral("SELECT rowid FROM \"Rubrica\"") +
                ConConfrontiDelProgramma(QStringLiteral(" where ") + CriterioPer(r.libera)))
            .toUtf8();
    };
    for (Ricerca& r : ricerche) {
        r.righe =
            Semplice(libroStd).leggi(queryRicerca(r).constData(), ParametriPer(r.testo, r.libera));
    }
    for (int i = 0; i < ripetizioni; ++i) {
        for (Ricerca& r : ricerche) {
            double base = 0;
            const auto misuraBase = [&] {
                const QByteArray sql = queryRicerca(r);
                const Cronometro t;
                Semplice(libroStd).leggi(sql.constData(), ParametriPer(r.testo, r.libera));
                base = t.cpu();
            };
            if (i % 2) {
                misuraBase();
            }
            Modulo1::TestoRicerca = r.testo;
            Modulo1::RicercaLibera = r.libera;
            double finestra = 0;
            {
                const Cronometro t;
                frmRicerca w(libro);
                PrimoDisegno disegno;
                w.carica();
                lista(&w)->viewport()->installEventFilter(&disegno);
                w.show();
                while (!disegno.disegnato) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                finestra = t.cpu();
                lista(&w)->viewport()->removeEventFilter(&disegno);
                controlla(lista(&w)->model()->rowCount() == r.righe, r.nome);
            }
            if (i % 2 == 0) {
                misuraBase();
            }
            r.coppie.aggiungi(base, finestra);
        }
    }

    // The entry window: open, first and last row.
    std::vector<double> inserimento;
    for (int i = 0; i < ripetizioni; ++i) {
        const Cronometro t;
        frmRub w(libro);
        w.carica();
        inserimento.push_back(t.cpu());
    }

    const double byteARiga =
        static_cast<double>(memoriaAperta - memoriaPrima) * 1024.0 / numeroRighe;
    const double mbDopo = static_cast<double>(memoriaChiusa - memoriaPrima) / 1024.0;
    // The limits a user of a big book feels: the first screen in half of SQLite's own sorted
    // read, and in a fresh process within three times what it costs to read every surname.
    // With fewer rows the window's own making weighs more than the rows.
    riga("apertura della finestra Elenco, fino al primo disegno", elenco, 0.5, 100000);
    riga("prima apertura, processo nuovo (base: sqlite3 legge i cognomi)", primoNuovo, 3.0,
         1000000);
    riga("salvataggio di una riga aperta, fino all'elenco", salva, 1.0);
    riga("eliminazione di una riga aperta, fino all'elenco", elimina, 1.0);
    for (const Ricerca& r : ricerche) {
        riga(r.nome, r.coppie, 1.0);
    }
    riga("apertura della finestra Inserimento (massimo 5 ms)", Coppie::mediana(inserimento), "ms",
         5.0);
    // The per-row figure holds at a million rows; at fewer, the connection's fixed page cache
    // weighs more than the rows.
    riga("memoria della finestra Elenco a riga (massimo 24 B)", byteARiga, "B", 24.0, 1000000);
    riga("memoria trattenuta dopo la chiusura (massimo 10 MB)", mbDopo, "MB", 10.0);
    riga("memoria della prima apertura a riga (massimo 24 B)",
         static_cast<double>(prima.aggiunta) * 1024.0 / numeroRighe, "B", 24.0, 1000000);
    riga("memoria trattenuta dopo la prima chiusura (massimo 10 MB)",
         static_cast<double>(prima.trattenuta) / 1024.0, "MB", 10.0);

    std::printf("righe: %d; mediana di %d coppie di prove alternate, CPU del thread; tra "
                "parentesi il rapporto più basso e il più alto di una coppia\n",
                numeroRighe, ripetizioni);
    std::printf("base: SQLite con le stesse interrogazioni della finestra e le stesse "
                "collazioni\n");
    std::printf("prima apertura in un processo nuovo: %.2f ms di CPU di tutto il processo (il "
                "thread che finisce l'ordine compreso)\n",
                Coppie::mediana(processoNuovo));
    std::printf("memoria: prima %ld kB, con l'elenco aperto %ld kB, dopo la chiusura %ld kB\n",
                memoriaPrima, memoriaAperta, memoriaChiusa);
    std::printf("prima apertura in un processo nuovo: %ld kB in piu' aperta, %ld kB dopo la "
                "chiusura\n\n",
                prima.aggiunta, prima.trattenuta);

    bool ok = righeUguali;
    for (const Riga& r : Righe) {
        const bool entro = r.rapporto <= r.limite;
        const bool controllato = NumeroRigheProva >= r.controllatoDa;
        ok = ok && (entro || !controllato);
        const QByteArray nota =
            !controllato
                ? QStringLiteral("  (controllato da %1 righe)").arg(r.controllatoDa).toUtf8()
                : QByteArray(entro ? "" : "  OLTRE IL LIMITE");
        std::printf("%-64s %9.2f %-2s  base %9.2f  rapporto %5.2f (%4.2f-%4.2f)  limite %4.2f%s\n",
                    r.nome, r.valore, r.unita, r.base, r.rapporto, r.minimo, r.massimo, r.limite,
                    nota.constData());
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
