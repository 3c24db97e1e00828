#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void menuESceltaRicerca();
};

void TestShell::menuESceltaRicerca() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frm_Avvio w(db.percorso());
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* lista = w.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("testoricerche"));
    QCOMPARE(lista->count(), 7);
    QVERIFY(lista->hasFocus());
    QTest::keyClick(lista, Qt::Key_Down);
    QTest::keyClick(lista, Qt::Key_Down);
    QVERIFY(box->isVisible());
    QTest::keyClick(lista, Qt::Key_Return);
    QVERIFY(box->hasFocus());
    QCOMPARE(Modulo1::RicercaLibera, false);
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QVERIFY(lista->hasFocus());
    QSignalSpy fine(&w, &frm_Avvio::fineProgramma);
    QTest::keyClick(lista, Qt::Key_Escape);
    QCOMPARE(fine.count(), 1);
    QCOMPARE(dialoghi.boxes.size(), 0);
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
