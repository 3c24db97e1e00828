// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

// Every window opened over a damaged or unusual database file: the failure is reported in Italian,
// the window stays usable and is left with Esc, and a file that was only read is left as it was.

namespace {

// Each value is one way the database file is damaged or set up unusually; finestraSuFileGuasto
// switches on it to prepare the file before any window opens, and nomeGuasto turns it into the
// first half of a data-row name.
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
    ColonnaIntera,
    ColonnaNumerica,
    FileIlleggibile,
    WalCartellaSolaLettura,
};

// The five windows opened over the prepared file; every Guasto is paired with each of them, so the
// data table has 14 × 5 = 70 rows.
enum class Finestra { Avvio, Inserimento, Elenco, Mittente, Ricerca };

// Gives the label that, joined with nomeFinestra, names a data row, for example "file mancante,
// frmRub"; a value outside the enum reaches the empty fallback.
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
    case Guasto::ColonnaIntera:
        return "colonna INTEGER";
    case Guasto::ColonnaNumerica:
        return "colonna NUMERIC";
    case Guasto::FileIlleggibile:
        return "file illeggibile";
    case Guasto::WalCartellaSolaLettura:
        return "WAL in cartella di sola lettura";
    }
    return "";
}

// Used only in row names.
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
    // Compared with the number that follows "Errore  " at the start of the box text; 0 means no
    // error box is expected, and in the scrittura column it also means no write is tried.
    int numero = 0;
    // Each fragment must appear somewhere in the box text; their order is not checked.
    QStringList parole;
};

const Atteso Nessuno{};
// Several expectations share a number and differ only in their fragments, e.g. SenzaTabellaRubrica
// and SenzaTabellaMittente both use 3078, so the fragments are what tell the failures apart.
const Atteso FileMancante{3024, {"Impossibile trovare il file", "Rubrica.mdb"}};
const Atteso NonDatabase{3343, {"non è un database riconosciuto o è danneggiato", "Rubrica.mdb"}};
const Atteso SenzaTabellaRubrica{3078, {"Impossibile trovare la tabella 'Rubrica'"}};
const Atteso SenzaTabellaMittente{3078, {"Impossibile trovare la tabella 'Mittente'"}};
const Atteso ColonnaMancante{3265,
                             {"Nella tabella 'Rubrica' del database manca la colonna 'TELEFONO'"}};
const Atteso SolaLettura{3051, {"Impossibile scrivere nel database", "sola lettura"}};
const Atteso NessunRecord{3021, {"Nessun record corrente"}};
const Atteso SenzaMittente{3021, {"La tabella Mittente del database è vuota"}};
const Atteso CapIntero{3265,
                       {"La colonna 'CAP' della tabella 'Rubrica' è di tipo INTEGER",
                        "Ogni colonna deve essere di tipo TEXT."}};
const Atteso CapNumerico{3265,
                         {"La colonna 'Cap' della tabella 'Mittente' è di tipo NUMERIC",
                          "Ogni colonna deve essere di tipo TEXT."}};
// Whole text expected on the helper's output in daUtenteComune, where %1 becomes the database path
// and the data rows prefix "ERRORE 3051 "; Illeggibile below checks only fragments of it inside
// the windows.
const QString TestoIlleggibile = QStringLiteral(
    "Impossibile leggere il file '%1': i suoi permessi non consentono a questo utente di "
    "aprirlo. Chiedere a chi amministra il computer di dare a questo utente il permesso di "
    "leggere e scrivere il file.");
// Same use as TestoIlleggibile, for the WAL file whose folder cannot be written.
const QString TestoWal = QStringLiteral(
    "Impossibile aprire il database '%1': il file tiene un registro delle scritture (modalità "
    "WAL), che va creato accanto al file, e la sua cartella è di sola lettura. Spostare il file "
    "in una cartella in cui si possa scrivere, o rendere scrivibile la sua cartella.");
const Atteso Illeggibile{3051, {"Impossibile leggere il file", "Rubrica.mdb", "permessi"}};
const Atteso WalSolaLettura{3051,
                            {"Impossibile aprire il database", "modalità WAL",
                             "cartella è di sola lettura", "Spostare il file"}};

// Recreates a table with one column declared of another type, its rows kept.
QString conTipo(const QString& tabella, const QStringList& colonne, const QString& colonna,
                const QString& tipo) {
    // Builds one four-statement script: create Nuova with the columns in the given order, each
    // TEXT except the chosen one; copy rows with SELECT *, which relies on that order matching the
    // old table; drop the old table; rename Nuova. Example: table Mittente, column Cap, type
    // NUMERIC declares "Mittente TEXT, Indirizzo TEXT, Cap NUMERIC, Citta TEXT, Provincia TEXT". A
    // table already named Nuova would make the CREATE fail.
    QStringList dichiarate;
    for (const QString& c : colonne) {
        dichiarate << c + QLatin1Char(' ') + (c == colonna ? tipo : QStringLiteral("TEXT"));
    }
    return QStringLiteral("CREATE TABLE Nuova (%2); INSERT INTO Nuova SELECT * FROM %1; "
                          "DROP TABLE %1; ALTER TABLE Nuova RENAME TO %1;")
        .arg(tabella, dichiarate.join(QStringLiteral(", ")));
}

// The file made unreadable for the length of a test. Root reads any file, so its file-system
// user becomes "nobody" meanwhile; the folder opens to every user, so that the file itself is
// what refuses.
class IlleggibileProva {
  public:
    // The chmod calls run first, while the process still acts as itself or root; once the
    // file-system uid is 65534 it no longer owns the file, and those calls would be refused. Mode
    // 0 clears every permission bit on the file.
    IlleggibileProva(const QString& cartella, const QString& file)
        : mCartella(cartella.toLocal8Bit()), mFile(file.toLocal8Bit()) {
        chmod(mCartella.constData(), 0755);
        chmod(mFile.constData(), 0);
        if (geteuid() == 0) {
            setfsuid(65534);
        }
    }
    // Undoes the steps in reverse order: the file-system uid goes back to root first, so that both
    // chmod calls are permitted. The modes restored are the fixed 0600 and 0700, not whatever
    // modes were there before.
    ~IlleggibileProva() {
        if (geteuid() == 0) {
            setfsuid(0);
        }
        chmod(mFile.constData(), 0600);
        chmod(mCartella.constData(), 0700);
    }

  private:
    // Kept as local-encoded bytes so the destructor can pass them to chmod without converting
    // again.
    QByteArray mCartella;
    QByteArray mFile;
};

// Two rows of eight fields in the Rubrica column order that conTipo lists (COGNOME through NOTE);
// the second note holds a newline, and "ROSSI MARIO" is both the sender name set below and the
// match for the Ricerca search.
const QList<QStringList> Libro{
    {"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", "CLIENTE"},
    {"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "DUE\nRIGHE"},
};

// May return null when no widget has focus, which the Ricerca case allows for.
QWidget* fuoco() {
    return QApplication::focusWidget();
}

} // namespace

// Lets QTest data columns and QFETCH carry these types.
Q_DECLARE_METATYPE(Guasto)
Q_DECLARE_METATYPE(Finestra)
Q_DECLARE_METATYPE(Atteso)

class TestFileGuasti : public QObject {
    Q_OBJECT
  private slots:
    void finestraSuFileGuasto_data();
    void finestraSuFileGuasto();
    void daUtenteComune_data();
    void daUtenteComune();

  private:
    void verificaErrore(const DialoghiScriptati::Box& box, const Atteso& atteso);
};

// Turns the per-damage table below into one test row per window.
void TestFileGuasti::finestraSuFileGuasto_data() {
    QTest::addColumn<Guasto>("guasto");
    QTest::addColumn<Finestra>("finestra");
    QTest::addColumn<Atteso>("caricamento");
    QTest::addColumn<Atteso>("scrittura"); // number 0: no write is tried

    // Loading expectations for all five windows, then write expectations for the four that can
    // write; frm_Avvio never writes, so it has no write field.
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
        {Guasto::MittenteVuoto, SenzaMittente, Nessuno, Nessuno, SenzaMittente, Nessuno, Nessuno,
         Nessuno, NessunRecord, Nessuno},
        {Guasto::ColonnaIntera, Nessuno, CapIntero, CapIntero, Nessuno, CapIntero, CapIntero,
         Nessuno, Nessuno, Nessuno},
        {Guasto::ColonnaNumerica, CapNumerico, Nessuno, Nessuno, CapNumerico, Nessuno, Nessuno,
         Nessuno, CapNumerico, Nessuno},
        {Guasto::FileIlleggibile, Illeggibile, Illeggibile, Illeggibile, Illeggibile, Illeggibile,
         Illeggibile, Nessuno, Illeggibile, Nessuno},
        {Guasto::WalCartellaSolaLettura, WalSolaLettura, WalSolaLettura, WalSolaLettura,
         WalSolaLettura, WalSolaLettura, WalSolaLettura, Nessuno, WalSolaLettura, Nessuno},
    };
    // Example: the Vuoto case yields the row "file di 0 byte, frmMittente", which expects
    // SenzaTabellaMittente on loading and again on the write.
    for (const Caso& c : casi) {
        const auto riga = [&](Finestra f, const Atteso& carica, const Atteso& scrive) {
            QTest::addRow("%s, %s", nomeGuasto(c.g), nomeFinestra(f))
                << c.g << f << carica << scrive;
        };
        // The start window is given Nessuno, so no write is ever tried there.
        riga(Finestra::Avvio, c.avvio, Nessuno);
        riga(Finestra::Inserimento, c.inserimento, c.scritturaInserimento);
        riga(Finestra::Elenco, c.elenco, c.scritturaElenco);
        riga(Finestra::Mittente, c.mittente, c.scritturaMittente);
        riga(Finestra::Ricerca, c.ricerca, c.scritturaRicerca);
    }
}

// The box must be titled Errore with only an Ok button, and its text must start with "Errore  N
// generato da Archivio\r" (two spaces, then a carriage return), e.g. "Errore  3051 …" for
// SolaLettura. A failing QCOMPARE here returns only from this helper, so callers must check
// QTest::currentTestFailed.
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

    // A fresh database with the two Libro rows; every existing Mittente row gets the name 'ROSSI
    // MARIO'.
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'ROSSI MARIO'"));
    // Normally the database file, but redirected for Mancante.
    QString percorso = db.percorso();
    // Declared before the switch so it stays in scope for the whole test, after the windows close.
    SolaLetturaProva solaLettura;
    switch (guasto) {
    case Guasto::Mancante:
        // The folder Manca is never created, so neither the file nor its folder exists.
        percorso = db.cartella() + QStringLiteral("/Manca/Rubrica.mdb");
        break;
    case Guasto::Vuoto:
    case Guasto::Testo:
    case Guasto::Troncato: {
        // Vuoto leaves this empty, so the truncating write below leaves a 0-byte file.
        QByteArray contenuto;
        if (guasto == Guasto::Testo) {
            contenuto = "COGNOME;TELEFONO\nROSSI MARIO;02 123456\n";
        } else if (guasto == Guasto::Troncato) {
            // Enough rows for several pages: half the file leaves tables cut off.
            QList<QStringList> molte;
            // 400 rows, each with a 60-character note, push the file past four blocks of 4096
            // bytes, which the size check confirms before the file is cut to its first half.
            for (int i = 0; i < 400; ++i) {
                molte << QStringList{QStringLiteral("COGNOME %1").arg(i), {}, {}, {}, {}, {}, {},
                                     QString(60, QLatin1Char('x'))};
            }
            db.aggiungiRighe(molte);
            const QByteArray intero = db.byte();
            QVERIFY(intero.size() > 4 * 4096);
            contenuto = intero.left(intero.size() / 2);
        }
        // Overwrites the database file in place; Truncate drops whatever followed the new content.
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
    // Leaves Rubrica with seven columns; the windows reading Rubrica report the missing TELEFONO.
    case Guasto::SetteColonne:
        db.esegui(QStringLiteral("ALTER TABLE Rubrica DROP COLUMN TELEFONO"));
        break;
    case Guasto::ColonnaIntera:
        db.esegui(conTipo(
            QStringLiteral("Rubrica"),
            {"COGNOME", "ATTIVITA", "TELEFONO", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "NOTE"},
            QStringLiteral("CAP"), QStringLiteral("INTEGER")));
        break;
    case Guasto::ColonnaNumerica:
        db.esegui(conTipo(QStringLiteral("Mittente"),
                          {"Mittente", "Indirizzo", "Cap", "Citta", "Provincia"},
                          QStringLiteral("Cap"), QStringLiteral("NUMERIC")));
        break;
    // Nothing is changed yet: the file is made unreadable only after the byte snapshot below,
    // which must still read it.
    case Guasto::FileIlleggibile:
        break;
    case Guasto::WalCartellaSolaLettura:
        // Switches the journal to WAL, then shares the folder branch below, so the folder holding
        // the file becomes read-only.
        db.esegui(QStringLiteral("PRAGMA journal_mode = WAL"));
        [[fallthrough]];
    case Guasto::FileSolaLettura:
    case Guasto::CartellaSolaLettura: {
        // True for both folder cases; only FileSolaLettura makes the file itself read-only.
        const bool cartella = guasto != Guasto::FileSolaLettura;
        // When imposta returns false, the run is skipped rather than failed; the skip message
        // names running as root as the cause.
        if (!solaLettura.imposta(cartella ? db.cartella() : percorso, cartella)) {
            QSKIP("Running as root without the immutable attribute (chattr +i): a read-only "
                  "file or folder cannot be made here.");
        }
        break;
    }
    case Guasto::MittenteVuoto:
        // Empties the sender table but keeps it, unlike SenzaMittente.
        db.esegui(QStringLiteral("DELETE FROM Mittente"));
        break;
    }
    // State before any window opens; the end of the test requires the file to be found unchanged
    // against it.
    const bool esisteva = QFile::exists(percorso);
    const QByteArray prima = esisteva ? db.byte() : QByteArray();
    // Optional so the unreadable state exists only for FileIlleggibile and can be ended by reset
    // before the final read.
    std::optional<IlleggibileProva> illeggibile;
    if (guasto == Guasto::FileIlleggibile) {
        illeggibile.emplace(db.cartella(), percorso);
    }

    // Records every message box shown and hands out the answers queued with rispondi.
    DialoghiScriptati dialoghi;
    // Running count of Errore boxes expected so far, from loading and from writes together.
    int errori = 0;
    // Counts every Errore box seen so far and compares with attesi; on a mismatch the message
    // lists all titles and the last box's text. Only the most recent Errore box is checked against
    // atteso.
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
            // Walks back from the newest box, so the latest error is checked; earlier ones were
            // checked when they appeared.
            for (qsizetype i = dialoghi.boxes.size() - 1; i >= 0; --i) {
                if (dialoghi.boxes[i].titolo == QStringLiteral("Errore")) {
                    verificaErrore(dialoghi.boxes[i], atteso);
                    break;
                }
            }
        }
    };
    // The window loaded and shown, then the error boxes of its loading checked.
    const auto mostrata = [&](QWidget* w, const std::function<void()>& carica) {
        // Loading happens before show; a failed load adds exactly one expected box. Example:
        // FileMancante on frmRub makes errori 1, and that box must start "Errore  3024".
        carica();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        errori += caricamento.numero ? 1 : 0;
        controllaErrori(errori, caricamento);
    };

    switch (finestra) {
    case Finestra::Avvio: {
        frm_Avvio w(percorso);
        // Records fineProgramma so the test can check that Esc ends the program exactly once.
        QSignalSpy fine(&w, &frm_Avvio::fineProgramma);
        mostrata(&w, [&] { w.carica(); });
        // A failed check inside mostrata returns only from that lambda, so each window stops here
        // itself.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The menu is whole all the same, and works.
        auto* menu = w.findChild<QListWidget*>(QStringLiteral("List1"));
        // Even after a failed load the menu has seven entries and holds focus; Down reaches row 1
        // and Up returns to row 0 before Esc is pressed.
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
        mostrata(&w, [&] { w.carica(); });
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(w.windowTitle(), QStringLiteral("Inserimento dati"));
        // Only rows expecting a write error type into the first field, answer Si to the save
        // question and click CMDSAVE; one more Errore box must follow.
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
        // Held through QPointer because Esc is expected to delete the window, which w.isNull
        // confirms at the end; after an early failure it is deleted by hand instead.
        QPointer<frmElenc> w(new frmElenc(percorso));
        mostrata(w.data(), [&] { w->carica(); });
        if (QTest::currentTestFailed()) {
            delete w.data();
            return;
        }
        auto* lista = w->findChild<QListView*>(QStringLiteral("List1"));
        if (caricamento.numero) {
            // A failed load leaves the title without any count.
            QCOMPARE(w->windowTitle(), QStringLiteral("Elenco:"));
        }
        if (scrittura.numero) {
            // Return opens the selected row into the DATO fields; Esc with the edit pending raises
            // the save question, answered Si, and the write fails.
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
            // The second Esc is answered No, so the edit is discarded and the row closes.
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
        // With no row open, Esc closes the window itself.
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QTRY_VERIFY(w.isNull());
        break;
    }
    case Finestra::Mittente: {
        frmMittente w(percorso);
        mostrata(&w, [&] { w.carica(); });
        if (QTest::currentTestFailed()) {
            return;
        }
        if (scrittura.numero) {
            auto* nome = w.findChild<QLineEdit*>(QStringLiteral("txtMitt(0)"));
            QTRY_COMPARE(fuoco(), nome);
            QTest::keyClicks(nome, QStringLiteral("VERDI LUCA"));
            // The save click here is answered Ok, unlike the Si used by the other windows.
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
        // errori is unchanged, so closing must add no Errore box.
        controllaErrori(errori, scrittura.numero ? scrittura : caricamento);
        break;
    }
    case Finestra::Ricerca: {
        // Search settings are read through Modulo1 statics, so they are set before the window is
        // built; "ROSSI" matches the first Libro row, and exact search is chosen.
        Modulo1::TestoRicerca = QStringLiteral("ROSSI");
        Modulo1::RicercaLibera = false;
        frmRicerca w(percorso);
        mostrata(&w, [&] { w.carica(); });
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
        // Focus may be null at this point, so Esc then goes to the window itself.
        QTest::keyClick(fuoco() ? fuoco() : &w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // Closing the search window clears the shared search text.
        QCOMPARE(Modulo1::TestoRicerca, QString());
        break;
    }
    }
    // Every answer queued with rispondi must have been used by a box.
    QCOMPARE(dialoghi.risposteRimaste(), 0);
    // Ends the unreadable state, with file-system uid back to root and modes restored, so the
    // comparison below can read the file.
    illeggibile.reset();
    // Only read, or a write refused: the file is as it was, and a missing one stays missing.
    QCOMPARE(QFile::exists(percorso), esisteva);
    if (esisteva) {
        QVERIFY(db.byte() == prima);
    }
}

// Each row gives folder mode, file mode, whether WAL is on, and the expected output with %1
// standing for the database path.
void TestFileGuasti::daUtenteComune_data() {
    QTest::addColumn<int>("modoCartella");
    QTest::addColumn<int>("modoFile");
    QTest::addColumn<bool>("wal");
    QTest::addColumn<QString>("atteso"); // %1: the file

    QTest::newRow("file leggibile") << 0755 << 0644 << false << QStringLiteral("OK 1");
    QTest::newRow("file illeggibile")
        << 0755 << 0 << false << QStringLiteral("ERRORE 3051 ") + TestoIlleggibile;
    // Mode 0600 lets only the owner read, so a process running as another user is refused.
    QTest::newRow("file di un altro utente")
        << 0755 << 0600 << false << QStringLiteral("ERRORE 3051 ") + TestoIlleggibile;
    QTest::newRow("WAL in cartella di sola lettura")
        << 0555 << 0644 << true << QStringLiteral("ERRORE 3051 ") + TestoWal;
    // A writable folder and file let the WAL files be created, so the open succeeds.
    QTest::newRow("WAL in cartella scrivibile") << 0777 << 0666 << true << QStringLiteral("OK 1");
}

// A record source opened by a user who is not root, with no way round the permissions: as
// "nobody" when the tests run as root.
void TestFileGuasti::daUtenteComune() {
    // A helper copied beside the database is run under another user when root, or as itself
    // otherwise; its output must match the row and the file must stay unchanged.
    QFETCH(int, modoCartella);
    QFETCH(int, modoFile);
    QFETCH(bool, wal);
    QFETCH(QString, atteso);
    DatabaseProva db;
    // One row with only the COGNOME field set.
    db.aggiungiRighe({{"ROSSI"}});
    if (wal) {
        db.esegui(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    // Taken before the modes change, while the file is still readable.
    const QByteArray prima = db.byte();
    // Beside the file: the build's folder may be closed to other users.
    const QString programma = db.cartella() + QStringLiteral("/apri_prova");
    QVERIFY(QFile::copy(QStringLiteral(CARTELLA_STRUMENTI "/apri_prova"), programma));
    // Mode 0755 so the other user can run the copy.
    chmod(programma.toLocal8Bit().constData(), 0755);
    chmod(db.percorso().toLocal8Bit().constData(), static_cast<mode_t>(modoFile));
    // Folder mode set last: the chmod calls before it still need to reach items inside the folder.
    chmod(db.cartella().toLocal8Bit().constData(), static_cast<mode_t>(modoCartella));
    const QStringList argomenti{db.percorso(), QStringLiteral("Rubrica")};
    QProcess processo;
    if (geteuid() == 0) {
        // setpriv runs the helper with real and effective uid and gid 65534 and no supplementary
        // groups, so no group permission grants access.
        processo.start(QStringLiteral("setpriv"),
                       QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", programma} +
                           argomenti);
    } else {
        processo.start(programma, argomenti);
    }
    // Waits up to 30000 ms; the modes are restored before any check, because a failing QVERIFY
    // returns at once and would leave the folder and file with the row's modes.
    const bool finito = processo.waitForFinished(30000);
    chmod(db.cartella().toLocal8Bit().constData(), 0700);
    chmod(db.percorso().toLocal8Bit().constData(), 0600);
    QVERIFY(finito);
    // Output is trimmed, so a trailing newline does not matter; %1 is filled with the database
    // path.
    QCOMPARE(QString::fromUtf8(processo.readAllStandardOutput()).trimmed(),
             atteso.arg(db.percorso()));
    // Opening as another user, whether it succeeds or fails, must leave the database bytes as they
    // were.
    QCOMPARE(db.byte(), prima);
}

QTEST_MAIN(TestFileGuasti)
#include "test_file_guasti.moc"
