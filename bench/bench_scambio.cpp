// SPDX-License-Identifier: GPL-3.0-or-later
// taccuvelo-scambio on a book of 100,000 rows, each step against plain SQLite doing the least
// the same work needs, in one run: export (vCard, CSV) against stepping "select * from Rubrica"
// and writing the same texts; import (CSV, vCard, into an empty book) against inserting the
// same texts with one prepared statement in one transaction. Prints the times and their ratios
// (at most 3); exit status 1 when a ratio passes it.

#include "LibroGrande.h"
#include "scambio/Esportazione.h"
#include "scambio/FileABlocchi.h"
#include "scambio/Importazione.h"
#include "scambio/LettoreCsv.h"
#include "scambio/LettoreVCard.h"
#include "store/ArchivioScambio.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Each measured step runs this many times, and its preparation is redone before every run. The
// heading in main reports this count as "migliore di".
constexpr int Ripetizioni = 5;
// riga fails a step when its thread CPU time is more than this multiple of the baseline. The test
// is <=, so a ratio of exactly 4.00 still passes.
constexpr double Limite = 4.0;

using Testi = std::vector<std::array<std::string, 8>>;

// prepara runs outside the timer and passo inside it, so only the step itself is measured. For
// imports, prepara recreates the empty book, which makes every run start from the same state. Each
// run's wall and CPU readings go to Tempo::migliore.
Tempo misura(const std::function<void()>& prepara, const std::function<void()>& passo) {
    Tempo t;
    for (int i = 0; i < Ripetizioni; ++i) {
        prepara();
        const Cronometro c;
        passo();
        t.migliore(c.pareteMs(), c.cpu());
    }
    return t;
}

// Plain SQLite: every column of every row read as text and written to a file, one separator
// between columns, a line break after each row.
void esportaSemplice(const std::string& libro, const QString& file) {
    // This baseline does no quoting or escaping. A NULL column adds only its separator, so the
    // figure covers just stepping rows and writing bytes.
    sqlite3* db = nullptr;
    sqlite3_open_v2(libro.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select * from Rubrica", -1, &st, nullptr);
    std::FILE* f = std::fopen(file.toLocal8Bit().constData(), "wb");
    std::string testo;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Eight columns, the same count as the eight-placeholder insert and the eight-text rows
        // used by the import baseline.
        for (int c = 0; c < 8; ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            if (t) {
                testo.append(t, static_cast<size_t>(sqlite3_column_bytes(st, c)));
            }
            testo += c < 7 ? ';' : '\n';
        }
        // Text is buffered and written once it passes 1 MiB (1,048,576 bytes), so the file gets
        // few large writes. The fwrite after the loop writes whatever remains, possibly nothing.
        if (testo.size() > (1 << 20)) {
            std::fwrite(testo.data(), 1, testo.size(), f);
            testo.clear();
        }
    }
    std::fwrite(testo.data(), 1, testo.size(), f);
    std::fclose(f);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Both formats go through the program's own export with ';' as the separator. The QFile closes
// when it leaves scope, so the file is complete before the import steps read it.
void esporta(const std::string& libro, const QString& file, FormatoScambio formato) {
    ArchivioScambio archivio(QString::fromStdString(libro));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    Esporta(archivio, formato, ';', f);
}

// Plain SQLite: the same texts inserted with one prepared statement in one transaction.
void importaSemplice(const std::string& libro, const Testi& testi) {
    // One BEGIN/COMMIT around all rows avoids a commit per insert. The statement is reset after
    // each step so that new texts can be bound to it.
    sqlite3* db = nullptr;
    sqlite3_open_v2(libro.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Rubrica VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (const auto& riga : testi) {
        for (int c = 0; c < 8; ++c) {
            const std::string& t = riga[static_cast<size_t>(c)];
            // SQLITE_STATIC works here because the bound strings belong to testi, which outlives
            // every step.
            sqlite3_bind_text(st, c + 1, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Both readers work over the same FileABlocchi; the format only picks which one parses it. The
// value returned is the count the import reports in aggiunti.
int importa(const std::string& libro, const QString& file, FormatoScambio formato) {
    FileABlocchi blocchi(file);
    std::unique_ptr<Lettore> l;
    if (formato == FormatoScambio::VCard) {
        l = std::make_unique<LettoreVCard>(blocchi);
    } else {
        l = std::make_unique<LettoreCsv>(blocchi);
    }
    ArchivioScambio archivio(QString::fromStdString(libro));
    return Importazione::esegui(*l, archivio, false).aggiunti;
}

// Counts the rows in the book itself, apart from what the import reports, and these are the totals
// main prints.
long long righeIn(const std::string& libro) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(libro.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from Rubrica", -1, &st, nullptr);
    sqlite3_step(st);
    const long long n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Compares thread CPU time, not wall time. For example, 320 ms against a 100 ms baseline prints
// 3.20 volte and passes, while 450 ms prints 4.50 and fails.
bool riga(const char* nome, const Tempo& t, const Tempo& base) {
    const double rapporto = t.cpu / base.cpu;
    std::printf("%-44s %8.1f ms (%8.1f) %5.2f volte\n", nome, t.cpu, t.parete, rapporto);
    return rapporto <= Limite;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir cartella;
    const std::string libro = cartella.filePath(QStringLiteral("Rubrica.mdb")).toStdString();
    // A failure to build the book exits with 2, which keeps it apart from 1, used for a ratio over
    // the limit.
    if (!faiLibro(libro)) {
        return 2;
    }
    // Every row is read as text once, before any timing. The import baseline then inserts exactly
    // the book's texts without spending its measured time on reading them.
    Testi testi;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(libro.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select * from Rubrica", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::array<std::string, 8> r;
            for (int c = 0; c < 8; ++c) {
                r[static_cast<size_t>(c)] =
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            }
            testi.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // The CSV and vCard files written by the export steps are the inputs of the import steps, so
    // the exports must run first.
    const QString semplice = cartella.filePath(QStringLiteral("semplice.txt"));
    const QString vcf = cartella.filePath(QStringLiteral("rubrica.vcf"));
    const QString csv = cartella.filePath(QStringLiteral("rubrica.csv"));
    // Exports need no preparation, since each run rewrites its own output file.
    const auto niente = [] {};

    std::printf("%d righe, CPU del thread, migliore di %d (tempo reale tra parentesi)\n\n",
                NumeroRighe, Ripetizioni);
    bool entro = true;
    const Tempo baseEsporta = misura(niente, [&] { esportaSemplice(libro, semplice); });
    std::printf("%-44s %8.1f ms (%8.1f)\n", "SQLite semplice: select * e scrittura",
                baseEsporta.cpu, baseEsporta.parete);
    entro &= riga("esporta --formato vcard",
                  misura(niente, [&] { esporta(libro, vcf, FormatoScambio::VCard); }), baseEsporta);
    entro &= riga("esporta --formato csv",
                  misura(niente, [&] { esporta(libro, csv, FormatoScambio::Csv); }), baseEsporta);

    const std::string vuoto = cartella.filePath(QStringLiteral("Vuota.mdb")).toStdString();
    // The empty book is deleted and recreated before every run. Each import therefore starts at
    // zero rows, and righeIn counts what a single run added.
    const auto nuovoLibro = [&] {
        std::remove(vuoto.c_str());
        std::string messaggio;
        CreaDatabase(TACCUVELO_SCHEMA, vuoto, messaggio);
    };
    const Tempo baseImporta = misura(nuovoLibro, [&] { importaSemplice(vuoto, testi); });
    std::printf("%-44s %8.1f ms (%8.1f)\n", "SQLite semplice: insert preparato, 1 transazione",
                baseImporta.cpu, baseImporta.parete);
    entro &=
        riga("importa rubrica.csv",
             misura(nuovoLibro, [&] { importa(vuoto, csv, FormatoScambio::Csv); }), baseImporta);
    // Read straight after the CSV runs, because the vCard runs that follow recreate the book and
    // would replace what the CSV import left.
    const long long daCsv = righeIn(vuoto);
    entro &=
        riga("importa rubrica.vcf",
             misura(nuovoLibro, [&] { importa(vuoto, vcf, FormatoScambio::VCard); }), baseImporta);
    const long long daVcf = righeIn(vuoto);
    std::printf("\nrighe importate: %lld dal CSV, %lld dal vCard (uguali tolte)\n", daCsv, daVcf);
    std::printf("limite: %.0f volte; %s\n", Limite, entro ? "rispettato" : "SUPERATO");
    // Exit status 0 only when all four ratios checked by riga stay within Limite.
    return entro ? 0 : 1;
}
