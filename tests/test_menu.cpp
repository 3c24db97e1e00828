// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu's items that open the other windows, and the sender printout.
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/Tasti.h"
#include "comune/VociMenu.h"
#include "printing/SuperficieRegistrata.h"
#include "shell/frm_Avvio.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

namespace {

// Opens the main menu on the test database's file and keeps the window and its list for one test;
// both live as long as the Avvio object, so each test's menu goes away when the test returns.
class Avvio {
  public:
    // carica runs before show, and the child named "List1" is looked up once afterwards; scegli
    // and fineConRigaAperta both use that cached pointer.
    explicit Avvio(const DatabaseProva& db) : finestra(db.percorso()) {
        finestra.carica();
        finestra.show();
        finestra.activateWindow();
        lista = finestra.findChild<QListWidget*>(QStringLiteral("List1"));
    }
    // QTest sends keys to the focused widget of the active window, so every test checks this
    // before typing.
    bool attiva() { return QTest::qWaitForWindowActive(&finestra); }
    // The menu active again (a closed window leaves no active one), then Enter on the item.
    void scegli(VoceMenu voce) {
        finestra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&finestra));
        lista->setFocus();
        // The VoceMenu value is used directly as the row number, so each enumerator must equal its
        // item's position in the list.
        lista->setCurrentRow(voce);
        // For an item whose window is modal, the click returns only once that window has closed,
        // which is why handlers for QuandoModale are set up before this call.
        QTest::keyClick(lista, Qt::Key_Return);
    }
    frm_Avvio finestra;
    QListWidget* lista = nullptr;
};

// Returns the first visible top-level widget with that object name, or nullptr; a hidden window
// with the name is passed over, so one closed but not yet destroyed does not count.
QWidget* finestraDiNome(const QString& nome) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == nome && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

class TestMenu : public QObject {
    Q_OBJECT
  private slots:
    void inserimentoAspettaLaFinestra();
    void elencoUnaSolaFinestra();
    void mittenteSalvatoSiStampa();
    void stampaMittenteSenzaRiga();
    void fineConRigaAperta_data();
    void fineConRigaAperta();
};

void TestMenu::inserimentoAspettaLaFinestra() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::No);
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    QString vista;
    // The handler runs inside the modal window: it records which window opened, types into the
    // focused field and presses Alt+S.
    QuandoModale([&](QWidget* modale) {
        vista = modale->objectName();
        Digita(QApplication::focusWidget(), QStringLiteral("verdi anna"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    });
    avvio.scegli(Inserimento);
    // The menu's Enter returns only once the entry window has closed.
    QCOMPARE(vista, QStringLiteral("frmRub"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // One row is stored, with the name typed in lower case saved in capitals, all before scegli
    // returned.
    QCOMPARE(db.righeRubrica().size(), 1);
    QCOMPARE(db.righeRubrica().first().first(), QStringLiteral("VERDI ANNA"));
}

void TestMenu::elencoUnaSolaFinestra() {
    DatabaseProva db;
    // Two rows, so the title below starts with "Elenco: 2 records."
    db.aggiungiRighe({{QStringLiteral("ROSSI")}, {QStringLiteral("BIANCHI")}});
    DialoghiScriptati dialoghi;
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    avvio.scegli(Elenco);
    // A QPointer turns null once the window is destroyed, which the Esc step below waits for.
    QPointer<QWidget> elenco = finestraDiNome(QStringLiteral("frmElenc"));
    QVERIFY(elenco);
    QVERIFY(elenco->windowTitle().startsWith(QStringLiteral("Elenco: 2 records.")));
    // Without waiting: the menu stays usable, and choosing again raises the same window.
    QVERIFY(!elenco->isModal());
    avvio.scegli(Elenco);
    QCOMPARE(finestraDiNome(QStringLiteral("frmElenc")), elenco.data());
    int quante = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The comparison adds 1 for each visible list window and 0 for any other.
        quante += w->objectName() == QLatin1String("frmElenc") && w->isVisible();
    }
    QCOMPARE(quante, 1);
    // Esc closes it; the next choice opens a new one.
    elenco->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elenco));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // QTRY_VERIFY keeps processing events until the pointer is null, since the window may be
    // destroyed after the key event has returned.
    QTRY_VERIFY(elenco.isNull());
    avvio.scegli(Elenco);
    QVERIFY(finestraDiNome(QStringLiteral("frmElenc")));
    // None of these steps shows a message box.
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestMenu::mittenteSalvatoSiStampa() {
    DatabaseProva db;
    // The stored sender gets known values, so the printout below shows which fields come from the
    // save and which were already there.
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'VECCHIO', Indirizzo = 'VIA UNO 1', "
                             "Cap = '10100', Citta = 'TORINO', Provincia = 'TO'"));
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    Avvio avvio(db);
    QVERIFY(avvio.attiva());

    // The sender window, modal: a new name saved with OK.
    dialoghi.rispondi(Risposta::Ok);
    QString vista;
    QuandoModale([&](QWidget* modale) {
        vista = modale->objectName();
        Digita(QApplication::focusWidget(), QStringLiteral("NUOVO"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    avvio.scegli(InserisciMittente);
    QCOMPARE(vista, QStringLiteral("frmMittente"));
    QCOMPARE(db.leggi(QStringLiteral("SELECT Mittente FROM Mittente")),
             QList<QStringList>{{QStringLiteral("NUOVO")}});

    // The reminder first, then the sender as stored now.
    dialoghi.rispondi(Risposta::Ok);
    avvio.scegli(StampaMittente);
    QCOMPARE(dialoghi.boxes.last().testo,
             QStringLiteral("Assicurarsi che la stampante sia accesa"));
    QCOMPARE(dialoghi.boxes.last().titolo, QStringLiteral("Taccuvelo"));
    QCOMPARE(registro.consegnati().size(), 1);
    // The third line joins Cap, Citta and Provincia as "10100 TORINO (TO)"; the address keeps its
    // earlier value, since only the name was typed.
    QCOMPARE(registro.consegnati().first().righe(),
             (QStringList{QStringLiteral("NUOVO"), QStringLiteral("VIA UNO 1"),
                          QStringLiteral("10100 TORINO (TO)")}));
}

void TestMenu::stampaMittenteSenzaRiga() {
    DatabaseProva db;
    db.esegui(QStringLiteral("DELETE FROM Mittente"));
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    // With the Mittente table empty, the menu already shows one "Errore" box while starting, so
    // after printing the reminder is box 1 and the print failure is box 2.
    QCOMPARE(dialoghi.titoli(), QStringList{QStringLiteral("Errore")});
    avvio.scegli(StampaMittente);
    // The reminder, then the printout's own failure; nothing printed.
    QCOMPARE(dialoghi.boxes.size(), 3);
    QCOMPARE(dialoghi.boxes[1].testo, QStringLiteral("Assicurarsi che la stampante sia accesa"));
    QCOMPARE(dialoghi.boxes[2].titolo, QStringLiteral("Errore"));
    QVERIFY(dialoghi.boxes[2].testo.contains(
        QStringLiteral("Non c'è un mittente da stampare: la tabella Mittente del database è "
                       "vuota.")));
    QVERIFY(registro.consegnati().isEmpty());
}

// The three ways fineConRigaAperta ends the program: Esc on the menu list, the Uscita item, or
// closing the menu window.
enum Fine { ConEsc, ConUscita, ConChiusura };

void TestMenu::fineConRigaAperta_data() {
    QTest::addColumn<int>("fine");
    QTest::addColumn<bool>("modifica");
    QTest::addColumn<int>("risposta");
    QTest::addColumn<QString>("attivita"); // what the book holds afterwards
    // Each row gives how the program ends, whether the open field is changed, the queued answer
    // and the ATTIVITA stored afterwards; with nothing changed no question appears, so the Sì in
    // the last row is never used.
    QTest::newRow("Esc, Sì") << int(ConEsc) << true << int(Risposta::Si) << "IDRAULICO";
    QTest::newRow("Esc, No") << int(ConEsc) << true << int(Risposta::No) << "FABBRO";
    QTest::newRow("Uscita, Sì") << int(ConUscita) << true << int(Risposta::Si) << "IDRAULICO";
    QTest::newRow("pulsante di chiusura, Sì")
        << int(ConChiusura) << true << int(Risposta::Si) << "IDRAULICO";
    QTest::newRow("pulsante di chiusura, No")
        << int(ConChiusura) << true << int(Risposta::No) << "FABBRO";
    QTest::newRow("nulla di cambiato") << int(ConEsc) << false << int(Risposta::Si) << "FABBRO";
}

// The program ends from the menu while the list window has a row open: what the user typed
// there is saved or dropped as the save question is answered, never lost without a word.
void TestMenu::fineConRigaAperta() {
    QFETCH(int, fine);
    QFETCH(bool, modifica);
    QFETCH(int, risposta);
    QFETCH(QString, attivita);
    DatabaseProva db;
    db.aggiungiRighe({{QStringLiteral("ROSSI"), QStringLiteral("FABBRO")}});
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta(risposta));
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    QSignalSpy finito(&avvio.finestra, &frm_Avvio::fineProgramma);
    avvio.scegli(Elenco);
    QPointer<QWidget> elenco = finestraDiNome(QStringLiteral("frmElenc"));
    QVERIFY(elenco);
    elenco->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elenco));
    // Enter on the list window opens the row for editing; the field "DATO(1)" holds the row's
    // second value, FABBRO, which the final query reads as ATTIVITA.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* campo = elenco->findChild<QLineEdit*>(QStringLiteral("DATO(1)"));
    QVERIFY(campo && campo->isVisible());
    if (modifica) {
        // Selecting everything first makes the typing replace FABBRO instead of adding to it.
        campo->selectAll();
        Digita(campo, QStringLiteral("IDRAULICO"));
    }

    // The menu is made active again so the Esc below reaches its list rather than the list window.
    avvio.finestra.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&avvio.finestra));
    if (fine == ConEsc) {
        avvio.lista->setFocus();
        QTest::keyClick(avvio.lista, Qt::Key_Escape);
    } else if (fine == ConUscita) {
        avvio.scegli(Uscita);
    } else {
        // close() returns true only if the window accepted the close event.
        QVERIFY(avvio.finestra.close());
    }
    // Whichever way the program ends, the menu signals the end exactly once.
    QCOMPARE(finito.size(), 1);
    // The save question is asked only when the field was changed, once, with Sì and No buttons;
    // the answer decides whether IDRAULICO reaches the database.
    QCOMPARE(dialoghi.boxes.size(), modifica ? 1 : 0);
    if (modifica) {
        QCOMPARE(dialoghi.boxes[0].testo,
                 QStringLiteral("Salvare le modifiche al record? (ALT+S=SI) (ALT+N=NO)"));
        QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::SiNo);
    }
    QCOMPARE(db.leggi(QStringLiteral("SELECT ATTIVITA FROM Rubrica")),
             QList<QStringList>{{attivita}});
}

QTEST_MAIN(TestMenu)
#include "test_menu.moc"
