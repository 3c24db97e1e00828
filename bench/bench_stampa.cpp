// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the two lists of a 1,200-row book: from the answer to "STAMPA ELENCHI" to the PDF
// handed to the print system (laid out, painted, sent to a print system that keeps the file),
// best of 5. Exit status 1 when a list is missing rows.

#include "LibroGrande.h"
#include "SistemaCheConserva.h"
#include "printing/SistemaStampa.h"
#include "printing/Stampe.h"
#include "shell/Dialoghi.h"
#include "store/OrigineRecord.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int Righe = 1200;
constexpr int Ripetizioni = 5;

// Answers the list's question with the list asked for.
class Risposte final : public Dialoghi {
  public:
    explicit Risposte(QString scelta) : mScelta(std::move(scelta)) {}
    Risposta messaggio(const QString&, Pulsanti, const QString&) override { return Risposta::Ok; }
    QString chiedi(const QString&, const QString&, const QString&) override { return mScelta; }

  private:
    QString mScelta;
};

// Lines of the printed text that start with an entry's number: the rows printed.
int vociStampate(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) {
        return -1;
    }
    int n = 0;
    for (const QByteArray& riga : p.readAllStandardOutput().split('\n')) {
        const QByteArray t = riga.trimmed();
        int i = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
        }
        n += i > 0 && i < t.size() && t[i] == ' ';
    }
    return n;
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
    const QString copia = cartella.filePath(QStringLiteral("stampa.pdf"));
    SistemaCheConserva sistema(copia);
    impostaSistemaStampa(&sistema);
    std::printf("stampare gli elenchi di %d righe su A4, migliore di %d prove;\n"
                "CPU del thread (tempo reale), dalla risposta al documento consegnato\n",
                Righe, Ripetizioni);
    bool ok = true;
    for (const auto& [scelta, nome] :
         {std::pair{"1", "elenco"}, std::pair{"2", "elenco completo"}}) {
        Risposte risposte{QString::fromLatin1(scelta)};
        impostaDialoghi(&risposte);
        Tempo migliore;
        bool stampato = true;
        for (int i = 0; i < Ripetizioni; ++i) {
            OrigineRecord origine(libro);
            origine.ApriOrigine(QStringLiteral("select * from Rubrica order by cognome"));
            StatoStampaElenco stato;
            const Cronometro t;
            stampato = EseguiSceltaStampaElenco(origine, stato) && stampato;
            migliore.migliore(t);
        }
        impostaDialoghi(nullptr);
        const int voci = vociStampate(copia);
        std::printf("%-16s %8.1f ms (%8.1f ms)  voci stampate %d di %d\n", nome, migliore.cpu,
                    migliore.parete, voci, Righe);
        ok = ok && stampato && voci == Righe;
    }
    impostaSistemaStampa(nullptr);
    return ok ? 0 : 1;
}
