// SPDX-License-Identifier: GPL-3.0-or-later
// Writes rows through the record source for the reliability tests, telling each write on stdout:
// "INIZIO <key> <note>" before it and "OK <key> <note>" once it returned.
// Usage: scrittore_prova <database> <prefix> <rows> [edits-per-row]
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QString>
#include <cstdio>
#include <random>

namespace {
void dici(const char* cosa, const QString& chiave, const QString& nota) {
    std::printf("%s %s %s\n", cosa, qPrintable(chiave), qPrintable(nota));
    // Flushed after each line, so the reader sees every line up to the moment this process stops,
    // even if it is killed.
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: scrittore_prova <database> <prefix> <rows> [edits]\n");
        return 2;
    }
    const QString prefisso = QString::fromUtf8(argv[2]);
    const int righe = std::atoi(argv[3]);
    // One edit per row unless a fourth argument says otherwise.
    const int modifiche = argc > 4 ? std::atoi(argv[4]) : 1;
    // Seeded afresh each run, so which rows are edited differs from run to run.
    std::mt19937 caso(static_cast<unsigned>(std::random_device{}()));
    try {
        OrigineRecord origine(QString::fromUtf8(argv[1]));
        origine.ApriOrigine(QStringLiteral("Rubrica"));
        for (int n = 0; n < righe; ++n) {
            // Prefix then row number: "A" with row 3 is "A3".
            const QString chiave = QStringLiteral("%1%2").arg(prefisso).arg(n);
            // The first note mixes accented letters, the euro sign and a character outside the
            // 16-bit range.
            QString nota = QStringLiteral("v0-àé€😀");
            // INIZIO comes before the write and OK after it returned: an INIZIO without its OK
            // marks a write cut off midway.
            dici("INIZIO", chiave, nota);
            origine.AggiungiNuovo();
            origine.ImpostaCampo(0, chiave);
            // Columns 1 to 6 get "c<column>-<row>"; column 7 takes the note.
            for (int c = 1; c < 7; ++c) {
                origine.ImpostaCampo(c, QStringLiteral("c%1-%2").arg(c).arg(n));
            }
            origine.ImpostaCampo(7, nota);
            origine.ScriviCampi();
            dici("OK", chiave, nota);
            // Edit one of this writer's rows, found by its key.
            for (int m = 0; m < modifiche; ++m) {
                // Any of this writer's rows so far, the one just added included.
                const QString altra = QStringLiteral("%1%2").arg(prefisso).arg(
                    std::uniform_int_distribution<>(0, n)(caso));
                // The source is run again before each search.
                origine.Riesegui();
                // A row of its own not found ends the writer with 3, after a line on stderr.
                if (!origine.TrovaPrimo(0, altra)) {
                    std::fprintf(stderr, "row %s lost\n", qPrintable(altra));
                    return 3;
                }
                // Notes from the edits read "v<n+1>-<m>": row 4's second edit writes "v5-1".
                nota = QStringLiteral("v%1-%2").arg(n + 1).arg(m);
                dici("INIZIO", altra, nota);
                origine.Modifica();
                origine.ImpostaCampo(7, nota);
                origine.ScriviCampi();
                dici("OK", altra, nota);
            }
        }
    } catch (const ErroreTaccuvelo& e) {
        // An error prints its number and description and exits 1; missing arguments exit 2.
        std::printf("ERRORE %d %s\n", e.record().numero, qPrintable(e.record().descrizione));
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
