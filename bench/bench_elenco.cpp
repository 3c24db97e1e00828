// Opening the list window on a book of 100,000 rows, against stepping the same query with plain
// SQLite calls. Prints both times, their ratio (at most 2) and the memory the window adds
// (under 100 MB). Then the same for the search window's free search, with a text found in about
// 1% of the rows. Exit status 1 when a limit is passed.

#include "finestre/ModelloElenco.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"
#include "store/strumenti/CreaDatabase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Wall-clock and this thread's CPU time, in milliseconds. The CPU time is what the limit is
// checked on: other programs running on the machine do not change it.
struct Cronometro {
    QElapsedTimer parete;
    double cpuInizio = 0;
    static double cpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    Cronometro() {
        parete.start();
        cpuInizio = cpuMs();
    }
    double pareteMs() const { return static_cast<double>(parete.nsecsElapsed()) / 1e6; }
    double cpu() const { return cpuMs() - cpuInizio; }
};

struct Tempo {
    double parete = 1e9;
    double cpu = 1e9;
    void migliore(double p, double c) {
        parete = std::min(parete, p);
        cpu = std::min(cpu, c);
    }
};

constexpr int NumeroRighe = 100000;
constexpr int Ripetizioni = 5;
const char* const Query = "select * from Rubrica order by cognome";
// Found in about 1% of the rows: surnames ending in -INI with a name starting MAR.
const QString TestoLibero = QStringLiteral("INI MAR");

const std::array Cognomi{"ROSSI",    "RUSSO",     "FERRARI",    "ESPOSITO",   "BIANCHI",  "ROMANO",
                         "COLOMBO",  "RICCI",     "MARINO",     "GRECO",      "BRUNO",    "GALLO",
                         "CONTI",    "DE LUCA",   "MANCINI",    "COSTA",      "GIORDANO", "RIZZO",
                         "LOMBARDI", "MORETTI",   "BARBIERI",   "FONTANA",    "SANTORO",  "MARIANI",
                         "RINALDI",  "CARUSO",    "FERRARA",    "GALLI",      "MARTINI",  "LEONE",
                         "LONGO",    "GENTILE",   "MARTINELLI", "VITALE",     "LOMBARDO", "SERRA",
                         "D`AMICO",  "DELL`ORTO", "NICCOLÒ",    "PELLEGRINI", "PALUMBO",  "SANNA"};
const std::array Nomi{"MARIO",  "LUCA",   "GIULIA",  "FRANCESCA", "MARCO",   "ANNA",   "PAOLO",
                      "SARA",   "ANDREA", "CHIARA",  "GIUSEPPE",  "ELENA",   "NICOLÒ", "LUCIA",
                      "MATTEO", "MARTA",  "STEFANO", "VALENTINA", "ROBERTO", "ILARIA"};
const std::array Attivita{"",          "IDRAULICO",  "ELETTRICISTA", "MEDICO",   "AVVOCATO",
                          "FARMACIA",  "PANETTERIA", "MECCANICO",    "DENTISTA", "COMMERCIALISTA",
                          "FALEGNAME", "ARCHITETTO", "PIZZERIA",     "NOTAIO",   "FIORAIO"};
const std::array Vie{"VIA ROMA",         "VIA GARIBALDI",  "CORSO ITALIA",   "VIA MAZZINI",
                     "PIAZZA DEL DUOMO", "VIA DANTE",      "VIALE EUROPA",   "VIA VERDI",
                     "VIA CAVOUR",       "VIA DELLA PACE", "VICOLO STRETTO", "VIA SAN MARCO"};
struct Luogo {
    const char* citta;
    const char* cap;
    const char* provincia;
};
const std::array Luoghi{Luogo{"MILANO", "20121", "MI"},  Luogo{"ROMA", "00184", "RM"},
                        Luogo{"TORINO", "10121", "TO"},  Luogo{"NAPOLI", "80133", "NA"},
                        Luogo{"BOLOGNA", "40121", "BO"}, Luogo{"FIRENZE", "50122", "FI"},
                        Luogo{"GENOVA", "16121", "GE"},  Luogo{"VENEZIA", "30121", "VE"},
                        Luogo{"FORLÌ", "47121", "FC"},   Luogo{"CANTÙ", "22063", "CO"},
                        Luogo{"PALERMO", "90133", "PA"}, Luogo{"BARI", "70121", "BA"},
                        Luogo{"VERONA", "37121", "VR"},  Luogo{"PADOVA", "35122", "PD"},
                        Luogo{"TRIESTE", "34121", "TS"}, Luogo{"CAGLIARI", "09124", "CA"}};
const std::array Note{"",
                      "",
                      "",
                      "CLIENTE DAL 1998",
                      "CHIAMARE DOPO LE 18",
                      "CHIUSO IL LUNEDÌ\nAPERTO LA DOMENICA",
                      "AMICO DI FAMIGLIA",
                      "FATTURA ANNUALE\nPAGAMENTO A 30 GIORNI\nIBAN IN ARCHIVIO"};

template <typename T, size_t N> const T& scegli(const std::array<T, N>& a, std::mt19937& g) {
    return a[std::uniform_int_distribution<size_t>(0, N - 1)(g)];
}

bool faiLibro(const std::string& percorso) {
    std::string messaggio;
    if (!CreaDatabase(TACCUVELO_SCHEMA, percorso, messaggio)) {
        std::fprintf(stderr, "%s\n", messaggio.c_str());
        return false;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(percorso.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Rubrica VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    std::mt19937 g(1987);
    for (int i = 0; i < NumeroRighe; ++i) {
        const Luogo& l = scegli(Luoghi, g);
        const std::string cognome = std::string(scegli(Cognomi, g)) + " " + scegli(Nomi, g);
        const std::string telefono =
            "0" + std::to_string(std::uniform_int_distribution<int>(10, 999)(g)) + "/" +
            std::to_string(std::uniform_int_distribution<int>(100000, 9999999)(g));
        const std::string indirizzo = std::string(scegli(Vie, g)) + " " +
                                      std::to_string(std::uniform_int_distribution<int>(1, 250)(g));
        const std::array<std::string, 8> campi{
            cognome, scegli(Attivita, g), telefono,       indirizzo, l.cap,
            l.citta, l.provincia,         scegli(Note, g)};
        for (int c = 0; c < 8; ++c) {
            sqlite3_bind_text(st, c + 1, campi[c].c_str(), static_cast<int>(campi[c].size()),
                              SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

// Plain SQLite: the built-in NOCASE, every column of every row read as text.
void baseline(const std::string& percorso, long long& righe, Tempo& tempo) {
    const Cronometro t;
    sqlite3* db = nullptr;
    sqlite3_open_v2(percorso.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, Query, -1, &st, nullptr);
    righe = 0;
    size_t byte = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            byte += static_cast<size_t>(sqlite3_column_bytes(st, c));
        }
        ++righe;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tempo.migliore(t.pareteMs(), t.cpu());
    if (byte == 0) {
        std::fprintf(stderr, "no data read\n");
    }
}

// Plain SQLite: the search window's query and patterns, with SQLite's own LIKE.
void baselineRicerca(const std::string& percorso, long long& righe, Tempo& tempo) {
    const Cronometro t;
    sqlite3* db = nullptr;
    sqlite3_open_v2(percorso.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QueryRicerca(CriterioPer(true)).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    const QStringList parametri = ParametriPer(TestoLibero, true);
    for (int i = 0; i < parametri.size(); ++i) {
        const QByteArray p = parametri[i].toUtf8();
        sqlite3_bind_text(st, i + 1, p.constData(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    }
    righe = 0;
    size_t byte = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            byte += static_cast<size_t>(sqlite3_column_bytes(st, c));
        }
        ++righe;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tempo.migliore(t.pareteMs(), t.cpu());
    if (byte == 0) {
        std::fprintf(stderr, "no data read\n");
    }
}

// From the search window's making to its caption set, over the shared search state.
void apriRicerca(const QString& percorso, int& righe, Tempo& tempo) {
    Modulo1::TestoRicerca = TestoLibero;
    Modulo1::RicercaLibera = true;
    const Cronometro t;
    frmRicerca finestra(percorso);
    QObject::connect(&finestra, &QWidget::windowTitleChanged, &finestra,
                     [&] { tempo.migliore(t.pareteMs(), t.cpu()); });
    finestra.carica();
    righe = finestra.findChild<QAbstractItemView*>()->model()->rowCount();
}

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

// From the window's making to its caption set, as the main window opens it.
void apriFinestra(const QString& percorso, QPointer<frmElenc>& finestra, Tempo& tempo) {
    const Cronometro t;
    finestra = new frmElenc(percorso);
    QObject::connect(finestra, &QWidget::windowTitleChanged, finestra,
                     [&] { tempo.migliore(t.pareteMs(), t.cpu()); });
    finestra->carica();
}

void chiudi(QPointer<frmElenc>& finestra) {
    finestra->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir cartella;
    const QString vuoto = cartella.filePath(QStringLiteral("vuoto.mdb"));
    const QString libro = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    std::string messaggio;
    if (!CreaDatabase(TACCUVELO_SCHEMA, vuoto.toStdString(), messaggio) ||
        !faiLibro(libro.toStdString())) {
        return 2;
    }

    // Warm-up: fonts, styles and the file in the page cache, as in a running program.
    QPointer<frmElenc> finestra;
    Tempo scarto;
    apriFinestra(vuoto, finestra, scarto);
    finestra->show();
    QCoreApplication::processEvents();
    chiudi(finestra);
    long long righe = 0;
    baseline(libro.toStdString(), righe, scarto);

    // The first opening also gives the memory it adds and the first showing.
    Tempo base, elenco, origine, righeElenco;
    const long prima = vmRssKb();
    apriFinestra(libro, finestra, elenco);
    const long dopo = vmRssKb();
    const Cronometro mostra;
    finestra->show();
    QCoreApplication::processEvents();
    const double msMostra = mostra.pareteMs();
    const long dopoMostra = vmRssKb();
    chiudi(finestra);

    for (int i = 0; i < Ripetizioni; ++i) {
        baseline(libro.toStdString(), righe, base);
        apriFinestra(libro, finestra, elenco);
        chiudi(finestra);
        // Where the time goes: the source's query, then the lines.
        Cronometro t;
        OrigineRecord o(libro);
        o.ApriOrigine(QString::fromLatin1(Query));
        origine.migliore(t.pareteMs(), t.cpu());
        t = Cronometro();
        for (int r = 0; r < std::min(40, o.Conteggio()); ++r) {
            RigaElencoIn(o, r);
        }
        righeElenco.migliore(t.pareteMs(), t.cpu());
    }

    // The free search.
    Tempo baseRicerca, ricerca;
    long long righeBaseRicerca = 0;
    int righeRicerca = 0;
    apriRicerca(vuoto, righeRicerca, scarto);
    for (int i = 0; i < Ripetizioni; ++i) {
        baselineRicerca(libro.toStdString(), righeBaseRicerca, baseRicerca);
        apriRicerca(libro, righeRicerca, ricerca);
    }

    const double rapporto = elenco.cpu / base.cpu;
    const double mb = static_cast<double>(std::max(dopo, dopoMostra) - prima) / 1024.0;
    std::printf("righe: %lld; migliore di %d prove; CPU del thread (tempo reale)\n", righe,
                Ripetizioni);
    std::printf("SQLite semplice:          %7.1f ms  (%7.1f ms)\n", base.cpu, base.parete);
    std::printf("finestra Elenco:          %7.1f ms  (%7.1f ms)  fino alla didascalia\n",
                elenco.cpu, elenco.parete);
    std::printf("  origine dei record:     %7.1f ms  (%7.1f ms)\n", origine.cpu, origine.parete);
    std::printf("  righe dell'elenco:      %7.1f ms  (%7.1f ms)\n", righeElenco.cpu,
                righeElenco.parete);
    std::printf("rapporto:                 %7.2f     (%7.2f)     limite 2\n", rapporto,
                elenco.parete / base.parete);
    std::printf("prima visualizzazione:    %7.1f ms (tempo reale)\n", msMostra);
    std::printf("memoria aggiunta:         %7.1f MB  limite 100\n", mb);
    const double rapportoRicerca = ricerca.cpu / baseRicerca.cpu;
    std::printf("\nricerca libera di \"%s\": %d righe trovate (%.2f%%), SQLite semplice %lld\n",
                TestoLibero.toUtf8().constData(), righeRicerca, 100.0 * righeRicerca / righe,
                righeBaseRicerca);
    std::printf("SQLite semplice:          %7.1f ms  (%7.1f ms)\n", baseRicerca.cpu,
                baseRicerca.parete);
    std::printf("finestra Ricerca:         %7.1f ms  (%7.1f ms)  fino alla didascalia\n",
                ricerca.cpu, ricerca.parete);
    std::printf("rapporto:                 %7.2f     (%7.2f)     limite 2\n", rapportoRicerca,
                ricerca.parete / baseRicerca.parete);
    const bool ok =
        rapporto <= 2.0 && mb < 100.0 && rapportoRicerca <= 2.0 && righeRicerca == righeBaseRicerca;
    std::printf("%s\n", ok ? "OK" : "OLTRE I LIMITI");
    return ok ? 0 : 1;
}
