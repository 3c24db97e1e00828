// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/Tasti.h"
#include "comune/VociMenu.h"
#include "finestre/CampiLegati.h"
#include "shell/CopiaDelGiorno.h"
#include "shell/Cursore.h"
#include "shell/Dialoghi.h"
#include "shell/Icona.h"
#include "shell/Modulo1.h"
#include "shell/RegoleTesto.h"
#include "shell/frm_Avvio.h"
#include "store/CopieAutomatiche.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

// Registering Pulsanti and Risposta as metatypes lets QTest data columns and QFETCH carry them, as
// in dialoghiVeri_data.
Q_DECLARE_METATYPE(Pulsanti)
Q_DECLARE_METATYPE(Risposta)

namespace {

// Expected Base colours of the search box: cyan after Enter on a search item, white before it and
// after an Esc or a finished search.
const QColor Ciano(0, 255, 255);
const QColor Bianco(255, 255, 255);

// Reads the Base role, the palette colour behind the typed text. The search-box tests compare
// against Ciano and Bianco.
QColor sfondo(const QLineEdit* box) {
    return box->palette().color(QPalette::Base);
}

// Sorting makes comparisons independent of the order the style lays buttons out in, so an
// OK/Annulla box always yields {"Annulla", "OK"}.
QStringList testiPulsanti(const QList<QAbstractButton*>& pulsanti) {
    QStringList testi;
    for (const QAbstractButton* p : pulsanti) {
        testi << p->text();
    }
    testi.sort();
    return testi;
}

// The main window over a test file, loaded and shown.
struct Avvio {
    // The window is loaded before it is shown. The list and label are looked up once by object
    // name; box() looks the search box up on every call instead.
    explicit Avvio(const QString& file) : w(file) {
        w.carica();
        w.show();
        lista = w.findChild<QListWidget*>(QStringLiteral("List1"));
        etichetta = w.findChild<QLabel*>(QStringLiteral("LblRicerca"));
    }
    // Selects a menu line with the arrow keys.
    void scegli(int riga) {
        // Home first, so the number of Down presses equals the target row whatever was selected
        // before; scegli(3) is Home then three Downs.
        QTest::keyClick(lista, Qt::Key_Home);
        for (int i = 0; i < riga; ++i) {
            QTest::keyClick(lista, Qt::Key_Down);
        }
        QCOMPARE(lista->currentRow(), riga);
    }
    void clicca(int riga) {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport, at the
        // middle of the item.
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualItemRect(lista->item(riga)).center());
        QCOMPARE(lista->currentRow(), riga);
    }
    frm_Avvio w;
    QListWidget* lista;
    // The search box, made when a search item is first chosen.
    QLineEdit* box() const { return w.findChild<QLineEdit*>(QStringLiteral("testoricerche")); }
    // Gives false, rather than dereferencing null, when no search item has been chosen yet and the
    // box does not exist.
    bool boxVisibile() const { return box() && box()->isVisible(); }
    QLabel* etichetta;
};

} // namespace

// QtTest runs each private slot as a test in declaration order. initTestCase runs once before them
// all and init before each one. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestShell : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void copiaDelGiornoUnaVolta();
    void copiaFallitaDettaUnaVolta();
    void copieSpente();
    void gestisciErrore_data();
    void gestisciErrore();
    void conGestioneErroriFerma();
    void stringaPerQuery_data();
    void stringaPerQuery();
    void passaggioApostrofi();
    void upper_data();
    void upper();
    void regolaTastiInserimento_data();
    void regolaTastiInserimento();
    void selezionaTuttoAlFuoco_data();
    void selezionaTuttoAlFuoco();
    void menuESceltaRicerca();
    void ordineTabulazione();
    void menuCompleto();
    void disposizione_data();
    void disposizione();
    void icona();
    void barraSenzaMittente();
    void selezioneMostraRicerca_data();
    void selezioneMostraRicerca();
    void invioSuRicerca_data();
    void invioSuRicerca();
    void selezioneTieneLoSfondo();
    void escNellaCasella();
    void escDellaFinestra();
    void uscita();
    void invioNellaCasella_data();
    void invioNellaCasella();
    void caricamentoFallito_data();
    void caricamentoFallito();
    void stampaMittenteAvvisa();
    void dialoghiVeri_data();
    void dialoghiVeri();
    void dialoghiVeriErrore();
    void dialoghiVeriDomanda_data();
    void dialoghiVeriDomanda();
    void boxEntroLoSchermo_data();
    void boxEntroLoSchermo();
    void ctrlParentesiNonEsce();
    void boxConIlCursoreSolito();
};

namespace {

// Runs `fai` on the next modal box of kind Box when it shows; any other modal is closed.
template <typename Box> void QuandoBox(std::function<void(Box*)> fai) {
    // The callback is moved into the lambda given to QuandoModale. qobject_cast yields null for a
    // modal of another kind, which is then closed so the call that opened it can return.
    QuandoModale([fai = std::move(fai)](QWidget* modale) {
        if (auto* box = qobject_cast<Box*>(modale)) {
            fai(box);
        } else {
            modale->close();
        }
    });
}

} // namespace

// Resets the two static Modulo1 values before every test. Several tests set the search text or the
// mode and then assert on it, and it must not carry over to the next test.
void TestShell::init() {
    Modulo1::TestoRicerca.clear();
    Modulo1::RicercaLibera = false;
}

// In the expected text a space takes the place of the minus sign: 1 reads "Errore  1" and -1 reads
// "Errore -1". Zero yields no box. The extremes check that formatting does not overflow.
void TestShell::gestisciErrore_data() {
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("origine");
    QTest::addColumn<QString>("descrizione");
    QTest::addColumn<QString>("testo"); // empty: no box

    QTest::newRow("negativo") << -2147217900 << "Archivio"
                              << "Errore di sintassi"
                              << "Errore -2147217900 generato da Archivio\rErrore di sintassi";
    QTest::newRow("meno uno") << -1 << "Stampante"
                              << "Nessuna stampante"
                              << "Errore -1 generato da Stampante\rNessuna stampante";
    QTest::newRow("zero") << 0 << "Archivio"
                          << "niente"
                          << "";
    QTest::newRow("uno") << 1 << "Finestre"
                         << "Uno"
                         << "Errore  1 generato da Finestre\rUno";
    QTest::newRow("positivo")
        << CodiceErrore::FileMancante << "Archivio"
        << "Impossibile trovare il file 'x'."
        << "Errore  3024 generato da Archivio\rImpossibile trovare il file 'x'.";
    QTest::newRow("massimo") << 2147483647 << ""
                             << ""
                             << "Errore  2147483647 generato da \r";
    // Written as -2147483647 - 1 because the literal 2147483648 is not an int, so negating it
    // would not give an int either.
    QTest::newRow("minimo") << int(-2147483647 - 1) << "A"
                            << "B"
                            << "Errore -2147483648 generato da A\rB";
}

void TestShell::gestisciErrore() {
    QFETCH(int, numero);
    QFETCH(QString, origine);
    QFETCH(QString, descrizione);
    QFETCH(QString, testo);
    DialoghiScriptati dialoghi;
    // Only number, origin and description appear in the expected text. The help file and the last
    // field never show in it.
    GestisciErrore({numero, origine, descrizione, QStringLiteral("guida.hlp"), 7});
    if (testo.isEmpty()) {
        // An empty expected text marks the zero row, where no box may be asked for at all.
        QCOMPARE(dialoghi.boxes.size(), 0);
        return;
    }
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo, testo);
    QCOMPARE(dialoghi.boxes[0].titolo, QStringLiteral("Errore"));
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
}

void TestShell::conGestioneErroriFerma() {
    DialoghiScriptati dialoghi;
    QStringList passi;
    // The throw ends the lambda, so "secondo" is never appended. ConGestioneErrori reports the
    // error in one box and returns false instead of letting the exception out.
    const bool riuscito = ConGestioneErrori([&] {
        passi << QStringLiteral("primo");
        throw ErroreTaccuvelo(
            {3021, QStringLiteral("Archivio"), QStringLiteral("Nessuno."), {}, 0});
        passi << QStringLiteral("secondo");
    });
    QVERIFY(!riuscito);
    QCOMPARE(passi, QStringList({"primo"}));
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo,
             QStringLiteral("Errore  3021 generato da Archivio\rNessuno."));
}

// Each apostrophe becomes a grave accent, one for one. Accented letters, newlines and grave
// accents already present are left as they are.
void TestShell::stringaPerQuery_data() {
    QTest::addColumn<QString>("stringa");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("apostrofo per primo") << "'Amico"
                                         << "`Amico";
    QTest::newRow("due apostrofi") << "D'Amico dell'Orso"
                                   << "D`Amico dell`Orso";
    QTest::newRow("solo apostrofi") << "''"
                                    << "``";
    QTest::newRow("apostrofo in fondo") << "Rossi'"
                                        << "Rossi`";
    QTest::newRow("nessuno") << "Rossi Mario"
                             << "Rossi Mario";
    QTest::newRow("vuota") << ""
                           << "";
    QTest::newRow("già con l'accento grave") << "D`Amico"
                                             << "D`Amico";
    QTest::newRow("accentate e a capo") << "Città d'Arte\nl'è"
                                        << "Città d`Arte\nl`è";
}

void TestShell::stringaPerQuery() {
    QFETCH(QString, stringa);
    QFETCH(QString, atteso);
    const QString esito = StringaPerQuery(stringa);
    QCOMPARE(esito, atteso);
    // One-for-one replacement keeps the length, e.g. "D'Amico dell'Orso" and "D`Amico dell`Orso"
    // are both 17 characters.
    QCOMPARE(esito.size(), stringa.size());
}

void TestShell::passaggioApostrofi() {
    CampoLegato cognome(0, 32);
    CampoLegato attivita(1, 19);
    CampoMultirigaLegato note(7, 79);
    cognome.riempi(QStringLiteral("D'Amico"));
    attivita.riempi(QStringLiteral("Oste"));
    note.riempi(QStringLiteral("l'una\ne l'altra"));
    // Rewrites every field in the list. Only fields whose text actually changed are left marked as
    // modified, so "Oste", with no apostrophe, stays unmodified.
    PassaggioApostrofi({&cognome, &attivita, &note});
    QCOMPARE(cognome.text(), QStringLiteral("D`Amico"));
    QCOMPARE(attivita.text(), QStringLiteral("Oste"));
    QCOMPARE(note.toPlainText(), QStringLiteral("l`una\ne l`altra"));
    QVERIFY(cognome.DatiModificati());
    QVERIFY(!attivita.DatiModificati());
    QVERIFY(note.DatiModificati());
}

// Only a to z change. The neighbours '`' (just before a) and '{' (just after z), the Latin-1
// accented codes 0xE0 and 0xE8, digits, and Enter (13) and Esc (27) pass through unchanged.
void TestShell::upper_data() {
    QTest::addColumn<int>("codice");
    QTest::addColumn<int>("atteso");
    QTest::newRow("a") << int('a') << int('A');
    QTest::newRow("m") << int('m') << int('M');
    QTest::newRow("z") << int('z') << int('Z');
    QTest::newRow("A") << int('A') << int('A');
    QTest::newRow("Z") << int('Z') << int('Z');
    QTest::newRow("accento grave prima di a") << int('`') << int('`');
    QTest::newRow("graffa dopo z") << int('{') << int('{');
    QTest::newRow("à") << 0xE0 << 0xE0;
    QTest::newRow("è") << 0xE8 << 0xE8;
    QTest::newRow("0") << int('0') << int('0');
    QTest::newRow("9") << int('9') << int('9');
    QTest::newRow("Invio") << 13 << 13;
    QTest::newRow("Esc") << 27 << 27;
}

void TestShell::upper() {
    QFETCH(int, codice);
    QFETCH(int, atteso);
    qint16 tasto = static_cast<qint16>(codice);
    QCOMPARE(int(Upper(tasto)), atteso);
    // Upper also writes the result back into its argument; e.g. tasto holding 'a' holds 'A'
    // afterwards.
    QCOMPARE(int(tasto), atteso);
}

// Plain letters are upper-cased and accented ones kept, so "città" becomes "CITTà". Enter moves
// the focus to the next widget in both kinds of field, and the multiline field also keeps the new
// line.
void TestShell::regolaTastiInserimento_data() {
    QTest::addColumn<bool>("multiriga");
    QTest::addColumn<QString>("digitato"); // '\n' is Enter
    QTest::addColumn<QString>("atteso");
    QTest::addColumn<bool>("fuocoAvanti");

    QTest::newRow("riga, minuscole") << false << "rossi"
                                     << "ROSSI" << false;
    QTest::newRow("riga, accentate restano") << false << "àèìòù"
                                             << "àèìòù" << false;
    QTest::newRow("riga, cifre e segni") << false << "via 3/b"
                                         << "VIA 3/B" << false;
    QTest::newRow("riga, Invio") << false << "ab\n"
                                 << "AB" << true;
    QTest::newRow("multiriga, minuscole") << true << "nota"
                                          << "NOTA" << false;
    QTest::newRow("multiriga, Invio va a capo") << true << "ab\n"
                                                << "AB\n"
                                                << true;
    QTest::newRow("multiriga, accentate") << true << "città"
                                          << "CITTà" << false;
}

void TestShell::regolaTastiInserimento() {
    QFETCH(bool, multiriga);
    QFETCH(QString, digitato);
    QFETCH(QString, atteso);
    QFETCH(bool, fuocoAvanti);
    QWidget finestra;
    auto* layout = new QVBoxLayout(&finestra);
    auto* riga = new QLineEdit(&finestra);
    auto* righe = new CasellaMultiriga(79, &finestra);
    auto* salva = new QPushButton(QStringLiteral("&SALVA"), &finestra);
    layout->addWidget(riga);
    layout->addWidget(righe);
    layout->addWidget(salva);
    // One rule object serves both fields. It must be installed before typing starts for the keys
    // to pass through it.
    RegolaTastiInserimento regola;
    regola.installaSu(riga);
    regola.installaSu(righe);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowActive(&finestra));

    QWidget* campo = multiriga ? static_cast<QWidget*>(righe) : riga;
    // Focus follows creation order, so the multiline box comes after the line and the button after
    // the multiline box.
    QWidget* seguente = multiriga ? static_cast<QWidget*>(salva) : righe;
    campo->setFocus();
    QTRY_VERIFY(campo->hasFocus());
    Digita(campo, digitato);
    QCOMPARE(multiriga ? righe->toPlainText() : riga->text(), atteso);
    // QTRY polls, because the focus change may arrive through the event queue after Digita
    // returns.
    QTRY_COMPARE(seguente->hasFocus(), fuocoAvanti);
    QCOMPARE(campo->hasFocus(), !fuocoAvanti);
}

// Each field is entered either by Tab from the button before it or by setFocus from the code. The
// last two rows turn the rule off and check that nothing gets selected.
void TestShell::selezionaTuttoAlFuoco_data() {
    QTest::addColumn<bool>("multiriga");
    QTest::addColumn<bool>("attivo");
    QTest::addColumn<bool>("conTab"); // else the program gives the focus
    QTest::newRow("riga, Tab") << false << true << true;
    QTest::newRow("riga, dal programma") << false << true << false;
    QTest::newRow("multiriga, Tab") << true << true << true;
    QTest::newRow("multiriga, dal programma") << true << true << false;
    QTest::newRow("riga, regola spenta") << false << false << false;
    QTest::newRow("multiriga, regola spenta") << true << false << true;
}

void TestShell::selezionaTuttoAlFuoco() {
    QFETCH(bool, multiriga);
    QFETCH(bool, attivo);
    QFETCH(bool, conTab);
    QWidget finestra;
    auto* layout = new QVBoxLayout(&finestra);
    auto* prima = new QPushButton(QStringLiteral("prima"), &finestra);
    auto* riga = new CampoLegato(0, 32, &finestra);
    auto* righe = new CampoMultirigaLegato(7, 79, &finestra);
    layout->addWidget(prima);
    layout->addWidget(multiriga ? static_cast<QWidget*>(righe) : riga);
    // Only the field under test is visible, so a Tab from "prima" can land only on it, since
    // hidden widgets take no focus.
    riga->setVisible(!multiriga);
    righe->setVisible(multiriga);
    riga->riempi(QStringLiteral("Rossi Mario"));
    righe->riempi(QStringLiteral("riga uno\nriga due"));
    riga->setSelezionaTuttoAlFuoco(attivo);
    righe->setSelezionaTuttoAlFuoco(attivo);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowActive(&finestra));
    prima->setFocus();
    QTRY_VERIFY(prima->hasFocus());
    if (conTab) {
        QTest::keyClick(prima, Qt::Key_Tab);
    } else {
        (multiriga ? static_cast<QWidget*>(righe) : riga)->setFocus();
    }
    if (multiriga) {
        QTRY_VERIFY(righe->hasFocus());
        const QTextCursor c = righe->textCursor();
        QCOMPARE(c.selectionStart(), 0);
        // With the rule on, the selection runs from 0 to the text length, e.g. 0 to 17 for "riga
        // uno\nriga due". With it off, the cursor sits at 0 with nothing selected.
        QCOMPARE(c.selectionEnd(), attivo ? righe->toPlainText().size() : 0);
    } else {
        QTRY_VERIFY(riga->hasFocus());
        QCOMPARE(riga->selectedText(), attivo ? QStringLiteral("Rossi Mario") : QString());
        // Typing replaces the whole text.
        QTest::keyClicks(riga, QStringLiteral("Verdi"));
        // Without the selection the typed letters go after the existing text, giving "Rossi
        // MarioVerdi".
        QCOMPARE(riga->text(),
                 attivo ? QStringLiteral("Verdi") : QStringLiteral("Rossi MarioVerdi"));
    }
}

void TestShell::ordineTabulazione() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    a.scegli(RicercaCognome);
    QVERIFY(a.lista->hasFocus());
    // Tab and the Tab back from the box alternate the focus between the menu list and the search
    // box.
    QTest::keyClick(a.lista, Qt::Key_Tab);
    QTRY_VERIFY(a.box()->hasFocus());
    QTest::keyClick(a.box(), Qt::Key_Tab);
    QTRY_VERIFY(a.lista->hasFocus());
}

void TestShell::menuESceltaRicerca() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frm_Avvio w(db.percorso());
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* lista = w.findChild<QListWidget*>(QStringLiteral("List1"));
    // The menu has seven lines. It starts with the focus, so arrow keys reach the list without a
    // click.
    QCOMPARE(lista->count(), 7);
    QVERIFY(lista->hasFocus());
    QTest::keyClick(lista, Qt::Key_Down);
    QTest::keyClick(lista, Qt::Key_Down);
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("testoricerche"));
    QVERIFY(box && box->isVisible());
    QTest::keyClick(lista, Qt::Key_Return);
    // Enter on the surname search moves into the box and leaves RicercaLibera false.
    QVERIFY(box->hasFocus());
    QCOMPARE(Modulo1::RicercaLibera, false);
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QVERIFY(lista->hasFocus());
    QSignalSpy fine(&w, &frm_Avvio::fineProgramma);
    // Esc in the box only hides it; a later Esc in the list ends the program, emitting
    // fineProgramma once.
    QTest::keyClick(lista, Qt::Key_Escape);
    QCOMPARE(fine.count(), 1);
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestShell::menuCompleto() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QStringList voci;
    for (int i = 0; i < a.lista->count(); ++i) {
        voci << a.lista->item(i)->text();
    }
    // The row constants used by the other tests (Inserimento, Elenco, RicercaCognome and the rest)
    // index into this list.
    QCOMPARE(voci, QStringList({"Inserimento", "Elenco", "Ricerca per cognome", "Ricerca libera",
                                "Inserisci mittente", "Stampa mittente", "Uscita"}));
    QCOMPARE(a.w.windowTitle(), QStringLiteral("Taccuvelo (prova)"));
    QCOMPARE(a.lista->currentRow(), 0);
    QVERIFY(a.lista->hasFocus());
    QVERIFY(!a.boxVisibile());
    // The label exists from the start with its text already set, but stays hidden until a search
    // line is chosen.
    QVERIFY(!a.etichetta->isVisible());
    QCOMPARE(a.etichetta->text(),
             QStringLiteral("Inserire testo e Invio oppure Esc per annullare"));
    a.scegli(RicercaCognome);
    QCOMPARE(a.box()->toolTip(), QStringLiteral("Inserire il testo da ricercare"));
    QCOMPARE(dialoghi.boxes.size(), 0);
    // The sender source stands on its one row.
    QCOMPARE(a.w.origine().Conteggio(), 1);
    QCOMPARE(a.w.origine().Campo(0), QString());
}

// Each rectangle is the twip layout divided by 15, e.g. 120 twips give the 8-pixel left margin.
void TestShell::disposizione_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QRect>("rettangolo"); // pixels: twips / 15
    QTest::newRow("List1") << "List1" << QRect(8, 8, 313, 238);
    QTest::newRow("Data1") << "Data1" << QRect(8, 248, 313, 23);
    QTest::newRow("LblRicerca") << "LblRicerca" << QRect(0, 280, 329, 33);
    QTest::newRow("testoricerche") << "testoricerche" << QRect(8, 312, 313, 25);
    QTest::newRow("Label1") << "Label1" << QRect(232, 344, 89, 17);
}

void TestShell::disposizione() {
    QFETCH(QString, nome);
    QFETCH(QRect, rettangolo);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QCOMPARE(a.w.size(), QSize(328, 360));
    // Equal minimum and maximum sizes mean the 328x360 window cannot be resized.
    QCOMPARE(a.w.minimumSize(), a.w.maximumSize());
    QCOMPARE(a.w.palette().color(a.w.backgroundRole()), QColor(192, 192, 192));
    a.scegli(RicercaCognome); // the search box shown with the rest
    auto* controllo = a.w.findChild<QWidget*>(nome);
    QVERIFY(controllo);
    QCOMPARE(controllo->geometry(), rettangolo);
}

void TestShell::icona() {
    const QIcon icona = IconaProgramma();
    // Both sizes must be present, so no scaling of a single image can pass.
    QVERIFY(icona.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icona.availableSizes().contains(QSize(32, 32)));
    for (const int lato : {16, 32}) {
        const QImage immagine = icona.pixmap(lato, lato).toImage();
        QCOMPARE(immagine.size(), QSize(lato, lato));
        QSet<QRgb> colori;
        int rossi = 0;
        for (int y = 0; y < lato; ++y) {
            for (int x = 0; x < lato; ++x) {
                const QColor c = immagine.pixelColor(x, y);
                // Fully transparent pixels are skipped, so the background counts neither as a
                // colour nor as red.
                if (c.alpha() > 0) {
                    colori.insert(c.rgb());
                    rossi += c.red() > 200 && c.green() < 60 && c.blue() < 60;
                }
            }
        }
        QVERIFY(colori.size() <= 16);
        // More than a tenth of the pixels must be a strong red: over 25 of 256 at 16x16 and over
        // 102 of 1024 at 32x32.
        QVERIFY2(rossi > lato * lato / 10, qPrintable(QString::number(rossi)));
    }
}

void TestShell::barraSenzaMittente() {
    DatabaseProva db;
    // With the Mittente table empty, loading already reports one box, and every later move on the
    // bar has no row to stand on.
    db.esegui(QStringLiteral("DELETE FROM Mittente"));
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QCOMPARE(dialoghi.boxes.size(), 1);
    // A move on the bar of a source without rows is reported like any failure.
    auto* barra = a.w.findChild<QWidget*>(QStringLiteral("Data1"));
    const QList<QToolButton*> pulsanti = barra->findChildren<QToolButton*>();
    // The bar's four tool buttons are found by type; the test clicks the first of them.
    QCOMPARE(pulsanti.size(), 4);
    QTest::mouseClick(pulsanti.front(), Qt::LeftButton);
    QCOMPARE(dialoghi.boxes.size(), 2);
    QCOMPARE(dialoghi.boxes[1].testo,
             QStringLiteral("Errore  3021 generato da Archivio\rNessun record corrente."));
    QCOMPARE(dialoghi.boxes[1].titolo, QStringLiteral("Errore"));
}

// Every line except the first is tried with arrows and with the mouse. Only the two search lines
// show the box and label.
void TestShell::selezioneMostraRicerca_data() {
    QTest::addColumn<int>("riga");
    QTest::addColumn<bool>("conMouse");
    QTest::addColumn<bool>("mostrata");
    const QList<std::pair<int, bool>> voci = {{Elenco, false},         {RicercaCognome, true},
                                              {RicercaLibera, true},   {InserisciMittente, false},
                                              {StampaMittente, false}, {Uscita, false}};
    for (const auto& [riga, mostrata] : voci) {
        QTest::addRow("riga %d, frecce", riga) << riga << false << mostrata;
        QTest::addRow("riga %d, mouse", riga) << riga << true << mostrata;
    }
}

void TestShell::selezioneMostraRicerca() {
    QFETCH(int, riga);
    QFETCH(bool, conMouse);
    QFETCH(bool, mostrata);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    // Set beforehand to show that selecting a line never changes the search mode; only Enter does.
    Modulo1::RicercaLibera = true;
    if (conMouse) {
        a.clicca(riga);
    } else {
        a.scegli(riga);
    }
    QCOMPARE(a.boxVisibile(), mostrata);
    QCOMPARE(a.etichetta->isVisible(), mostrata);
    QVERIFY(a.lista->hasFocus());
    QCOMPARE(Modulo1::RicercaLibera, true);
    // Back to the first line hides them again.
    a.scegli(Inserimento);
    QVERIFY(!a.boxVisibile());
    QVERIFY(!a.etichetta->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestShell::invioSuRicerca_data() {
    QTest::addColumn<int>("riga");
    QTest::addColumn<bool>("libera");
    QTest::newRow("per cognome") << int(RicercaCognome) << false;
    QTest::newRow("libera") << int(RicercaLibera) << true;
}

void TestShell::invioSuRicerca() {
    QFETCH(int, riga);
    QFETCH(bool, libera);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    // The mode starts opposite to the one expected, so the assertion afterwards proves that Enter
    // set it.
    Modulo1::RicercaLibera = !libera;
    a.scegli(riga);
    // Leftover text, cleared by the Enter, while the background turns from white to cyan.
    a.box()->setText(QStringLiteral("avanzo"));
    QCOMPARE(sfondo(a.box()), Bianco);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QCOMPARE(Modulo1::RicercaLibera, libera);
    QVERIFY(a.boxVisibile());
    QVERIFY(a.etichetta->isVisible());
    QCOMPARE(sfondo(a.box()), Ciano);
    QCOMPARE(a.box()->text(), QString());
    QTRY_VERIFY(a.box()->hasFocus());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestShell::selezioneTieneLoSfondo() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    a.scegli(RicercaLibera);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QCOMPARE(sfondo(a.box()), Ciano);
    // Enter on the free search leaves the box cyan and the mode on.
    QCOMPARE(Modulo1::RicercaLibera, true);

    // Mouse and arrows show and hide the box; its background and the mode stay.
    a.clicca(Elenco);
    QVERIFY(!a.boxVisibile());
    a.clicca(RicercaCognome);
    QVERIFY(a.boxVisibile());
    QCOMPARE(sfondo(a.box()), Ciano);
    QCOMPARE(Modulo1::RicercaLibera, true);
    // Going through the sender line and back must not recolour the box or reset the mode.
    a.scegli(InserisciMittente);
    a.scegli(RicercaCognome);
    QCOMPARE(sfondo(a.box()), Ciano);
    QCOMPARE(Modulo1::RicercaLibera, true);

    // After an Esc in the box has whitened it, it comes back white.
    QTest::keyClick(a.lista, Qt::Key_Return);
    QTRY_VERIFY(a.box()->hasFocus());
    QCOMPARE(Modulo1::RicercaLibera, false);
    QTest::keyClick(a.box(), Qt::Key_Escape);
    a.scegli(Elenco);
    a.scegli(RicercaLibera);
    QVERIFY(a.boxVisibile());
    // Reselecting a search line after that Esc shows the box white again, with the mode still off.
    QCOMPARE(sfondo(a.box()), Bianco);
    QCOMPARE(Modulo1::RicercaLibera, false);
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestShell::escNellaCasella() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QSignalSpy fine(&a.w, &frm_Avvio::fineProgramma);
    a.scegli(RicercaCognome);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QTRY_VERIFY(a.box()->hasFocus());
    QTest::keyClicks(a.box(), QStringLiteral("rossi"));
    QCOMPARE(a.box()->text(), QStringLiteral("rossi"));
    // Esc in the box clears the text, whitens the box, hides it with its label and gives the focus
    // back to the list. It does not end the program and does not touch the saved search text.
    QTest::keyClick(a.box(), Qt::Key_Escape);
    QCOMPARE(a.box()->text(), QString());
    QCOMPARE(sfondo(a.box()), Bianco);
    QVERIFY(!a.boxVisibile());
    QVERIFY(!a.etichetta->isVisible());
    QTRY_VERIFY(a.lista->hasFocus());
    QCOMPARE(fine.count(), 0);
    QCOMPARE(Modulo1::TestoRicerca, QString());
}

void TestShell::escDellaFinestra() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QSignalSpy fine(&a.w, &frm_Avvio::fineProgramma);
    a.scegli(RicercaLibera);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QTRY_VERIFY(a.box()->hasFocus());
    // Back to the menu with the mouse: the box stays shown, cyan, with its text.
    a.clicca(RicercaLibera);
    QVERIFY(a.lista->hasFocus());
    a.box()->setText(QStringLiteral("resta"));
    // With the box shown, the first Esc in the list only hides it and keeps its colour and text.
    // The second Esc, with the box hidden, ends the program.
    QTest::keyClick(a.lista, Qt::Key_Escape);
    QVERIFY(!a.boxVisibile());
    QVERIFY(!a.etichetta->isVisible());
    QCOMPARE(fine.count(), 0);
    QCOMPARE(sfondo(a.box()), Ciano);
    QCOMPARE(a.box()->text(), QStringLiteral("resta"));
    QTest::keyClick(a.lista, Qt::Key_Escape);
    QCOMPARE(fine.count(), 1);
}

void TestShell::uscita() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QSignalSpy fine(&a.w, &frm_Avvio::fineProgramma);
    a.scegli(Uscita);
    // Merely selecting Uscita does not end anything; only Enter on it does.
    QCOMPARE(fine.count(), 0);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QCOMPARE(fine.count(), 1);
    QCOMPARE(dialoghi.boxes.size(), 0);
}

// The typed text is trimmed at both ends only. Inner spaces and apostrophes are kept, unlike
// StringaPerQuery; blank input gives an empty string.
void TestShell::invioNellaCasella_data() {
    QTest::addColumn<int>("riga");
    QTest::addColumn<QString>("digitato");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("spazi attorno") << int(RicercaCognome) << "  rossi  "
                                   << "rossi";
    QTest::newRow("spazi interni restano") << int(RicercaLibera) << " mario  rossi"
                                           << "mario  rossi";
    QTest::newRow("apostrofo non toccato") << int(RicercaCognome) << "d'amico "
                                           << "d'amico";
    QTest::newRow("vuota") << int(RicercaLibera) << ""
                           << "";
    QTest::newRow("solo spazi") << int(RicercaLibera) << "   "
                                << "";
}

void TestShell::invioNellaCasella() {
    QFETCH(int, riga);
    QFETCH(QString, digitato);
    QFETCH(QString, atteso);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    // Preset, so that what the search window reads proves the Enter replaced it rather than
    // leaving an old value.
    Modulo1::TestoRicerca = QStringLiteral("precedente");
    a.scegli(riga);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QTRY_VERIFY(a.box()->hasFocus());
    QTest::keyClicks(a.box(), digitato);
    QCOMPARE(a.box()->text(), digitato);
    // The search window opens on the text as it was taken; Esc brings the menu back.
    QString letto;
    QString finestra;
    // The callback runs while the search window is open, so it captures TestoRicerca as the search
    // sees it. The Esc goes to the widget holding the focus inside that window.
    QuandoModale([&](QWidget* modale) {
        finestra = modale->objectName();
        letto = Modulo1::TestoRicerca;
        QTest::keyClick(modale->focusWidget(), Qt::Key_Escape);
    });
    QTest::keyClick(a.box(), Qt::Key_Return);
    QCOMPARE(finestra, QStringLiteral("frmRicerca"));
    QCOMPARE(letto, atteso);
    // After the search window closes, the saved text and the box are both emptied and the box
    // turns white. The box and label stay shown, but the focus returns to the list.
    QCOMPARE(Modulo1::TestoRicerca, QString());
    QCOMPARE(a.box()->text(), QString());
    QCOMPARE(sfondo(a.box()), Bianco);
    QCOMPARE(a.w.focusWidget(), a.lista);
    QVERIFY(a.boxVisibile());
    QVERIFY(a.etichetta->isVisible());
}

// Three ways the book can be broken at load. Each must give exactly one box with that text, and
// must leave a window that still works.
void TestShell::caricamentoFallito_data() {
    QTest::addColumn<QString>("guasto"); // SQL run on the file, or "senza file"
    QTest::addColumn<QString>("testo");  // %1 is the file's path
    QTest::newRow("tabella Mittente mancante")
        << "DROP TABLE Mittente"
        << "Errore  3078 generato da Archivio\rImpossibile trovare la tabella 'Mittente' nel "
           "database.";
    QTest::newRow("Mittente vuota") << "DELETE FROM Mittente"
                                    << "Errore  3021 generato da Archivio\rLa tabella Mittente "
                                       "del database è vuota: manca la riga del mittente, che "
                                       "un altro programma ha tolto. Il mittente non si può "
                                       "mostrare, salvare né stampare finché la tabella non ha "
                                       "di nuovo la sua riga.";
    QTest::newRow("file mancante")
        << "senza file"
        << "Errore  3024 generato da Archivio\rImpossibile trovare il file '%1'.";
}

void TestShell::caricamentoFallito() {
    QFETCH(QString, guasto);
    QFETCH(QString, testo);
    DatabaseProva db;
    QString file = db.percorso();
    if (guasto == QLatin1String("senza file")) {
        // A name in the test's own folder that is never created.
        file = db.cartella() + QStringLiteral("/Assente.mdb");
    } else {
        db.esegui(guasto);
    }
    DialoghiScriptati dialoghi;
    Avvio a(file);
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QCOMPARE(dialoghi.boxes.size(), 1);
    // QString::replace changes testo in place and returns it, so the path is put into the expected
    // text right here.
    QCOMPARE(dialoghi.boxes[0].testo, testo.replace(QStringLiteral("%1"), file));
    QCOMPARE(dialoghi.boxes[0].titolo, QStringLiteral("Errore"));
    QCOMPARE(a.lista->count(), 7);
    QCOMPARE(a.lista->currentRow(), 0);
    QVERIFY(!a.boxVisibile());
    QVERIFY(!a.w.origine().HaRecordCorrente());
    // The window still works.
    a.scegli(RicercaLibera);
    QTest::keyClick(a.lista, Qt::Key_Return);
    QCOMPARE(Modulo1::RicercaLibera, true);
    QCOMPARE(sfondo(a.box()), Ciano);
}

void TestShell::stampaMittenteAvvisa() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    a.scegli(StampaMittente);
    QCOMPARE(dialoghi.boxes.size(), 0);
    QTest::keyClick(a.lista, Qt::Key_Return);
    // Only the first box is checked, the notice asked for before printing; others may follow it.
    QVERIFY(!dialoghi.boxes.isEmpty());
    QCOMPARE(dialoghi.boxes[0].testo, QStringLiteral("Assicurarsi che la stampante sia accesa"));
    QCOMPARE(dialoghi.boxes[0].titolo, QStringLiteral("Taccuvelo"));
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
}

// An empty title falls back to a default title. Esc answers Ok when Ok is the only button and
// Annulla when Annulla exists. Sì and No answer to clicks and to the Alt+S and Alt+N mnemonics
// from the '&' in their texts.
void TestShell::dialoghiVeri_data() {
    QTest::addColumn<Pulsanti>("pulsanti");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("titoloMostrato");
    QTest::addColumn<QStringList>("testi");
    QTest::addColumn<QString>("premuto"); // button text, or a key: "Alt+S", "Alt+N", "Esc"
    QTest::addColumn<Risposta>("risposta");

    const QStringList ok = {"OK"};
    const QStringList okAnnulla = {"Annulla", "OK"};
    const QStringList siNo = {"&No", "&Sì"};
    QTest::newRow("titolo lungo, testo vuoto")
        << Pulsanti::Ok << "Non è possibile eliminare l'ultimo record del database"
        << "Non è possibile eliminare l'ultimo record del database" << ok << "OK" << Risposta::Ok;
    QTest::newRow("OK senza titolo") << Pulsanti::Ok << ""
                                     << "Taccuvelo" << ok << "OK" << Risposta::Ok;
    QTest::newRow("OK, Esc") << Pulsanti::Ok << "Errore"
                             << "Errore" << ok << "Esc" << Risposta::Ok;
    QTest::newRow("OK Annulla, OK") << Pulsanti::OkAnnulla << "Elimina record"
                                    << "Elimina record" << okAnnulla << "OK" << Risposta::Ok;
    QTest::newRow("OK Annulla, Annulla")
        << Pulsanti::OkAnnulla << ""
        << "Taccuvelo" << okAnnulla << "Annulla" << Risposta::Annulla;
    QTest::newRow("OK Annulla, Esc") << Pulsanti::OkAnnulla << ""
                                     << "Taccuvelo" << okAnnulla << "Esc" << Risposta::Annulla;
    QTest::newRow("Sì No, Sì") << Pulsanti::SiNo << ""
                               << "Taccuvelo" << siNo << "&Sì" << Risposta::Si;
    QTest::newRow("Sì No, No") << Pulsanti::SiNo << ""
                               << "Taccuvelo" << siNo << "&No" << Risposta::No;
    QTest::newRow("Sì No, Alt+S") << Pulsanti::SiNo << ""
                                  << "Taccuvelo" << siNo << "Alt+S" << Risposta::Si;
    QTest::newRow("Sì No, Alt+N") << Pulsanti::SiNo << ""
                                  << "Taccuvelo" << siNo << "Alt+N" << Risposta::No;
}

void TestShell::dialoghiVeri() {
    QFETCH(Pulsanti, pulsanti);
    QFETCH(QString, titolo);
    QFETCH(QString, titoloMostrato);
    QFETCH(QStringList, testi);
    QFETCH(QString, premuto);
    QFETCH(Risposta, risposta);
    QString titoloVisto;
    QStringList testiVisti;
    QString testoVisto;
    int larghezzaBox = 0;
    int larghezzaTitolo = 0;
    // Everything is recorded inside the callback, while the box is still shown, before the key or
    // click that closes it.
    QuandoBox<QMessageBox>([&](QMessageBox* box) {
        titoloVisto = box->windowTitle();
        testoVisto = box->text();
        // Wide enough for the whole title to show.
        larghezzaBox = box->width();
        larghezzaTitolo = box->fontMetrics().horizontalAdvance(box->windowTitle());
        testiVisti = testiPulsanti(box->buttons());
        if (premuto == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (premuto.startsWith(QLatin1String("Alt+"))) {
            // Alt mnemonics reach only the active window; if the box never becomes active it is
            // closed so that messaggio returns.
            if (!QTest::qWaitForWindowActive(box)) {
                box->close();
                return;
            }
            // The last character of "Alt+S" or "Alt+N" is the key, sent with the Alt modifier.
            QTest::keyClick(box, premuto.back().toLatin1(), Qt::AltModifier);
        } else {
            for (QAbstractButton* b : box->buttons()) {
                // Button texts are compared with their '&' included, so "&Sì" matches the Sì
                // button.
                if (b->text() == premuto) {
                    b->click();
                }
            }
        }
    });
    DialoghiVeri veri;
    const Risposta data = veri.messaggio(QStringLiteral("Testo del messaggio"), pulsanti, titolo);
    QCOMPARE(titoloVisto, titoloMostrato);
    QVERIFY2(larghezzaBox > larghezzaTitolo,
             qPrintable(QStringLiteral("%1 <= %2").arg(larghezzaBox).arg(larghezzaTitolo)));
    QCOMPARE(testoVisto, QStringLiteral("Testo del messaggio"));
    QCOMPARE(testiVisti, testi);
    QCOMPARE(data, risposta);
}

void TestShell::dialoghiVeriErrore() {
    QString titoloVisto;
    QStringList testiVisti;
    QStringList righeMostrate;
    QuandoBox<QMessageBox>([&](QMessageBox* box) {
        titoloVisto = box->windowTitle();
        testiVisti = testiPulsanti(box->buttons());
        // "qt_msgbox_label" is the object name of the label inside a QMessageBox. If it is
        // missing, righeMostrate stays empty and the comparison below fails.
        if (auto* etichetta = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            righeMostrate = etichetta->text().split(QLatin1Char('\n'));
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    GestisciErrore({CodiceErrore::FileMancante,
                    QStringLiteral("Archivio"),
                    QStringLiteral("Impossibile trovare il file 'Rubrica.mdb'."),
                    {},
                    0});
    QCOMPARE(titoloVisto, QStringLiteral("Errore"));
    QCOMPARE(testiVisti, QStringList({"OK"}));
    // The carriage return breaks the line (Qt would draw a lone one as a blank).
    QCOMPARE(righeMostrate, QStringList({"Errore  3024 generato da Archivio",
                                         "Impossibile trovare il file 'Rubrica.mdb'."}));
}

// Annulla must give an empty string even after the text was edited to "Spett.le Ditta". OK gives
// the edited text, and the proposal "Gent.mo" is shown first.
void TestShell::dialoghiVeriDomanda_data() {
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("titoloMostrato");
    QTest::addColumn<bool>("conferma");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("OK") << "Busta"
                        << "Busta" << true << "Spett.le Ditta";
    QTest::newRow("Annulla dà vuoto") << ""
                                      << "Taccuvelo" << false << "";
}

void TestShell::dialoghiVeriDomanda() {
    QFETCH(QString, titolo);
    QFETCH(QString, titoloMostrato);
    QFETCH(bool, conferma);
    QFETCH(QString, atteso);
    QString titoloVisto;
    QString proposta;
    QStringList testiVisti;
    QuandoBox<QInputDialog>([&](QInputDialog* box) {
        titoloVisto = box->windowTitle();
        proposta = box->textValue();
        auto* pulsanti = box->findChild<QDialogButtonBox*>();
        testiVisti = testiPulsanti(pulsanti ? pulsanti->buttons() : QList<QAbstractButton*>());
        box->setTextValue(QStringLiteral("Spett.le Ditta"));
        if (conferma) {
            box->accept();
        } else {
            box->reject();
        }
    });
    DialoghiVeri veri;
    const QString risposta =
        veri.chiedi(QStringLiteral("Intestazione della busta"), titolo, QStringLiteral("Gent.mo"));
    QCOMPARE(titoloVisto, titoloMostrato);
    QCOMPARE(proposta, QStringLiteral("Gent.mo"));
    QCOMPARE(testiVisti, QStringList({"Annulla", "OK"}));
    QCOMPARE(risposta, atteso);
}

// A real two-line confirmation with CRLF, a 300-W line wider than any screen that cannot stay
// whole, and a 300-W title whose text lines must still fit.
void TestShell::boxEntroLoSchermo_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<bool>("righeIntere"); // every line fits the screen
    const QString riga = QStringLiteral("ROSSI MARIO                     ~Tel: 02 123456 "
                                        "MILANO (MI)");
    QTest::newRow("conferma della cancellazione")
        << QStringLiteral("È stato premuto il pulsante di eliminazione record.\r\n"
                          "Volete confermare la cancellazione del record: ") +
               riga + QLatin1Char('?')
        << "Elimina record" << true;
    QTest::newRow("riga più larga dello schermo") << QString(300, QLatin1Char('W')) << "" << false;
    QTest::newRow("titolo più largo dello schermo") << "" << QString(300, QLatin1Char('W')) << true;
}

// A box is as wide as its longest line, so that no line breaks, and stands within the screen.
void TestShell::boxEntroLoSchermo() {
    QFETCH(QString, testo);
    QFETCH(QString, titolo);
    QFETCH(bool, righeIntere);
    // The box belongs to a window at the screen's right edge and opens over it.
    QWidget finestra;
    finestra.setGeometry(
        QRect(QPoint(0, 0), QSize(200, 100))
            .translated(finestra.screen()->availableGeometry().topRight() - QPoint(220, -20)));
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    ImpostaFinestraDelPasso(&finestra);
    QRect box;
    QRect schermo;
    int larghezzaEtichetta = 0;
    int rigaPiuLunga = 0;
    // The box's outer frame and its screen are captured while the box is shown. The longest line
    // is measured by splitting the label at '\n'.
    QuandoModale([&](QWidget* modale) {
        box = modale->frameGeometry();
        schermo = modale->screen()->availableGeometry();
        auto* etichetta = modale->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        larghezzaEtichetta = etichetta->width();
        for (const QString& r : etichetta->text().split(QLatin1Char('\n'))) {
            rigaPiuLunga = std::max(rigaPiuLunga, etichetta->fontMetrics().horizontalAdvance(r));
        }
        QTest::keyClick(modale, Qt::Key_Return);
    });
    DialoghiVeri veri;
    veri.messaggio(testo, Pulsanti::OkAnnulla, titolo);
    QVERIFY(box.isValid());
    QVERIFY2(schermo.contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(box.x())
                                                   .arg(box.y())
                                                   .arg(box.width())
                                                   .arg(box.height())));
    // For the row with the overlong line, only staying on screen is checked, since that line has
    // to wrap.
    if (righeIntere) {
        QVERIFY2(larghezzaEtichetta >= rigaPiuLunga,
                 qPrintable(QStringLiteral("%1 < %2").arg(larghezzaEtichetta).arg(rigaPiuLunga)));
    }
}

// Ctrl+[ types the same character as Esc on a terminal; the menu takes it for no Esc.
void TestShell::ctrlParentesiNonEsce() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Avvio a(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(&a.w));
    QSignalSpy fine(&a.w, &frm_Avvio::fineProgramma);
    // The event carries the Esc character as text but Ctrl+[ as key, so only a handler that reads
    // the key code tells it apart from Esc.
    QTest::sendKeyEvent(QTest::Click, a.lista, Qt::Key_BracketLeft, QString(QChar(0x1b)),
                        Qt::ControlModifier);
    QCOMPARE(fine.count(), 0);
    // A real Esc on the same list still ends the program, which shows the window was listening.
    QTest::keyClick(a.lista, Qt::Key_Escape);
    QCOMPARE(fine.count(), 1);
}

// A box shown in the middle of a long step has the usual pointer; the wait cursor comes back
// after it.
void TestShell::boxConIlCursoreSolito() {
    // Holds the wait cursor as the application override for the whole test.
    const CursoreAttesa attesa;
    // Starts as the wait cursor, so the check fails if the callback never runs.
    Qt::CursorShape sulBox = Qt::WaitCursor;
    QuandoModale([&](QWidget* modale) {
        sulBox = QApplication::overrideCursor()->shape();
        QTest::keyClick(modale, Qt::Key_Return);
    });
    DialoghiVeri veri;
    veri.messaggio(QString(), Pulsanti::Ok, QStringLiteral("Errore"));
    QCOMPARE(sulBox, Qt::ArrowCursor);
    // Once the box closes, the override cursor is the wait cursor again.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

void TestShell::initTestCase() {
    // The user's settings of the tests' own, not the settings of whoever runs them.
    static QTemporaryDir impostazioni;
    // On Linux, QSettings in UserScope reads and writes under XDG_CONFIG_HOME. It has to be set
    // before any settings are opened, hence here.
    qputenv("XDG_CONFIG_HOME", impostazioni.path().toUtf8());
}

// The first start of a day copies the book into copie/ beside it, once the window has painted,
// off the window's thread; a second start that day copies nothing.
void TestShell::copiaDelGiornoUnaVolta() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO", "06 1"}});
    const QDir copie(db.cartella() + QStringLiteral("/copie"));
    // Two starts on the same book. The first must make one copy, and the second must find that
    // copy and add none.
    for (int avvio = 1; avvio <= 2; ++avvio) {
        // Not before the window's first paint.
        QWidget finestra;
        CopiaDelGiorno copia(db.percorso());
        QSignalSpy finita(&copia, &CopiaDelGiorno::finita);
        copia.avvia(&finestra);
        // During the wait before show, no signal comes and the copies folder holds avvio - 1
        // files: 0 on the first start, 1 on the second.
        QTest::qWait(100);
        QCOMPARE(finita.size(), 0);
        QVERIFY(copie.entryList(QDir::Files).size() == avvio - 1);
        finestra.show();
        QTRY_COMPARE(finita.size(), 1);
        // The signal's only argument is true when a copy exists for today, on both starts.
        QCOMPARE(finita[0][0].toBool(), true);
        const QStringList nomi = copie.entryList(QDir::Files);
        QCOMPARE(nomi.size(), 1);
        DatabaseProva letta;
        // The fresh book's file is replaced with the copy, so righeRubrica reads the copy. Its
        // rows must equal the original's.
        QVERIFY(QFile::remove(letta.percorso()) &&
                QFile::copy(copie.filePath(nomi[0]), letta.percorso()));
        QCOMPARE(letta.righeRubrica(), db.righeRubrica());
    }
}

// A copy that cannot be made (here copie/ cannot be a folder, as with a full disk) never stops
// the start and is told once, in Italian; once a copy succeeds, a new failure is told again.
void TestShell::copiaFallitaDettaUnaVolta() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    // A plain file named copie stands where the copies folder would go.
    QFile ostacolo(db.cartella() + QStringLiteral("/copie"));
    QVERIFY(ostacolo.open(QIODevice::WriteOnly));
    ostacolo.close();
    DialoghiScriptati dialoghi;
    for (int avvio = 1; avvio <= 2; ++avvio) {
        CopiaDelGiorno copia(db.percorso());
        QSignalSpy finita(&copia, &CopiaDelGiorno::finita);
        // With no window given, the copy starts without waiting for a paint, and the signal still
        // arrives.
        copia.avvia();
        QTRY_COMPARE(finita.size(), 1);
        QCOMPARE(finita[0][0].toBool(), false);
    }
    // Two failing starts, one box: the second failure is not told again.
    QCOMPARE(dialoghi.boxes.size(), 1);
    QVERIFY2(dialoghi.boxes[0].testo.contains(
                 QStringLiteral("La copia automatica della rubrica non è stata fatta:\r\n"
                                "Impossibile creare la cartella delle copie")),
             qPrintable(dialoghi.boxes[0].testo));
    QVERIFY(ostacolo.remove());
    CopiaDelGiorno riuscita(db.percorso());
    QSignalSpy finita(&riuscita, &CopiaDelGiorno::finita);
    riuscita.avvia();
    QTRY_COMPARE(finita.size(), 1);
    QCOMPARE(finita[0][0].toBool(), true);
    // A success makes the next failure worth telling. The first call reports that and uses it up,
    // so the second call gives false.
    QVERIFY(CopieAutomatiche::daDireFallimento());
    QVERIFY(!CopieAutomatiche::daDireFallimento());
}

// With automatiche=false under [copie] in the user's settings, no copy is made.
void TestShell::copieSpente() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    // Written to the temporary user settings set up in initTestCase.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("taccuvelo"),
              QStringLiteral("taccuvelo"))
        .setValue(QStringLiteral("copie/automatiche"), false);
    CopiaDelGiorno copia(db.percorso());
    QSignalSpy finita(&copia, &CopiaDelGiorno::finita);
    copia.avvia();
    // The signal arrives even with copies switched off.
    QTRY_COMPARE(finita.size(), 1);
    // The setting is removed before the assertions, so a failing one does not leave copies off for
    // the tests after it.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("taccuvelo"),
              QStringLiteral("taccuvelo"))
        .remove(QStringLiteral("copie/automatiche"));
    QVERIFY(!QFileInfo::exists(db.cartella() + QStringLiteral("/copie")));
    // With the key gone, copies count as on, so on is the default.
    QVERIFY(CopieAutomatiche::attive());
}

// QTEST_MAIN creates the application object and runs TestShell. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
