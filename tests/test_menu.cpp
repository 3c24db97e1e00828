// The main menu's items that open the other windows, and the sender printout.
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/Tasti.h"
#include "printing/SuperficieRegistrata.h"
#include "shell/frm_Avvio.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

namespace {

enum Voce { Inserimento, Elenco, RicercaCognome, RicercaLibera, InserisciMittente, StampaMittente };

class Avvio {
  public:
    explicit Avvio(const DatabaseProva& db) : finestra(db.percorso()) {
        finestra.carica();
        finestra.show();
        finestra.activateWindow();
        lista = finestra.findChild<QListWidget*>(QStringLiteral("List1"));
    }
    bool attiva() { return QTest::qWaitForWindowActive(&finestra); }
    // The menu active again (a closed window leaves no active one), then Enter on the item.
    void scegli(Voce voce) {
        finestra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&finestra));
        lista->setFocus();
        lista->setCurrentRow(voce);
        QTest::keyClick(lista, Qt::Key_Return);
    }
    frm_Avvio finestra;
    QListWidget* lista = nullptr;
};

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
};

void TestMenu::inserimentoAspettaLaFinestra() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    dialoghi.rispondi(Risposta::No);
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    QString vista;
    QuandoModale([&](QWidget* modale) {
        vista = modale->objectName();
        Digita(QApplication::focusWidget(), QStringLiteral("verdi anna"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    });
    avvio.scegli(Inserimento);
    // The menu's Enter returns only once the entry window has closed.
    QCOMPARE(vista, QStringLiteral("frmRub"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(db.righeRubrica().size(), 1);
    QCOMPARE(db.righeRubrica().first().first(), QStringLiteral("VERDI ANNA"));
}

void TestMenu::elencoUnaSolaFinestra() {
    DatabaseProva db;
    db.aggiungiRighe({{QStringLiteral("ROSSI")}, {QStringLiteral("BIANCHI")}});
    DialoghiScriptati dialoghi;
    Avvio avvio(db);
    QVERIFY(avvio.attiva());
    avvio.scegli(Elenco);
    QPointer<QWidget> elenco = finestraDiNome(QStringLiteral("frmElenc"));
    QVERIFY(elenco);
    QVERIFY(elenco->windowTitle().startsWith(QStringLiteral("Elenco: 2 records.")));
    // Without waiting: the menu stays usable, and choosing again raises the same window.
    QVERIFY(!elenco->isModal());
    avvio.scegli(Elenco);
    QCOMPARE(finestraDiNome(QStringLiteral("frmElenc")), elenco.data());
    int quante = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        quante += w->objectName() == QLatin1String("frmElenc") && w->isVisible();
    }
    QCOMPARE(quante, 1);
    // Esc closes it; the next choice opens a new one.
    elenco->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elenco));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(elenco.isNull());
    avvio.scegli(Elenco);
    QVERIFY(finestraDiNome(QStringLiteral("frmElenc")));
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestMenu::mittenteSalvatoSiStampa() {
    DatabaseProva db;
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

QTEST_MAIN(TestMenu)
#include "test_menu.moc"
