// SPDX-License-Identifier: GPL-3.0-or-later
// Opening in the list window a row whose note another program stored at 10 KB, 100 KB, 1 MB and
// 10 MB (one word, no line breaks: the hardest text to lay out). From Enter on its line to the
// panel drawn, best of 3. Exit status 1 when the 10 MB note takes over a second.

#include "list/frmElenc.h"
#include "store/strumenti/CreaDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

constexpr int Ripetizioni = 3;
constexpr int Dimensioni[] = {10 << 10, 100 << 10, 1 << 20, 10 << 20};

// The note as another program would store it, in a row of its own beside an ordinary one.
bool faiLibro(const QString& percorso, int byteNota) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(percorso.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    const QByteArray sql =
        QStringLiteral("INSERT INTO Rubrica VALUES ('ROSSI', '', '1', '', '', '', '', "
                       "printf('%.*c', %1, 'n')); INSERT INTO Rubrica (COGNOME) VALUES ('VERDI');")
            .arg(byteNota)
            .toUtf8();
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// From Enter on the first line to the panel drawn.
bool apriRiga(const QString& percorso, double& parete, double& cpu) {
    QPointer<frmElenc> finestra = new frmElenc(percorso);
    finestra->carica();
    finestra->show();
    QCoreApplication::processEvents();
    auto* lista = finestra->findChild<QListView*>(QStringLiteral("List1"));
    QElapsedTimer t;
    t.start();
    const double inizio = cpuMs();
    QTest::keyClick(lista, Qt::Key_Return);
    QCoreApplication::processEvents();
    QWidget* pannello = finestra->findChild<QWidget*>(QStringLiteral("Frame1"));
    const bool aperta = pannello->isVisible();
    finestra->grab();
    cpu = cpuMs() - inizio;
    parete = static_cast<double>(t.nsecsElapsed()) / 1e6;
    delete finestra.data();
    return aperta;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir cartella;
    std::printf("aprire la riga di una nota lunga, migliore di %d prove;\n"
                "CPU del thread (tempo reale), da Invio al pannello disegnato\n",
                Ripetizioni);
    bool ok = true;
    for (const int byte : Dimensioni) {
        const QString percorso = cartella.filePath(QStringLiteral("Rubrica%1.mdb").arg(byte));
        std::string messaggio;
        if (!CreaDatabase(TACCUVELO_SCHEMA, percorso.toStdString(), messaggio) ||
            !faiLibro(percorso, byte)) {
            return 2;
        }
        double parete = 1e9, cpu = 1e9;
        for (int i = 0; i < Ripetizioni; ++i) {
            double p = 0, c = 0;
            if (!apriRiga(percorso, p, c)) {
                std::printf("nota di %8d byte: la riga non si apre\n", byte);
                return 1;
            }
            parete = std::min(parete, p);
            cpu = std::min(cpu, c);
        }
        std::printf("nota di %8d byte: %8.1f ms  (%8.1f ms)\n", byte, cpu, parete);
        ok = ok && (byte < (10 << 20) || parete < 1000.0);
    }
    std::printf("%s\n", ok ? "OK" : "OLTRE IL LIMITE (1 s per 10 MB)");
    return ok ? 0 : 1;
}
