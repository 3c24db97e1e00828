#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/SolaLetturaProva.h"
#include "entry/frmRub.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "sender/frmMittente.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// Every window opened over a damaged or unusual database file: the failure is reported in Italian,
// the window stays usable and is left with Esc, and a file that was only read is left as it was.

namespace {

enum class Guasto {
    Mancante,
    Vuoto,
    Testo,
    Troncato,
    SenzaRubrica,
    SenzaMittente,
    SetteColonne,
    FileSolaLettura,
    CartellaSolaLettura,
    MittenteVuoto,
};

enum class Finestra { Avvio, Inserimento, Elenco, Mittente, Ricerca };

const char* nomeGuasto(Guasto g) {
    switch (g) {
    case Guasto::Mancante:
        return "file mancante";
    case Guasto::Vuoto:
        return "file di 0 byte";
    case Guasto::Testo:
        return "file di testo";
    case Guasto::Troncato:
        return "database troncato";
    case Guasto::SenzaRubrica:
        return "senza Rubrica";
    case Guasto::SenzaMittente:
        return "senza Mittente";
    case Guasto::SetteColonne:
        return "Rubrica di sette colonne";
    case Guasto::FileSolaLettura:
        return "file di sola lettura";
    case Guasto::CartellaSolaLettura:
        return "cartella di sola lettura";
    case Guasto::MittenteVuoto:
        return "Mittente vuoto";
    }
    return "";
}

const char* nomeFinestra(Finestra f) {
    switch (f) {
    case Finestra::Avvio:
        return "frm_Avvio";
    case Finestra::Inserimento:
        return "frmRub";
    case Finestra::Elenco:
        return "frmElenc";
    case Finestra::Mittente:
        return "frmMittente";
    case Finestra::Ricerca:
        return "frmRicerca";
    }
    return "";
}

// Expected failure: its number and words of its description; number 0 means none.
struct Atteso {
    int numero = 0;
    QStringList parole;
};

const Atteso Nessuno{};
const Atteso FileMancante{3024, {"Impossibile trovare il file", "Rubrica.mdb"}};
const Atteso NonDatabase{3343, {"non è un database riconosciuto o è danneggiato", "Rubrica.mdb"}};
const Atteso SenzaTabellaRubrica{3078, {"Impossibile trovare la tabella 'Rubrica'"}};
const Atteso SenzaTabellaMittente{3078, {"Impossibile trovare la tabella 'Mittente'"}};
const Atteso ColonnaMancante{3265,
                             {"Nella tabella 'Rubrica' del database manca la colonna 'TELEFONO'"}};
const Atteso SolaLettura{3051, {"Impossibile scrivere nel database", "sola lettura"}};
const Atteso NessunRecord{3021, {"Nessun record corrente"}};

const QList<QStringList> Libro{
    {"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", "CLIENTE"},
    {"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "DUE\nRIGHE"},
};

QWidget* fuoco() {
    return QApplication::focusWidget();
}

} // namespace

Q_DECLARE_METATYPE(Guasto)
Q_DECLARE_METATYPE(Finestra)
Q_DECLARE_METATYPE(Atteso)

class TestFileGuasti : public QObject {
    Q_OBJECT
  private slots:
    void finestraSuFileGuasto_data();
    void finestraSuFileGuasto();

  private:
    void verificaErrore(const DialoghiScriptati::Box& box, const Atteso& atteso);
};

void TestFileGuasti::finestraSuFileGuasto_data() {
    QTest::addColumn<Guasto>("guasto");
    QTest::addColumn<Finestra>("finestra");
    QTest::addColumn<Atteso>("caricamento");
    QTest::addColumn<Atteso>("scrittura"); // number 0: no write is tried

    struct Caso {
        Guasto g;
        Atteso avvio, inserimento, elenco, mittente, ricerca;
        Atteso scritturaInserimento, scritturaElenco, scritturaMittente, scritturaRicerca;
    };
    // After a failed load a write reports the same failure again.
    const QList<Caso> casi{
        {Guasto::Mancante, FileMancante, FileMancante, FileMancante, FileMancante, FileMancante,
         FileMancante, Nessuno, FileMancante, Nessuno},
        {Guasto::Vuoto, SenzaTabellaMittente, SenzaTabellaRubrica, SenzaTabellaRubrica,
         SenzaTabellaMittente, SenzaTabellaRubrica, SenzaTabellaRubrica, Nessuno,
         SenzaTabellaMittente, Nessuno},
        {Guasto::Testo, NonDatabase, NonDatabase, NonDatabase, NonDatabase, NonDatabase,
         NonDatabase, Nessuno, NonDatabase, Nessuno},
        {Guasto::Troncato, NonDatabase, NonDatabase, NonDatabase, NonDatabase, NonDatabase,
         NonDatabase, Nessuno, NonDatabase, Nessuno},
        {Guasto::SenzaRubrica, Nessuno, SenzaTabellaRubrica, SenzaTabellaRubrica, Nessuno,
         SenzaTabellaRubrica, SenzaTabellaRubrica, Nessuno, Nessuno, Nessuno},
        {Guasto::SenzaMittente, SenzaTabellaMittente, Nessuno, Nessuno, SenzaTabellaMittente,
         Nessuno, Nessuno, Nessuno, SenzaTabellaMittente, Nessuno},
        {Guasto::SetteColonne, Nessuno, ColonnaMancante, ColonnaMancante, Nessuno, ColonnaMancante,
         ColonnaMancante, Nessuno, Nessuno, Nessuno},
        {Guasto::FileSolaLettura, Nessuno, Nessuno, Nessuno, Nessuno, Nessuno, SolaLettura,
         SolaLettura, SolaLettura, SolaLettura},
        {Guasto::CartellaSolaLettura, Nessuno, Nessuno, Nessuno, Nessuno, Nessuno, SolaLettura,
         SolaLettura, SolaLettura, SolaLettura},
        {Guasto::MittenteVuoto, NessunRecord, Nessuno, Nessuno, NessunRecord, Nessuno, Nessuno,
         Nessuno, NessunRecord, Nessuno},
    };
    for (const Caso& c : casi) {
        const auto riga = [&](Finestra f, const Atteso& carica, const Atteso& scrive) {
            QTest::addRow("%s, %s", nomeGuasto(c.g), nomeFinestra(f))
                << c.g << f << carica << scrive;
        };
        riga(Finestra::Avvio, c.avvio, Nessuno);
        riga(Finestra::Inserimento, c.inserimento, c.scritturaInserimento);
        riga(Finestra::Elenco, c.elenco, c.scritturaElenco);
        riga(Finestra::Mittente, c.mittente, c.scritturaMittente);
        riga(Finestra::Ricerca, c.ricerca, c.scritturaRicerca);
    }
}

void TestFileGuasti::verificaErrore(const DialoghiScriptati::Box& box, const Atteso& atteso) {
    QCOMPARE(box.titolo, QStringLiteral("Errore"));
    QCOMPARE(box.pulsanti, Pulsanti::Ok);
    const QString inizio = QStringLiteral("Errore  %1 generato da Archivio\r").arg(atteso.numero);
    QVERIFY2(box.testo.startsWith(inizio), qPrintable(box.testo));
    for (const QString& parola : atteso.parole) {
        QVERIFY2(box.testo.contains(parola),
                 qPrintable(box.testo + QStringLiteral(" / ") + parola));
    }
}

void TestFileGuasti::finestraSuFileGuasto() {
    QFETCH(Guasto, guasto);
    QFETCH(Finestra, finestra);
    QFETCH(Atteso, caricamento);
    QFETCH(Atteso, scrittura);

    DatabaseProva db;
    db.aggiungiRighe(Libro);
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'ROSSI MARIO'"));
    QString percorso = db.percorso();
    SolaLetturaProva solaLettura;
    switch (guasto) {
    case Guasto::Mancante:
        percorso = db.cartella() + QStringLiteral("/Manca/Rubrica.mdb");
        break;
    case Guasto::Vuoto:
    case Guasto::Testo:
    case Guasto::Troncato: {
        QByteArray contenuto;
        if (guasto == Guasto::Testo) {
            contenuto = "COGNOME;TELEFONO\nROSSI MARIO;02 123456\n";
        } else if (guasto == Guasto::Troncato) {
            // Enough rows for several pages: half the file leaves tables cut off.
            QList<QStringList> molte;
            for (int i = 0; i < 400; ++i) {
                molte << QStringList{QStringLiteral("COGNOME %1").arg(i), {}, {}, {}, {}, {}, {},
                                     QString(60, QLatin1Char('x'))};
            }
            db.aggiungiRighe(molte);
            const QByteArray intero = db.byte();
            QVERIFY(intero.size() > 4 * 4096);
            contenuto = intero.left(intero.size() / 2);
        }
        QFile f(percorso);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(contenuto), contenuto.size());
        break;
    }
    case Guasto::SenzaRubrica:
        db.esegui(QStringLiteral("DROP TABLE Rubrica"));
        break;
    case Guasto::SenzaMittente:
        db.esegui(QStringLiteral("DROP TABLE Mittente"));
        break;
    case Guasto::SetteColonne:
        db.esegui(QStringLiteral("ALTER TABLE Rubrica DROP COLUMN TELEFONO"));
        break;
    case Guasto::FileSolaLettura:
    case Guasto::CartellaSolaLettura: {
        const bool cartella = guasto == Guasto::CartellaSolaLettura;
        if (!solaLettura.imposta(cartella ? db.cartella() : percorso, cartella)) {
            QSKIP("Running as root without the immutable attribute (chattr +i): a read-only "
                  "file or folder cannot be made here.");
        }
        break;
    }
    case Guasto::MittenteVuoto:
        db.esegui(QStringLiteral("DELETE FROM Mittente"));
        break;
    }
    const bool esisteva = QFile::exists(percorso);
    const QByteArray prima = esisteva ? db.byte() : QByteArray();

    DialoghiScriptati dialoghi;
    int errori = 0;
    const auto controllaErrori = [&](int attesi, const Atteso& atteso) {
        QStringList titoli;
        int trovati = 0;
        for (const DialoghiScriptati::Box& b : dialoghi.boxes) {
            trovati += b.titolo == QStringLiteral("Errore") ? 1 : 0;
        }
        QVERIFY2(trovati == attesi,
                 qPrintable(dialoghi.titoli().join(QStringLiteral(" | ")) +
                            (dialoghi.boxes.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" / ") + dialoghi.boxes.back().testo)));
        if (attesi > 0) {
            for (qsizetype i = dialoghi.boxes.size() - 1; i >= 0; --i) {
                if (dialoghi.boxes[i].titolo == QStringLiteral("Errore")) {
                    verificaErrore(dialoghi.boxes[i], atteso);
                    break;
                }
            }
        }
    };

    switch (finestra) {
    case Finestra::Avvio: {
        frm_Avvio w(percorso);
        QSignalSpy fine(&w, &frm_Avvio::fineProgramma);
        w.carica();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The menu is whole all the same, and works.
        auto* menu = w.findChild<QListWidget*>(QStringLiteral("List1"));
        QCOMPARE(menu->count(), 7);
        QTRY_COMPARE(fuoco(), menu);
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->currentRow(), 1);
        QTest::keyClick(menu, Qt::Key_Up);
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QCOMPARE(fine.count(), 1);
        break;
    }
    case Finestra::Inserimento: {
        frmRub w(percorso);
        w.carica();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(w.windowTitle(), QStringLiteral("Inserimento dati"));
        if (scrittura.numero) {
            QTRY_COMPARE(fuoco(), w.findChild<QWidget*>(QStringLiteral("Text1(0)")));
            QTest::keyClicks(fuoco(), QStringLiteral("verdi"));
            dialoghi.rispondi(Risposta::Si);
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CMDSAVE")), Qt::LeftButton);
            controllaErrori(++errori, scrittura);
            if (QTest::currentTestFailed()) {
                return;
            }
            // The typed text stays for another try.
            QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Text1(0)"))->text(),
                     QStringLiteral("VERDI"));
        }
        QVERIFY(w.isVisible());
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        break;
    }
    case Finestra::Elenco: {
        QPointer<frmElenc> w(new frmElenc(percorso));
        w->carica();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
        if (QTest::currentTestFailed()) {
            delete w.data();
            return;
        }
        auto* lista = w->findChild<QListView*>(QStringLiteral("List1"));
        if (caricamento.numero) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Elenco:"));
        }
        if (scrittura.numero) {
            QTest::keyClick(lista, Qt::Key_Return);
            auto* cognome = w->findChild<QLineEdit*>(QStringLiteral("DATO(0)"));
            QTRY_COMPARE(fuoco(), cognome);
            QTest::keyClicks(cognome, QStringLiteral("VERDI"));
            dialoghi.rispondi(Risposta::Si);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            controllaErrori(++errori, scrittura);
            if (QTest::currentTestFailed()) {
                delete w.data();
                return;
            }
            // The row stays open with the edit; No gives the stored row back.
            QVERIFY(w->rigaAperta());
            QCOMPARE(cognome->text(), QStringLiteral("VERDI"));
            dialoghi.rispondi(Risposta::No);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            QVERIFY(!w->rigaAperta());
        } else if (lista->model()->rowCount() > 0) {
            // A row opened and closed untouched: nothing is written.
            QTest::keyClick(lista, Qt::Key_Return);
            QTRY_VERIFY(w->rigaAperta());
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            QVERIFY(!w->rigaAperta());
            controllaErrori(errori, caricamento);
        }
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QTRY_VERIFY(w.isNull());
        break;
    }
    case Finestra::Mittente: {
        frmMittente w(percorso);
        w.carica();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (scrittura.numero) {
            auto* nome = w.findChild<QLineEdit*>(QStringLiteral("txtMitt(0)"));
            QTRY_COMPARE(fuoco(), nome);
            QTest::keyClicks(nome, QStringLiteral("VERDI LUCA"));
            dialoghi.rispondi(Risposta::Ok);
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CMDSAVE")), Qt::LeftButton);
            controllaErrori(++errori, scrittura);
            if (QTest::currentTestFailed()) {
                return;
            }
            QVERIFY(w.isVisible());
            QCOMPARE(nome->text(), QStringLiteral("VERDI LUCA"));
            // Esc asks again; Annulla drops the edit and closes.
            dialoghi.rispondi(Risposta::Annulla);
        }
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        controllaErrori(errori, scrittura.numero ? scrittura : caricamento);
        break;
    }
    case Finestra::Ricerca: {
        Modulo1::TestoRicerca = QStringLiteral("ROSSI");
        Modulo1::RicercaLibera = false;
        frmRicerca w(percorso);
        w.carica();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (scrittura.numero) {
            auto* lista = w.findChild<QListView*>(QStringLiteral("List1"));
            lista->setFocus();
            QTest::keyClick(lista, Qt::Key_Return);
            auto* cognome = w.findChild<QLineEdit*>(QStringLiteral("DATO(0)"));
            QTRY_COMPARE(fuoco(), cognome);
            QTest::keyClicks(cognome, QStringLiteral("ROSSI LUCA"));
            dialoghi.rispondi(Risposta::Si);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            controllaErrori(++errori, scrittura);
            if (QTest::currentTestFailed()) {
                return;
            }
            QVERIFY(w.rigaAperta());
            QCOMPARE(cognome->text(), QStringLiteral("ROSSI LUCA"));
            dialoghi.rispondi(Risposta::No);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            QVERIFY(!w.rigaAperta());
        }
        QVERIFY(w.isVisible());
        QTest::keyClick(fuoco() ? fuoco() : &w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(Modulo1::TestoRicerca, QString());
        break;
    }
    }
    QCOMPARE(dialoghi.risposteRimaste(), 0);
    // Only read, or a write refused: the file is as it was, and a missing one stays missing.
    QCOMPARE(QFile::exists(percorso), esisteva);
    if (esisteva) {
        QVERIFY(db.byte() == prima);
    }
}

QTEST_MAIN(TestFileGuasti)
#include "test_file_guasti.moc"
