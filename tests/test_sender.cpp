// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "finestre/CampiLegati.h"
#include "sender/frmMittente.h"
#include "shell/Geometria.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString TitoloCognome = QStringLiteral("Devi inserire almeno un dato nel campo cognome");
const QString TitoloSalvare = QStringLiteral("Salvare le modifiche?");
const QString TestoSalvare = QStringLiteral("Scegliere Ok o Annulla");
const QStringList Mittente{"ROSSI MARIO", "VIA ROMA 1", "00100", "ROMA", "RM"};

QLineEdit* editor(const frmMittente& w, int n) {
    return w.findChild<QLineEdit*>(QStringLiteral("txtMitt(%1)").arg(n));
}

QStringList testi(const frmMittente& w) {
    QStringList t;
    for (int n = 0; n < 5; ++n) {
        t << editor(w, n)->text();
    }
    return t;
}

QPushButton* pulsante(const frmMittente& w, const char* nome) {
    return w.findChild<QPushButton*>(QLatin1String(nome));
}

QWidget* fuoco() {
    return QApplication::focusWidget();
}

// The sender table as read through a connection of its own: rowid first.
QList<QStringList> righeMittente(const DatabaseProva& db) {
    return db.leggi(QStringLiteral("SELECT rowid, * FROM Mittente ORDER BY rowid"));
}

QList<QStringList> conRowid(const QString& rowid, const QStringList& riga) {
    return {QStringList{rowid} + riga};
}

enum class ModoSalvataggio { Esc, ClicSalva, AltS };

// Esc, a click on SALVA or Alt+S; the button's own click comes a moment after Alt+S.
void salva(frmMittente& w, ModoSalvataggio modo) {
    switch (modo) {
    case ModoSalvataggio::Esc:
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        break;
    case ModoSalvataggio::ClicSalva:
        QTest::mouseClick(pulsante(w, "CMDSAVE"), Qt::LeftButton);
        break;
    case ModoSalvataggio::AltS:
        QTest::keyClick(fuoco(), Qt::Key_S, Qt::AltModifier);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(ModoSalvataggio)
Q_DECLARE_METATYPE(Risposta)

class TestSender : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void disposizione_data();
    void disposizione();
    void aperturaMostraIlMittente();
    void escSubitoNonChiede();
    void salvaSulPosto_data();
    void salvaSulPosto();
    void annullaRipristina_data();
    void annullaRipristina();
    void cancellaPoiEsc();
    void invioNonSalva();
    void pulsanteChiusuraComeEsc_data();
    void pulsanteChiusuraComeEsc();
    void senzaRigaMittente();
    void scritturaRifiutata();

  private:
    void apri(frmMittente& w);
    std::unique_ptr<DatabaseProva> mDb;
};

void TestSender::init() {
    mDb = std::make_unique<DatabaseProva>();
    mDb->esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'ROSSI MARIO', "
                               "Indirizzo = 'VIA ROMA 1', Cap = '00100', Citta = 'ROMA', "
                               "Provincia = 'RM'"));
}

void TestSender::apri(frmMittente& w) {
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(fuoco(), editor(w, 0));
}

void TestSender::disposizione_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QRect>("twip");
    QTest::addColumn<int>("lunghezza");
    QTest::addColumn<QString>("etichetta");
    QTest::addColumn<QRect>("twipEtichetta");
    QTest::newRow("txtMitt(0)") << 0 << QRect(120, 240, 6135, 375) << 32 << "Cognome e Nome"
                                << QRect(120, 0, 3855, 255);
    QTest::newRow("txtMitt(1)") << 1 << QRect(120, 960, 6135, 375) << 33 << "Indirizzo"
                                << QRect(120, 720, 1815, 255);
    QTest::newRow("txtMitt(2)") << 2 << QRect(120, 1680, 1455, 375) << 5 << "Cap"
                                << QRect(120, 1440, 1455, 255);
    QTest::newRow("txtMitt(3)") << 3 << QRect(1680, 1680, 3975, 375) << 25 << "Città"
                                << QRect(1680, 1440, 1455, 255);
    QTest::newRow("txtMitt(4)") << 4 << QRect(5760, 1680, 495, 375) << 2 << "Pr."
                                << QRect(5760, 1440, 495, 255);
}

void TestSender::disposizione() {
    QFETCH(int, n);
    QFETCH(QRect, twip);
    QFETCH(int, lunghezza);
    QFETCH(QString, etichetta);
    QFETCH(QRect, twipEtichetta);
    frmMittente w(mDb->percorso());
    auto* e = editor(w, n);
    QVERIFY(e);
    QCOMPARE(e->geometry(), RettangoloTwip(twip.x(), twip.y(), twip.width(), twip.height()));
    QCOMPARE(qobject_cast<CasellaRiga*>(e)->lunghezzaMassima(), lunghezza);
    auto* l = w.findChild<QLabel*>(QStringLiteral("Label1(%1)").arg(n));
    QVERIFY(l);
    QCOMPARE(l->text(), etichetta);
    QCOMPARE(l->geometry(), RettangoloTwip(twipEtichetta.x(), twipEtichetta.y(),
                                           twipEtichetta.width(), twipEtichetta.height()));
    QCOMPARE(l->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(l->font().pointSizeF(), 12.0);
    QVERIFY(l->font().bold());
    QVERIFY(!l->autoFillBackground());
}

void TestSender::aperturaMostraIlMittente() {
    DialoghiScriptati dialoghi;
    frmMittente w(mDb->percorso());
    apri(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("Inserisci Mittente"));
    QCOMPARE(w.size(), QSize(Twip(6360), Twip(3045)));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(pulsante(w, "CMDSAVE")->text(), QStringLiteral("&SALVA"));
    QCOMPARE(pulsante(w, "CMDSAVE")->geometry(), RettangoloTwip(0, 2520, 3135, 495));
    QCOMPARE(pulsante(w, "CMDCANCEL")->text(), QStringLiteral("&CANCELLA"));
    QCOMPARE(pulsante(w, "CMDCANCEL")->geometry(), RettangoloTwip(3120, 2520, 3135, 495));
    auto* barra = w.findChild<QWidget*>(QStringLiteral("Data1"));
    QVERIFY(barra && barra->isVisible());
    QCOMPARE(barra->geometry(), RettangoloTwip(120, 2160, 6135, 345));
    QCOMPARE(barra->findChild<QLabel*>(QStringLiteral("didascalia"))->text(),
             QStringLiteral("Data1"));

    QCOMPARE(testi(w), Mittente);
    QCOMPARE(dialoghi.boxes.size(), 0);
    // The name is selected at once; each editor Tab reaches selects its whole text.
    QCOMPARE(editor(w, 0)->selectedText(), Mittente[0]);
    for (int n = 1; n < 5; ++n) {
        QTest::keyClick(fuoco(), Qt::Key_Tab);
        QCOMPARE(fuoco(), editor(w, n));
        QCOMPARE(editor(w, n)->selectedText(), Mittente[n]);
    }
    QTest::keyClick(fuoco(), Qt::Key_Tab);
    QCOMPARE(fuoco(), pulsante(w, "CMDSAVE"));
    QTest::keyClick(fuoco(), Qt::Key_Tab);
    QCOMPARE(fuoco(), pulsante(w, "CMDCANCEL"));
}

void TestSender::escSubitoNonChiede() {
    DialoghiScriptati dialoghi;
    const QByteArray prima = mDb->byte();
    frmMittente w(mDb->percorso());
    apri(w);
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
    QCOMPARE(mDb->byte(), prima);
}

void TestSender::salvaSulPosto_data() {
    QTest::addColumn<int>("campo");
    QTest::addColumn<QString>("digitato");
    QTest::addColumn<ModoSalvataggio>("modo");
    QTest::addColumn<QStringList>("atteso");
    QTest::newRow("indirizzo con apostrofo, SALVA")
        << 1 << "via dell'orto 3" << ModoSalvataggio::ClicSalva
        << QStringList{"ROSSI MARIO", "via dell`orto 3", "00100", "ROMA", "RM"};
    QTest::newRow("nome di spazi, Esc") << 0 << "   " << ModoSalvataggio::Esc
                                        << QStringList{"   ", "VIA ROMA 1", "00100", "ROMA", "RM"};
    QTest::newRow("nome con apostrofo, Esc")
        << 0 << "D'Amico Lia" << ModoSalvataggio::Esc
        << QStringList{"D`Amico Lia", "VIA ROMA 1", "00100", "ROMA", "RM"};
    QTest::newRow("cap oltre il limite, Alt+S")
        << 2 << "2012345" << ModoSalvataggio::AltS
        << QStringList{"ROSSI MARIO", "VIA ROMA 1", "20123", "ROMA", "RM"};
    QTest::newRow("provincia, Esc")
        << 4 << "mi" << ModoSalvataggio::Esc
        << QStringList{"ROSSI MARIO", "VIA ROMA 1", "00100", "ROMA", "mi"};
}

void TestSender::salvaSulPosto() {
    QFETCH(int, campo);
    QFETCH(QString, digitato);
    QFETCH(ModoSalvataggio, modo);
    QFETCH(QStringList, atteso);
    const QString rowid = righeMittente(*mDb).at(0).at(0);
    DialoghiScriptati dialoghi;
    frmMittente w(mDb->percorso());
    apri(w);
    for (int n = 0; n < campo; ++n) {
        QTest::keyClick(fuoco(), Qt::Key_Tab);
    }
    QCOMPARE(fuoco(), editor(w, campo));
    // The whole text is selected: typing replaces it.
    QTest::keyClicks(fuoco(), digitato);
    dialoghi.rispondi(Risposta::Ok);
    salva(w, modo);
    QTRY_COMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].titolo, TitoloSalvare);
    QCOMPARE(dialoghi.boxes[0].testo, TestoSalvare);
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::OkAnnulla);
    QVERIFY(!w.isVisible());
    QCOMPARE(testi(w), atteso);
    // Rewritten in place: still one row, the same one.
    QCOMPARE(righeMittente(*mDb), conRowid(rowid, atteso));
}

void TestSender::annullaRipristina_data() {
    QTest::addColumn<ModoSalvataggio>("modo");
    QTest::newRow("Esc") << ModoSalvataggio::Esc;
    QTest::newRow("SALVA") << ModoSalvataggio::ClicSalva;
}

void TestSender::annullaRipristina() {
    QFETCH(ModoSalvataggio, modo);
    DialoghiScriptati dialoghi;
    const QByteArray prima = mDb->byte();
    frmMittente w(mDb->percorso());
    apri(w);
    QTest::keyClicks(fuoco(), QStringLiteral("Bianchi Anna"));
    dialoghi.rispondi(Risposta::Annulla);
    salva(w, modo);
    QCOMPARE(dialoghi.titoli(), QStringList{TitoloSalvare});
    QVERIFY(!w.isVisible());
    QCOMPARE(testi(w), Mittente);
    QCOMPARE(mDb->byte(), prima);
}

void TestSender::cancellaPoiEsc() {
    DialoghiScriptati dialoghi;
    const QString rowid = righeMittente(*mDb).at(0).at(0);
    frmMittente w(mDb->percorso());
    apri(w);
    QTest::keyClick(fuoco(), Qt::Key_Tab);
    QTest::keyClick(fuoco(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(testi(w), QStringList(5, QString()));
    QCOMPARE(fuoco(), editor(w, 0));
    // The name is now empty: Esc stops at the surname message and the window stays.
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].titolo, TitoloCognome);
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
    QVERIFY(w.isVisible());
    QCOMPARE(fuoco(), editor(w, 0));
    QCOMPARE(righeMittente(*mDb), conRowid(rowid, Mittente));
    // A name, and the emptied fields are saved as empty texts.
    QTest::keyClicks(fuoco(), QStringLiteral("Verdi Ugo"));
    dialoghi.rispondi(Risposta::Ok);
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QCOMPARE(dialoghi.titoli(), (QStringList{TitoloCognome, TitoloSalvare}));
    QVERIFY(!w.isVisible());
    QCOMPARE(righeMittente(*mDb), conRowid(rowid, {"Verdi Ugo", "", "", "", ""}));
}

void TestSender::invioNonSalva() {
    DialoghiScriptati dialoghi;
    frmMittente w(mDb->percorso());
    apri(w);
    QTest::keyClicks(fuoco(), QStringLiteral("Neri Ada"));
    QSignalSpy premuto(pulsante(w, "CMDSAVE"), &QPushButton::pressed);
    QTest::keyClick(fuoco(), Qt::Key_Return);
    QCOMPARE(premuto.count(), 0);
    QCOMPARE(dialoghi.boxes.size(), 0);
    QVERIFY(w.isVisible());
    QCOMPARE(editor(w, 0)->text(), QStringLiteral("Neri Ada"));
}

void TestSender::pulsanteChiusuraComeEsc_data() {
    QTest::addColumn<QString>("digitato"); // typed over the selected name; "-" for CANCELLA
    QTest::addColumn<QList<Risposta>>("risposte");
    QTest::addColumn<QStringList>("titoli");
    QTest::addColumn<bool>("chiusa");
    QTest::addColumn<QStringList>("salvato");
    QTest::newRow("nulla cambiato: chiude senza chiedere")
        << "" << QList<Risposta>{} << QStringList{} << true << Mittente;
    QTest::newRow("cambiato, OK: salva e chiude")
        << "Neri Ada" << QList<Risposta>{Risposta::Ok} << QStringList{TitoloSalvare} << true
        << QStringList{"Neri Ada", "VIA ROMA 1", "00100", "ROMA", "RM"};
    QTest::newRow("cambiato, Annulla: chiude senza salvare")
        << "Neri Ada" << QList<Risposta>{Risposta::Annulla} << QStringList{TitoloSalvare} << true
        << Mittente;
    QTest::newRow("nome vuoto: resta aperta")
        << "-" << QList<Risposta>{Risposta::Ok} << QStringList{TitoloCognome} << false << Mittente;
}

// The close button acts as Esc: a changed field brings the save question.
void TestSender::pulsanteChiusuraComeEsc() {
    QFETCH(QString, digitato);
    QFETCH(QList<Risposta>, risposte);
    QFETCH(QStringList, titoli);
    QFETCH(bool, chiusa);
    QFETCH(QStringList, salvato);
    DialoghiScriptati dialoghi;
    for (const Risposta r : risposte) {
        dialoghi.rispondi(r);
    }
    frmMittente w(mDb->percorso());
    apri(w);
    if (digitato == QLatin1String("-")) {
        QTest::keyClick(fuoco(), Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(editor(w, 0)->text(), QString());
    } else {
        QTest::keyClicks(fuoco(), digitato);
    }
    QCOMPARE(w.close(), chiusa);
    QCOMPARE(w.isHidden(), chiusa);
    QCOMPARE(dialoghi.titoli(), titoli);
    QCOMPARE(righeMittente(*mDb), conRowid(QStringLiteral("1"), salvato));
}

void TestSender::senzaRigaMittente() {
    mDb->esegui(QStringLiteral("DELETE FROM Mittente"));
    DialoghiScriptati dialoghi;
    frmMittente w(mDb->percorso());
    apri(w);
    QCOMPARE(dialoghi.titoli(), QStringList{QStringLiteral("Errore")});
    QCOMPARE(testi(w), QStringList(5, QString()));
    QTest::keyClicks(fuoco(), QStringLiteral("Neri Ada"));
    dialoghi.rispondi(Risposta::Ok);
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    // The save fails at the edit, is reported, and adds no row.
    QCOMPARE(dialoghi.titoli(),
             (QStringList{QStringLiteral("Errore"), TitoloSalvare, QStringLiteral("Errore")}));
    QVERIFY(w.isVisible());
    QCOMPARE(righeMittente(*mDb), QList<QStringList>{});
}

// A rule of the book refuses the save (a trigger would not run: the book's triggers are off).
void TestSender::scritturaRifiutata() {
    mDb->esegui(QStringLiteral(
        "ALTER TABLE Mittente RENAME TO Vecchio; CREATE TABLE Mittente (Mittente TEXT, "
        "Indirizzo TEXT CHECK (Indirizzo NOT LIKE '%orto%'), Cap TEXT, Citta TEXT, Provincia "
        "TEXT); INSERT INTO Mittente SELECT * FROM Vecchio; DROP TABLE Vecchio;"));
    const QString rowid = righeMittente(*mDb).at(0).at(0);
    DialoghiScriptati dialoghi;
    frmMittente w(mDb->percorso());
    apri(w);
    QTest::keyClick(fuoco(), Qt::Key_Tab);
    QTest::keyClicks(fuoco(), QStringLiteral("via dell'orto 3"));
    dialoghi.rispondi(Risposta::Ok);
    QTest::mouseClick(pulsante(w, "CMDSAVE"), Qt::LeftButton);
    QCOMPARE(dialoghi.titoli(), (QStringList{TitoloSalvare, QStringLiteral("Errore")}));
    QVERIFY2(dialoghi.boxes[1].testo.contains(QStringLiteral(
                 "La riga non rispetta una regola del database: un controllo del database sui "
                 "valori dei campi non è soddisfatto.")),
             qPrintable(dialoghi.boxes[1].testo));
    // The window stays open with the editors' texts.
    QVERIFY(w.isVisible());
    QCOMPARE(editor(w, 1)->text(), QStringLiteral("via dell`orto 3"));
    QCOMPARE(righeMittente(*mDb), conRowid(rowid, Mittente));
}

QTEST_MAIN(TestSender)
#include "test_sender.moc"
