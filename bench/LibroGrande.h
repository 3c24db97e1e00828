// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The benchmarks' book, as people fill one (100,000 rows unless told), and CPU-time clocks.
// Each benchmark program includes it once.

#include "store/strumenti/CreaDatabase.h"

#include <QElapsedTimer>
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
    // Started in the constructor, so wall-clock time runs from the moment the Cronometro is made.
    QElapsedTimer parete;
    // This is the thread's CPU time at construction. cpu() subtracts it, so cpu() must be called
    // on the thread that made the Cronometro.
    double cpuInizio = 0;
    static double cpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds become milliseconds: 2 s and 500,000 ns give 2000 + 0.5 = 2000.5
        // ms.
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    Cronometro() {
        parete.start();
        cpuInizio = cpuMs();
    }
    double pareteMs() const { return static_cast<double>(parete.nsecsElapsed()) / 1e6; }
    double cpu() const { return cpuMs() - cpuInizio; }
};

// Both fields start at 1e9, so the first call to migliore replaces them. Each field keeps its own
// minimum, so the best wall-clock time and the best CPU time may come from different runs.
struct Tempo {
    double parete = 1e9;
    double cpu = 1e9;
    void migliore(double p, double c) {
        parete = std::min(parete, p);
        cpu = std::min(cpu, c);
    }
    void migliore(const Cronometro& t) { migliore(t.pareteMs(), t.cpu()); }
};

// The median of a set of figures (0 for none).
inline double mediana(std::vector<double> v) {
    // The vector is taken by value, so sorting it leaves the caller's figures in their order.
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // With an odd count the middle element is returned: for 5 figures, v[2]. With an even count
    // the two middle elements are averaged: for 4 figures, (v[1] + v[2]) / 2.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

constexpr int NumeroRighe = 100000;

// Some surnames hold a space, a backtick or an accented letter.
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
// The first activity is empty, so on average one row in 15 has no activity.
const std::array Attivita{"",          "IDRAULICO",  "ELETTRICISTA", "MEDICO",   "AVVOCATO",
                          "FARMACIA",  "PANETTERIA", "MECCANICO",    "DENTISTA", "COMMERCIALISTA",
                          "FALEGNAME", "ARCHITETTO", "PIZZERIA",     "NOTAIO",   "FIORAIO"};
const std::array Vie{"VIA ROMA",         "VIA GARIBALDI",  "CORSO ITALIA",   "VIA MAZZINI",
                     "PIAZZA DEL DUOMO", "VIA DANTE",      "VIALE EUROPA",   "VIA VERDI",
                     "VIA CAVOUR",       "VIA DELLA PACE", "VICOLO STRETTO", "VIA SAN MARCO"};
// City, postal code and province are drawn together, so each row gets a matching set of the three.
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
// Three of the eight notes are empty, and two hold line breaks.
const std::array Note{"",
                      "",
                      "",
                      "CLIENTE DAL 1998",
                      "CHIAMARE DOPO LE 18",
                      "CHIUSO IL LUNEDÌ\nAPERTO LA DOMENICA",
                      "AMICO DI FAMIGLIA",
                      "FATTURA ANNUALE\nPAGAMENTO A 30 GIORNI\nIBAN IN ARCHIVIO"};

// The index is uniform over 0 to N-1 inclusive, with N taken from the array's type, so the array
// must not be empty.
template <typename T, size_t N> const T& scegli(const std::array<T, N>& a, std::mt19937& g) {
    return a[std::uniform_int_distribution<size_t>(0, N - 1)(g)];
}

bool faiLibro(const std::string& percorso, int numeroRighe = NumeroRighe) {
    std::string messaggio;
    if (!CreaDatabase(TACCUVELO_SCHEMA, percorso, messaggio)) {
        std::fprintf(stderr, "%s\n", messaggio.c_str());
        return false;
    }
    sqlite3* db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so it relies on CreaDatabase having made the
    // file.
    sqlite3_open_v2(percorso.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // A single transaction wraps every insert, so the rows are written together at COMMIT instead
    // of once per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // The eight placeholders take campi in its order: name, activity, telephone, address, postal
    // code, city, province, note.
    sqlite3_prepare_v2(db, "INSERT INTO Rubrica VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    // The seed is fixed, so each call draws the same sequence for the same row count.
    std::mt19937 g(1987);
    for (int i = 0; i < numeroRighe; ++i) {
        const Luogo& l = scegli(Luoghi, g);
        const std::string cognome = std::string(scegli(Cognomi, g)) + " " + scegli(Nomi, g);
        // A telephone number is built from two draws: 45 and 123456 give "045/123456".
        const std::string telefono =
            "0" + std::to_string(std::uniform_int_distribution<int>(10, 999)(g)) + "/" +
            std::to_string(std::uniform_int_distribution<int>(100000, 9999999)(g));
        const std::string indirizzo = std::string(scegli(Vie, g)) + " " +
                                      std::to_string(std::uniform_int_distribution<int>(1, 250)(g));
        const std::array<std::string, 8> campi{
            cognome, scegli(Attivita, g), telefono,       indirizzo, l.cap,
            l.citta, l.provincia,         scegli(Note, g)};
        for (int c = 0; c < 8; ++c) {
            // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, because
            // campi is destroyed at the end of each iteration.
            sqlite3_bind_text(st, c + 1, campi[c].c_str(), static_cast<int>(campi[c].size()),
                              SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
            return false;
        }
        // The reset lets the statement be stepped again; the next iteration's binds replace these
        // values.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

} // namespace
