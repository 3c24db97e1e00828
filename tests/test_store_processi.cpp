// SPDX-License-Identifier: GPL-3.0-or-later
// The store across processes: a writer killed at any moment, two copies writing at once,
// a lock held longer than the wait.
#include "comune/DatabaseProva.h"

#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <sqlite3.h>

namespace {

// The writer program each test starts as a child process, given the database path, a key prefix
// and further numeric arguments; whatever it prints on standard output is read back through
// leggiResoconto.
const QString Scrittore = QStringLiteral(CARTELLA_STRUMENTI "/scrittore_prova");

// What one child reported, rebuilt from its output. A key can sit in both maps when a confirmed
// key was started again and the write was not confirmed.
struct Resoconto {
    QMap<QString, QString> confermate; // key -> note whose write returned
    QMap<QString, QString> inCorso;    // key -> note of a write started and not confirmed
    QStringList errori;
};

// Each line is split on spaces, and lines with fewer than three words are dropped. For the rest,
// the note is the words after the key joined again, so "OK G3-7 prima nota" gives key "G3-7" and
// note "prima nota". A later line for the same key overwrites an earlier one.
Resoconto leggiResoconto(const QByteArray& uscita) {
    Resoconto r;
    for (const QByteArray& riga : uscita.split('\n')) {
        const QString testo = QString::fromUtf8(riga);
        const QStringList parti = testo.split(QLatin1Char(' '));
        if (parti.size() < 3) {
            continue;
        }
        if (parti[0] == QLatin1String("INIZIO")) {
            r.inCorso[parti[1]] = parti.mid(2).join(QLatin1Char(' '));
        } else if (parti[0] == QLatin1String("OK")) {
            r.confermate[parti[1]] = parti.mid(2).join(QLatin1Char(' '));
            // A confirmed write is no longer in flight; without this, the kill test would also
            // accept a note that was already superseded.
            r.inCorso.remove(parti[1]);
        } else if (parti[0] == QLatin1String("ERRORE")) {
            r.errori << testo;
        }
    }
    return r;
}

// Returns the first row of the integrity check, which is "ok" for a sound file, or an empty string
// when the step yields no row.
QString controlloIntegrita(const QString& percorso) {
    sqlite3* db = nullptr;
    // Read-write, as the program opens it: a journal left by a killed writer is rolled back.
    sqlite3_open_v2(percorso.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QString esito;
    if (sqlite3_step(st) == SQLITE_ROW) {
        esito = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return esito;
}

// Rows keyed by their first column; when two rows share a key, the last one read wins.
QMap<QString, QStringList> righePerChiave(const DatabaseProva& db) {
    QMap<QString, QStringList> righe;
    for (const QStringList& r : db.righeRubrica()) {
        righe[r[0]] = r;
    }
    return righe;
}

} // namespace

class TestStoreProcessi : public QObject {
    Q_OBJECT
  private slots:
    void scrittoreUccisoNonPerdeNulla();
    void dueCopieScrivonoInsieme();
    void bloccoLungoDaErroreItaliano();
};

// Twenty-five rounds, each on the same file. Every child is killed after 30 to 249 ms. After each
// kill, every key confirmed in any round so far must still be present with its expected note.
void TestStoreProcessi::scrittoreUccisoNonPerdeNulla() {
    DatabaseProva db;
    QMap<QString, QString> attese;
    for (int giro = 0; giro < 25; ++giro) {
        QProcess figlio;
        figlio.start(Scrittore, {db.percorso(), QStringLiteral("G%1-").arg(giro),
                                 QStringLiteral("100000"), QStringLiteral("1")});
        QVERIFY(figlio.waitForStarted());
        QTest::qWait(QRandomGenerator::global()->bounded(30, 250));
        ::kill(static_cast<pid_t>(figlio.processId()), SIGKILL);
        QVERIFY(figlio.waitForFinished());
        const Resoconto r = leggiResoconto(figlio.readAllStandardOutput());
        QVERIFY2(r.errori.isEmpty(), qPrintable(r.errori.join('\n')));

        // Checked before the rows are read, so the file is judged once the journal left by the
        // kill has been rolled back.
        QCOMPARE(controlloIntegrita(db.percorso()), QStringLiteral("ok"));
        for (auto it = r.confermate.cbegin(); it != r.confermate.cend(); ++it) {
            attese[it.key()] = it.value();
        }
        const auto righe = righePerChiave(db);
        for (auto it = attese.cbegin(); it != attese.cend(); ++it) {
            QVERIFY2(righe.contains(it.key()), qPrintable(it.key()));
            const QString nota = righe[it.key()][7];
            // A write cut by the kill may or may not have landed; a returned one always has.
            const bool attesa = nota == it.value() || nota == r.inCorso.value(it.key());
            QVERIFY2(attesa, qPrintable(it.key() + " " + nota + " / " + it.value()));
            // From here on, the stored note is the expectation, because a cut write that landed is
            // now the value later rounds must keep.
            attese[it.key()] = nota;
            // For key "G3-17" the section after the dash is "17", so the row's fourth column must
            // read "c3-17".
            const int n = it.key().section(QLatin1Char('-'), 1).toInt();
            QCOMPARE(righe[it.key()][3], QStringLiteral("c3-%1").arg(n));
        }
    }
    // More than 25 keys means the children confirmed more than one write per round on the whole.
    QVERIFY(attese.size() > 25);
}

// Two children with distinct prefixes each write 150 keys into one file, so exactly 300 rows must
// result. A missing key compares an empty string and fails rather than crashing.
void TestStoreProcessi::dueCopieScrivonoInsieme() {
    DatabaseProva db;
    QProcess primo, secondo;
    primo.start(Scrittore,
                {db.percorso(), QStringLiteral("A-"), QStringLiteral("150"), QStringLiteral("2")});
    secondo.start(Scrittore, {db.percorso(), QStringLiteral("B-"), QStringLiteral("150"),
                              QStringLiteral("2")});
    QVERIFY(primo.waitForFinished(60000));
    QVERIFY(secondo.waitForFinished(60000));
    const Resoconto a = leggiResoconto(primo.readAllStandardOutput());
    const Resoconto b = leggiResoconto(secondo.readAllStandardOutput());
    QVERIFY2(a.errori.isEmpty(), qPrintable(a.errori.join('\n')));
    QVERIFY2(b.errori.isEmpty(), qPrintable(b.errori.join('\n')));
    QCOMPARE(primo.exitCode(), 0);
    QCOMPARE(secondo.exitCode(), 0);

    const auto righe = righePerChiave(db);
    QCOMPARE(righe.size(), 300);
    for (const Resoconto* r : {&a, &b}) {
        for (auto it = r->confermate.cbegin(); it != r->confermate.cend(); ++it) {
            QCOMPARE(righe.value(it.key()).value(7), it.value());
        }
    }
}

void TestStoreProcessi::bloccoLungoDaErroreItaliano() {
    DatabaseProva db;
    db.aggiungiRighe({{QStringLiteral("ROSSI MARIO")}});
    // The file's bytes are kept so the test can prove the failed child changed nothing.
    const QByteArray prima = db.byte();

    sqlite3* blocco = nullptr;
    QCOMPARE(sqlite3_open_v2(db.percorso().toUtf8().constData(), &blocco, SQLITE_OPEN_READWRITE,
                             nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(blocco, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QProcess figlio;
    figlio.start(Scrittore, {db.percorso(), QStringLiteral("L-"), QStringLiteral("1")});
    QVERIFY(figlio.waitForFinished(30000));
    // The lock is released only after the child has exited, so it is held for longer than the
    // child is willing to wait.
    sqlite3_exec(blocco, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocco);

    const Resoconto r = leggiResoconto(figlio.readAllStandardOutput());
    QCOMPARE(figlio.exitCode(), 1);
    QCOMPARE(r.errori.size(), 1);
    QVERIFY2(r.errori.first().startsWith(QStringLiteral("ERRORE 3260 Il database è bloccato")),
             qPrintable(r.errori.first()));
    QVERIFY(r.confermate.isEmpty());
    QCOMPARE(db.byte(), prima);
    QCOMPARE(db.righeRubrica().size(), 1);
}

QTEST_GUILESS_MAIN(TestStoreProcessi)
#include "test_store_processi.moc"
