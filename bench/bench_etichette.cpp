// SPDX-License-Identifier: GPL-3.0-or-later
// 10,000 address labels to a PDF against the numbered list of the same rows, paired: each
// round runs both, in turn first, from the rows read in the list's order to the PDF written
// (the list's handed to a print system that keeps it). Medians, with the ratio's spread.
// Exit status 1 when either document is missing rows.

#include "LibroGrande.h"
#include "SistemaCheConserva.h"
#include "printing/FoglioInPdf.h"
#include "printing/SistemaStampa.h"
#include "printing/Stampe.h"
#include "store/OrigineRecord.h"
#include "store/QueryRubrica.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int Righe = 10000;
constexpr int Coppie = 9;

// The labels command's work, without starting a process: rows in the list's order, then the
// sheets painted into the file.
qsizetype etichette(const QString& libro, const QString& pdf) {
    OrigineRecord origine(libro);
    origine.ApriOrigine(QueryElenco);
    QList<QStringList> testi;
    testi.reserve(origine.Conteggio());
    for (origine.MuoviPrimo(); !origine.FineRecord(); origine.MuoviSuccessivo()) {
        testi << IndirizzoDellaRiga(origine);
    }
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly)) {
        return -1;
    }
    const FoglioInPdf fogli(FoglioDiNome(QStringLiteral("L7160")), 1);
    return fogli.scrivi(testi, file, QStringLiteral("Etichette")).size();
}

bool elenco(const QString& libro) {
    OrigineRecord origine(libro);
    origine.ApriOrigine(QueryElenco);
    StatoStampaElenco stato;
    StampaElenco(origine, stato);
    return true;
}

int pagine(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QByteArray& riga : p.readAllStandardOutput().split('\n')) {
        if (riga.startsWith("Pages:")) {
            return riga.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir cartella;
    const QString libro = cartella.filePath(QStringLiteral("Rubrica.mdb"));
    if (!faiLibro(libro.toStdString(), Righe)) {
        std::fprintf(stderr, "impossibile fare il libro\n");
        return 2;
    }
    const QString pdfEtichette = cartella.filePath(QStringLiteral("etichette.pdf"));
    const QString pdfElenco = cartella.filePath(QStringLiteral("elenco.pdf"));
    SistemaCheConserva sistema(pdfElenco);
    impostaSistemaStampa(&sistema);
    std::vector<double> tEtichette, tElenco, rapporti;
    qsizetype scritte = 0;
    for (int i = 0; i < Coppie; ++i) {
        double a = 0, b = 0;
        for (int giro = 0; giro < 2; ++giro) {
            const bool primaEtichette = (i + giro) % 2 == 0;
            const Cronometro t;
            if (primaEtichette) {
                scritte = etichette(libro, pdfEtichette);
                a = t.pareteMs();
            } else {
                elenco(libro);
                b = t.pareteMs();
            }
        }
        tEtichette.push_back(a);
        tElenco.push_back(b);
        rapporti.push_back(a / b);
    }
    impostaSistemaStampa(nullptr);
    const int fogli = pagine(pdfEtichette);
    const int pagineElenco = pagine(pdfElenco);
    std::printf("%d righe, %d coppie (tempo reale, dalle righe lette al PDF scritto)\n", Righe,
                Coppie);
    std::printf("etichette L7160   %8.0f ms  (%lld etichette, %d fogli)\n", mediana(tEtichette),
                static_cast<long long>(scritte), fogli);
    std::printf("elenco numerato   %8.0f ms  (%d pagine)\n", mediana(tElenco), pagineElenco);
    std::printf("rapporto          %8.2f     (da %.2f a %.2f)\n", mediana(rapporti),
                *std::min_element(rapporti.begin(), rapporti.end()),
                *std::max_element(rapporti.begin(), rapporti.end()));
    const int fogliAttesi = (Righe + 20) / 21;
    return scritte == Righe && fogli == fogliAttesi && pagineElenco == (Righe + 39) / 40 ? 0 : 1;
}
