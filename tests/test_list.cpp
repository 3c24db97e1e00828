// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "finestre/VistaRighe.h"
#include "list/frmElenc.h"
#include "printing/SuperficieRegistrata.h"
#include "shell/Geometria.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>

namespace {

// The caption expected for the three Libro rows; other counts build the same text inline.
const QString Didascalia3 = QStringLiteral(
    "Elenco: 3 records. Invio per aprire un record, Esc per tornare al menu principale.");
// The text of the question Esc raises on a changed row.
const QString DomandaSalva =
    QStringLiteral("Salvare le modifiche al record? (ALT+S=SI) (ALT+N=NO)");

// Sorted by surname: BIANCHI ANNA, ROSSI MARIO, VERDI LUCA.
const QList<QStringList> Libro{
    {"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", "CLIENTE"},
    {"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "DUE\nRIGHE"},
    {"VERDI LUCA", "FIORAIO", "011 777", "CORSO ITALIA 3", "10121", "TORINO", "TO", ""},
};

// The list window as the main window opens it, shown and active; deleted at the end of the test
// if it did not close itself.
struct Finestra {
    // Created with new and held through a QPointer because Esc in the list deletes the window; the
    // destructor then deletes null, which does nothing.
    explicit Finestra(const QString& file) : w(new frmElenc(file)) {
        w->carica();
        w->show();
    }
    ~Finestra() { delete w.data(); }
    // Waits with QTest's default timeout and returns false if the window never becomes active.
    bool attiva() { return QTest::qWaitForWindowActive(w); }
    // Every lookup searches the window's children by object name each time it is called; a name
    // that is missing gives null.
    QListView* lista() const { return w->findChild<QListView*>(QStringLiteral("List1")); }
    QWidget* pannello() const { return w->findChild<QWidget*>(QStringLiteral("Frame1")); }
    QLineEdit* dato(int n) const {
        return w->findChild<QLineEdit*>(QStringLiteral("DATO(%1)").arg(n));
    }
    QPlainTextEdit* note() const {
        // The notes share the DATO(n) naming but are a QPlainTextEdit, so dato(7) would give null.
        return w->findChild<QPlainTextEdit*>(QStringLiteral("DATO(7)"));
    }
    QPushButton* pulsante(const char* nome) const {
        return w->findChild<QPushButton*>(QString::fromLatin1(nome));
    }
    // Reads the display text of each row of the list's model, which is what each line shows.
    QStringList righe() const {
        QStringList r;
        const QAbstractItemModel* m = lista()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            r << m->index(i, 0).data().toString();
        }
        return r;
    }
    int rigaCorrente() const { return lista()->currentIndex().row(); }
    // Sends the key to whatever widget has focus, as the keyboard would, not to a fixed widget.
    void tasto(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    // Down to line n, then Enter.
    void apri(int n) {
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(lista(), Qt::Key_Down);
        }
        QTest::keyClick(lista(), Qt::Key_Return);
    }
    // The window size expected while the list shows; the tests compare it exactly.
    QSize dimensioneElenco() const { return {Twip(10785), Twip(6495)}; }
    // The panel's 563 x 273 less a thin frame (a one-pixel border, a 19-pixel title bar), the
    // same whatever frame the window manager draws.
    QSize dimensioneRiga() const { return {561, 252}; }

    QPointer<frmElenc> w;
};

// The list view alone over `righe` lines "Riga 0", "Riga 1"..., the first one `prima` if given,
// shown with its first line current.
struct Vista {
    // An empty prima leaves "Riga 0"; with righe = 0 there is no line to replace.
    explicit Vista(int righe, const QString& prima = QString()) {
        QStringList testi;
        testi.reserve(righe);
        for (int i = 0; i < righe; ++i) {
            testi << QStringLiteral("Riga %1").arg(i);
        }
        if (!prima.isEmpty() && righe > 0) {
            testi[0] = prima;
        }
        modello.setStringList(testi);
        vista.setModel(&modello);
        vista.setSelectionMode(QAbstractItemView::SingleSelection);
        vista.resize(300, 200);
        vista.show();
        vista.setCurrentIndex(modello.index(0));
    }
    int riga() const { return vista.currentIndex().row(); }
    // The row under the viewport's top-left pixel, which is the first line drawn; -1 when there is
    // none.
    int cima() const { return vista.indexAt(QPoint(1, 1)).row(); }
    // The current line wholly in the view, found again at its middle.
    bool correnteInVista() const {
        // The rectangle is cut to one pixel wide at its left edge, so only its height has to fit
        // and a line wider than the viewport still counts. indexAt at the centre then checks that
        // hit-testing finds the same row.
        const QRect r = vista.visualRect(vista.currentIndex());
        return vista.viewport()->rect().contains(r.adjusted(0, 0, -r.width() + 1, 0)) &&
               vista.indexAt(r.center()) == vista.currentIndex();
    }
    QStringListModel modello;
    // Declared after the model, so it is destroyed first, before the model it shows.
    VistaRighe vista;
};

} // namespace

class TestList : public QObject {
    Q_OBJECT
  private slots:
    void righeEDidascalia();
    void rigaElenco_data();
    void rigaElenco();
    void apriModificaEChiudi_data();
    void apriModificaEChiudi();
    void escSenzaModificheNonChiede();
    void campoRiscrittoChiedeAncora();
    void apostrofoDiventaBackquote();
    void omonimiOgnunoLaSuaRiga_data();
    void omonimiOgnunoLaSuaRiga();
    void ultimoRecordNonSiElimina();
    void eliminazioneAnnullataLasciaAperto();
    void eliminataSiRipristina();
    void cognomeParticolareSiApre_data();
    void cognomeParticolareSiApre();
    void rigaSparitaNonTrovata();
    void rigaCambiataAltroveMostraIlNuovoTesto();
    void rigaEliminataAltroveDisegnataVuota();
    void libroVuoto();
    void libroGrandeSubitoAiTasti();
    void vistaAiTasti_data();
    void vistaAiTasti();
    void vistaAlMouseEAllaRotella();
    void vistaLargaComeLaPrimaRiga();
    void vistaDisegnaLaRigaScelta();
    void vistaAccessibile();
    void letteraDigitata_data();
    void letteraDigitata();
    void letteraDigitataSpostaLaRiga();
    void fileMancanteSegnalato();
    void salvataggioFallitoLasciaAperto();
    void ordineDiTabulazione();
    void escNellElencoChiude();
    void doppioClicNonApre();
    void stampaElencoDalPulsante();
    void bustaDellaRigaAperta();
    void invioSuUnPulsante_data();
    void invioSuUnPulsante();
};

void TestList::righeEDidascalia() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    QCOMPARE(f.w->windowTitle(), Didascalia3);
    // Each line is the surname padded with spaces to 32 characters, then ~Tel:, the phone, the
    // city and the province in brackets. Lines are sorted by surname, so BIANCHI ANNA from the
    // second Libro row comes first.
    QCOMPARE(f.righe(), QStringList({"BIANCHI ANNA                    ~Tel: 06 654321 ROMA (RM)",
                                     "ROSSI MARIO                     ~Tel: 02 123456 MILANO (MI)",
                                     "VERDI LUCA                      ~Tel: 011 777 TORINO (TO)"}));
    QCOMPARE(f.rigaCorrente(), 0);
    QVERIFY(f.lista()->hasFocus());
    // Lines of one size in a fixed-pitch font keep the padded columns lined up.
    QVERIFY(f.lista()->uniformItemSizes());
    QVERIFY(f.lista()->font().fixedPitch());
    // The record panel stays hidden until a row is opened.
    QVERIFY(!f.pannello()->isVisible());
    QVERIFY(f.pulsante("cmd_stampaelenco")->isEnabled());
    QCOMPARE(f.w->size(), f.dimensioneElenco());
    // The window's outer frame sits at the top of the screen's available area.
    QCOMPARE(f.w->frameGeometry().top(), f.w->screen()->availableGeometry().top());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestList::rigaElenco_data() {
    QTest::addColumn<QStringList>("riga");
    QTest::addColumn<QString>("attesa");
    const QString trentadue = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDE");
    QTest::newRow("breve") << QStringList{"ROSSI", "", "0521 1", "", "", "PARMA", "PR"}
                           << "ROSSI                           ~Tel: 0521 1 PARMA (PR)";
    // Exactly 32 characters: no padding, and the ~ follows at once.
    QTest::newRow("32 caratteri") << QStringList{trentadue, "", "1", "", "", "BARI", "BA"}
                                  << trentadue + "~Tel: 1 BARI (BA)";
    // Longer surnames are not cut; the line grows by the extra characters.
    QTest::newRow("oltre 32") << QStringList{trentadue + "FG", "", "1", "", "", "BARI", "BA"}
                              << trentadue + "FG~Tel: 1 BARI (BA)";
    QTest::newRow("accentate") << QStringList{"NICCOLÒ", "", "2", "", "", "FORLÌ", "FC"}
                               << "NICCOLÒ                         ~Tel: 2 FORLÌ (FC)";
    // Empty fields keep their separators: "~Tel: " plus a space before the city, a space before
    // the brackets, and empty brackets give three blanks and ().
    QTest::newRow("campi vuoti") << QStringList{"SOLO", "", "", "", "", "", ""}
                                 << "SOLO                            ~Tel:   ()";
}

void TestList::rigaElenco() {
    QFETCH(QStringList, riga);
    QFETCH(QString, attesa);
    DatabaseProva db;
    db.aggiungiRighe({riga});
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    QCOMPARE(f.righe(), QStringList{attesa});
}

void TestList::apriModificaEChiudi_data() {
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<QString>("telefonoNelFile");
    QTest::addColumn<QString>("primaRiga");
    QTest::addColumn<int>("conteggio");
    // Saving re-runs the query, whose first row becomes current; discarding shows the stored row.
    QTest::addColumn<QString>("telefonoMostrato");
    // The save writes 0399 1, and the new run also counts the AAA NUOVA row added meanwhile: four
    // lines, with that row first.
    QTest::newRow("salva") << Risposta::Si << "0399 1"
                           << "AAA NUOVA                       ~Tel: 9 ASTI (AT)" << 4 << "9";
    // Discarding leaves the file as it was and the list not run again: three lines, and the added
    // row is not counted.
    QTest::newRow("scarta") << Risposta::No << "02 123456"
                            << "BIANCHI ANNA                    ~Tel: 06 654321 ROMA (RM)" << 3
                            << "02 123456";
}

void TestList::apriModificaEChiudi() {
    QFETCH(Risposta, risposta);
    QFETCH(QString, telefonoNelFile);
    QFETCH(QString, primaRiga);
    QFETCH(int, conteggio);
    QFETCH(QString, telefonoMostrato);
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // Another window adds a row meanwhile: only a new run counts it.
    db.aggiungiRighe({{"AAA NUOVA", "", "9", "", "", "ASTI", "AT"}});

    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIO"));
    QCOMPARE(f.note()->toPlainText(), QStringLiteral("CLIENTE"));
    QVERIFY(f.dato(0)->hasFocus());
    // Opening a row puts focus in the surname with all its text selected, so typing replaces it.
    QCOMPARE(f.dato(0)->selectedText(), QStringLiteral("ROSSI MARIO"));
    QVERIFY(!f.lista()->isEnabled());
    QVERIFY(!f.pulsante("cmd_stampaelenco")->isEnabled());
    // While a row is open the window takes the record size, and it returns to the list size on
    // close.
    QCOMPARE(f.w->size(), f.dimensioneRiga());
    // The panel's buttons show whole.
    for (const char* nome : {"CmdStampa_Dest", "cmd_canc"}) {
        // Each button's rectangle, mapped into window coordinates, must lie inside the window, so
        // neither is clipped at the smaller size.
        const QRect posto(f.pulsante(nome)->mapTo(f.w, QPoint(0, 0)), f.pulsante(nome)->size());
        QVERIFY2(f.w->rect().contains(posto), nome);
    }

    // Two Tabs from the surname reach the phone field. Its text gets selected, so the typed 0399 1
    // replaces 02 123456.
    f.tasto(Qt::Key_Tab);
    f.tasto(Qt::Key_Tab);
    QVERIFY(f.dato(2)->hasFocus());
    QCOMPARE(f.dato(2)->selectedText(), QStringLiteral("02 123456"));
    QTest::keyClicks(f.dato(2), QStringLiteral("0399 1"));
    // Queued before Esc, which raises the save question.
    dialoghi.rispondi(risposta);
    f.tasto(Qt::Key_Escape);

    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo, DomandaSalva);
    QCOMPARE(dialoghi.boxes[0].titolo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::SiNo);
    QCOMPARE(db.leggi(QStringLiteral("SELECT TELEFONO FROM Rubrica WHERE COGNOME = 'ROSSI MARIO'")),
             QList<QStringList>{{telefonoNelFile}});
    QCOMPARE(f.dato(2)->text(), telefonoMostrato);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QVERIFY(f.lista()->isEnabled());
    QVERIFY(f.lista()->hasFocus());
    QVERIFY(f.pulsante("cmd_stampaelenco")->isEnabled());
    // After the panel closes, the first line is current again, whatever line was opened.
    QCOMPARE(f.rigaCorrente(), 0);
    QCOMPARE(f.righe().front(), primaRiga);
    // The count comes from the latest run: 4 after a save, still 3 after a discard.
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Elenco: %1 records. Invio per aprire un record, "
                                                "Esc per tornare al menu principale.")
                                     .arg(conteggio));
    QCOMPARE(f.w->size(), f.dimensioneElenco());
}

void TestList::escSenzaModificheNonChiede() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(2);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("VERDI LUCA"));
    f.tasto(Qt::Key_Tab); // moving between fields changes nothing
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
    QCOMPARE(f.rigaCorrente(), 0);
    // Esc on the panel closes only the panel; the window itself is still alive.
    QVERIFY(!f.w.isNull());
}

void TestList::campoRiscrittoChiedeAncora() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    // The file's bytes before any edit, to show that discarding writes nothing at all.
    const QByteArray primaDi = db.byte();
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    // X typed and then erased leaves the text as it was, yet the question is still asked: an
    // edited field counts as changed without being compared with the stored text.
    f.tasto(Qt::Key_End);
    QTest::keyClicks(f.dato(0), QStringLiteral("X"));
    f.tasto(Qt::Key_Backspace);
    QCOMPARE(f.dato(0)->text(), QStringLiteral("BIANCHI ANNA"));
    dialoghi.rispondi(Risposta::No);
    f.tasto(Qt::Key_Escape);
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo, DomandaSalva);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(db.byte(), primaDi);
}

void TestList::apostrofoDiventaBackquote() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(2);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    // The surname was selected on opening, so this text replaces VERDI LUCA. rowid 3 is the third
    // row added, VERDI LUCA.
    QTest::keyClicks(f.dato(0), QStringLiteral("D'AMICO L'ALTRO"));
    f.tasto(Qt::Key_Tab);
    QTest::keyClicks(f.dato(1), QStringLiteral("BAR"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QCOMPARE(dialoghi.boxes.size(), 1);
    // Every apostrophe is stored as a backquote, and the list line shows the stored text.
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, ATTIVITA, TELEFONO FROM Rubrica "
                                     "WHERE rowid = 3")),
             QList<QStringList>({{"D`AMICO L`ALTRO", "BAR", "011 777"}}));
    QVERIFY(f.righe().contains(
        QStringLiteral("D`AMICO L`ALTRO                 ~Tel: 011 777 TORINO (TO)")));
}

void TestList::omonimiOgnunoLaSuaRiga_data() {
    QTest::addColumn<int>("riga");
    QTest::newRow("la prima dei due") << 1;
    QTest::newRow("la seconda dei due") << 2;
}

// Two rows with the same surname: each line opens, and deletes, its own row.
void TestList::omonimiOgnunoLaSuaRiga() {
    QFETCH(int, riga);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "", "111", "", "", "MILANO", "MI"},
                      {"BIANCHI ANNA", "", "06", "", "", "ROMA", "RM"},
                      {"ROSSI MARIO", "", "222", "", "", "PAVIA", "PV"}});
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    const QString testoRiga = f.righe()[riga];
    // The first word after ~Tel: on the line, 111 or 222.
    const QString telefono = testoRiga.section(QStringLiteral("~Tel: "), 1).section(' ', 0, 0);
    const QString altro =
        telefono == QLatin1String("111") ? QStringLiteral("222") : QStringLiteral("111");
    f.apri(riga);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(2)->text(), telefono);

    // Ok queued for the confirmation that Alt+C raises.
    dialoghi.rispondi(Risposta::Ok);
    f.tasto(Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].titolo, QStringLiteral("Elimina record"));
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::OkAnnulla);
    // The confirmation quotes the whole text of the opened row's line and ends with a question
    // mark.
    QCOMPARE(dialoghi.boxes[0].testo,
             QStringLiteral("È stato premuto il pulsante di eliminazione record.\r\n"
                            "Volete confermare la cancellazione del record: ") +
                 testoRiga + QLatin1Char('?'));
    // Only the other row with the same name is left, so the delete went by the opened row and not
    // by surname.
    QCOMPARE(db.leggi(QStringLiteral("SELECT TELEFONO FROM Rubrica WHERE COGNOME = 'ROSSI MARIO'")),
             QList<QStringList>{{altro}});
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(f.righe().size(), 2);
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Elenco: 2 records. Invio per aprire un record, "
                                                "Esc per tornare al menu principale."));
    QCOMPARE(f.rigaCorrente(), 0);
    QVERIFY(f.lista()->hasFocus());
}

void TestList::ultimoRecordNonSiElimina() {
    DatabaseProva db;
    db.aggiungiRighe({Libro[0]});
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(0);
    QTRY_VERIFY(f.pannello()->isVisible());
    f.tasto(Qt::Key_C, Qt::AltModifier);
    // With a single row, Alt+C gives a refusal box with the message as its title, an empty body
    // and only Ok, and the row stays.
    QTRY_COMPARE(dialoghi.titoli(), QStringList{QStringLiteral(
                                        "Non è possibile eliminare l'ultimo record del database")});
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
    QCOMPARE(db.righeRubrica().size(), 1);
    QVERIFY(f.pannello()->isVisible());
}

// A row deleted with the keys goes into the book's bin: the command lists it with when and what
// removed it, and puts it back whole.
void TestList::eliminataSiRipristina() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    {
        Finestra f(db.percorso());
        QVERIFY(f.attiva());
        f.apri(0); // BIANCHI ANNA, first in the list
        QTRY_VERIFY(f.pannello()->isVisible());
        dialoghi.rispondi(Risposta::Ok);
        f.tasto(Qt::Key_C, Qt::AltModifier);
        // Waits for the list to be run again with two lines.
        QTRY_COMPARE(f.righe().size(), 2);
    }
    QCOMPARE(db.righeRubrica(), QList<QStringList>({Libro[0], Libro[2]}));
    // Runs the COMANDO_SCAMBIO program with the cestino subcommand, the given arguments and the
    // test file, waits with QProcess's default timeout, and returns standard output followed by
    // standard error as one string.
    const auto comando = [&](const QStringList& argomenti) {
        QProcess p;
        p.start(QStringLiteral(COMANDO_SCAMBIO),
                QStringList{QStringLiteral("cestino")} + argomenti +
                    QStringList{QStringLiteral("--archivio"), db.percorso()});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };
    const QString elenco = comando({});
    // One entry numbered 1, with a dd/mm/yyyy hh:mm time, where it was deleted from, the surname
    // in quotes and the other fields joined by commas; the line break in the notes shows as a
    // space.
    static const QRegularExpression voce(
        QStringLiteral("^1  \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  eliminata dalla finestra  "
                       "\"BIANCHI ANNA\"  MEDICO, "
                       "06 654321, VIA VERDI 2, 00184, ROMA, RM, DUE RIGHE\n$"));
    QVERIFY2(voce.match(elenco).hasMatch(), qPrintable(elenco));
    QCOMPARE(comando({QStringLiteral("--ripristina"), QStringLiteral("1")}),
             QStringLiteral("Ripristinato nella rubrica: \"BIANCHI ANNA\"  MEDICO, 06 654321, VIA "
                            "VERDI 2, 00184, ROMA, RM, DUE RIGHE.\n"));
    // Both sides are sorted, because the restored row need not come back where it was.
    QList<QStringList> righe = db.righeRubrica();
    std::sort(righe.begin(), righe.end());
    QList<QStringList> attese = Libro;
    std::sort(attese.begin(), attese.end());
    QCOMPARE(righe, attese);
    // Restoring takes the entry out of the bin.
    QCOMPARE(comando({}), QStringLiteral("Il cestino è vuoto.\n"));
}

void TestList::eliminazioneAnnullataLasciaAperto() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    const QByteArray primaDi = db.byte();
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    // Focus goes to field 1 before the delete, to show that cancelling sends it back to field 0.
    f.tasto(Qt::Key_Tab);
    QVERIFY(f.dato(1)->hasFocus());
    dialoghi.rispondi(Risposta::Annulla);
    f.tasto(Qt::Key_C, Qt::AltModifier);
    // Annulla on the confirmation brings a second box titled Operazione annullata; the row stays
    // open and the file keeps its bytes.
    QTRY_COMPARE(dialoghi.titoli(), QStringList({QStringLiteral("Elimina record"),
                                                 QStringLiteral("Operazione annullata")}));
    QCOMPARE(dialoghi.boxes[1].testo, QString());
    QCOMPARE(dialoghi.boxes[1].pulsanti, Pulsanti::Ok);
    QVERIFY(f.pannello()->isVisible());
    QTRY_VERIFY(f.dato(0)->hasFocus());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIO"));
    QCOMPARE(db.byte(), primaDi);
}

void TestList::cognomeParticolareSiApre_data() {
    QTest::addColumn<QString>("cognome");
    // A tilde is the same character that ends the surname column on a line; the row must still be
    // found and opened.
    QTest::newRow("con tilde") << QStringLiteral("ROSSI~BIS");
    QTest::newRow("con apostrofo") << QStringLiteral("D'AMICO");
    QTest::newRow("vuoto") << QString();
}

void TestList::cognomeParticolareSiApre() {
    QFETCH(QString, cognome);
    DatabaseProva db;
    db.aggiungiRighe({{cognome, "", "555", "", "", "LECCE", "LE"}, Libro[1]});
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // Which line holds the 555 row depends on sorting, so the test looks it up.
    const int riga = f.righe()[0].contains(QStringLiteral("555")) ? 0 : 1;
    f.apri(riga);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), cognome);
    QCOMPARE(f.dato(2)->text(), QStringLiteral("555"));
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestList::rigaSparitaNonTrovata() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // Deleted after the list was filled. Opening its line gives a not-found box, and the panel
    // stays shut with the list still usable.
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE TELEFONO = '02 123456'"));
    f.apri(1);
    QCOMPARE(dialoghi.titoli(),
             QStringList{QStringLiteral("Non ho trovato nessun record per ROSSI MARIO.")});
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    QVERIFY(!f.pannello()->isVisible());
    QVERIFY(f.lista()->isEnabled());
}

// Another copy of the program changes a row after the list was filled: its line shows the new
// text with no new run, the opened row shows it too, and a save over a change made after the
// row was opened is refused.
void TestList::rigaCambiataAltroveMostraIlNuovoTesto() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // grab() paints the list before and after the change; the second paint shows the new phone
    // although the list was not run again.
    f.lista()->grab();
    db.esegui(
        QStringLiteral("UPDATE Rubrica SET TELEFONO = '02 999' WHERE COGNOME = 'ROSSI MARIO'"));
    f.lista()->grab();
    QCOMPARE(f.righe()[1],
             QStringLiteral("ROSSI MARIO                     ~Tel: 02 999 MILANO (MI)"));
    // The caption still counts from the first run.
    QCOMPARE(f.w->windowTitle(), Didascalia3);
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(2)->text(), QStringLiteral("02 999"));
    // Changed after the row was opened: the save below is refused with a box whose text starts
    // Errore  3197, and the file keeps the other copy's values.
    db.esegui(QStringLiteral("UPDATE Rubrica SET CITTA = 'MONZA' WHERE COGNOME = 'ROSSI MARIO'"));
    QTest::keyClicks(f.dato(0), QStringLiteral("ROSSI MARIA"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    // First the untitled save question, then the error.
    QCOMPARE(dialoghi.titoli(), QStringList({QString(), QStringLiteral("Errore")}));
    QVERIFY(dialoghi.boxes[1].testo.startsWith(QStringLiteral("Errore  3197 generato da ")));
    QCOMPARE(
        db.leggi(QStringLiteral("SELECT COGNOME, TELEFONO, CITTA FROM Rubrica WHERE rowid = 1")),
        QList<QStringList>({{"ROSSI MARIO", "02 999", "MONZA"}}));
}

// Another copy deletes a row after the list was filled: its line draws empty until the next run,
// and opening it gives the not-found message with the surname the line showed.
void TestList::rigaEliminataAltroveDisegnataVuota() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.lista()->grab();
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'ROSSI MARIO'"));
    f.lista()->grab();
    // The deleted row's line is still there but drawn with empty text, and the caption still says
    // three records.
    QCOMPARE(f.righe(),
             QStringList({"BIANCHI ANNA                    ~Tel: 06 654321 ROMA (RM)", "",
                          "VERDI LUCA                      ~Tel: 011 777 TORINO (TO)"}));
    QCOMPARE(f.w->windowTitle(), Didascalia3);
    f.apri(1);
    // Opening the empty line still names ROSSI MARIO, the surname the line showed before the row
    // went.
    QCOMPARE(dialoghi.titoli(),
             QStringList{QStringLiteral("Non ho trovato nessun record per ROSSI MARIO.")});
    QVERIFY(!f.pannello()->isVisible());
    // A save runs the list again: the line is gone.
    QTest::keyClick(f.lista(), Qt::Key_Home);
    QTest::keyClick(f.lista(), Qt::Key_Return);
    QTRY_VERIFY(f.pannello()->isVisible());
    QTest::keyClicks(f.dato(0), QStringLiteral("BIANCHI ANNA MARIA"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    // The typed text replaced the selected surname. The new run drops the deleted row and counts
    // two records.
    QCOMPARE(f.righe(), QStringList({"BIANCHI ANNA MARIA              ~Tel: 06 654321 ROMA (RM)",
                                     "VERDI LUCA                      ~Tel: 011 777 TORINO (TO)"}));
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Elenco: 2 records. Invio per aprire un record, "
                                                "Esc per tornare al menu principale."));
}

void TestList::libroVuoto() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Elenco: 0 records. Invio per aprire un record, "
                                                "Esc per tornare al menu principale."));
    QCOMPARE(f.righe(), QStringList());
    // Enter on an empty list opens nothing and raises no box.
    QTest::keyClick(f.lista(), Qt::Key_Return);
    QCOMPARE(dialoghi.boxes.size(), 0);
    QVERIFY(!f.pannello()->isVisible());
}

// A big book: the keys pressed as soon as the list shows reach the rows past its first screen,
// in order, and Enter opens the row of the line.
void TestList::libroGrandeSubitoAiTasti() {
    constexpr int Righe = 20000;
    DatabaseProva db;
    // Inserts 20000 rows in one statement, with surnames made of R plus five digits of (i × 7919)
    // mod 20000. The checks below rely on these covering R00000 to R19999 once each, so line k
    // shows R and k in five digits.
    db.esegui(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO Rubrica (COGNOME, TELEFONO) SELECT "
                             "printf('R%05d', (i * 7919) % %1), i FROM n")
                  .arg(Righe));
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    // No wait for activation: the caption is checked right after construction.
    QVERIFY(f.w->windowTitle().startsWith(QStringLiteral("Elenco: 20000 records.")));
    // Sent straight to the list, before the window has shown or laid out its lines.
    const auto cognome = [&f] { return f.lista()->currentIndex().data().toString().left(6); };
    QCOMPARE(cognome(), QStringLiteral("R00000"));
    QTest::keyClick(f.lista(), Qt::Key_End);
    QCOMPARE(f.rigaCorrente(), Righe - 1);
    QCOMPARE(cognome(), QStringLiteral("R19999"));
    QTest::keyClick(f.lista(), Qt::Key_Up);
    QCOMPARE(cognome(), QStringLiteral("R19998"));
    QTest::keyClick(f.lista(), Qt::Key_Home);
    QTest::keyClick(f.lista(), Qt::Key_PageDown);
    const int pagina = f.rigaCorrente();
    // Page Down from the top moves more than five lines, and the current line's surname matches
    // its row number, so lines past the first screen have their text.
    QVERIFY(pagina > 5);
    QCOMPARE(cognome(), QStringLiteral("R%1").arg(pagina, 5, 10, QLatin1Char('0')));
    // Only now is activation waited for; End and Enter then open the last row.
    QVERIFY(f.attiva());
    QTest::keyClick(f.lista(), Qt::Key_End);
    QTest::keyClick(f.lista(), Qt::Key_Return);
    QVERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("R19999"));
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestList::vistaAiTasti_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<QList<int>>("tasti");
    QTest::addColumn<int>("attesa"); // the current row after them; -1 for the last one
    const int giu = Qt::Key_Down, su = Qt::Key_Up, pgGiu = Qt::Key_PageDown;
    const int pgSu = Qt::Key_PageUp, fine = Qt::Key_End, inizio = Qt::Key_Home;
    QTest::newRow("giù") << 100 << QList<int>{giu, giu, giu} << 3;
    QTest::newRow("su dalla prima") << 100 << QList<int>{su} << 0;
    QTest::newRow("fine") << 100 << QList<int>{fine} << -1;
    // Down on the last line stays there.
    QTest::newRow("giù dall'ultima") << 100 << QList<int>{fine, giu} << -1;
    QTest::newRow("fine e inizio") << 100 << QList<int>{fine, inizio} << 0;
    QTest::newRow("pagina su oltre l'inizio") << 100 << QList<int>{giu, giu, pgSu} << 0;
    QTest::newRow("pagina giù oltre la fine") << 5 << QList<int>{pgGiu} << 4;
    QTest::newRow("un milione, fine") << 1000000 << QList<int>{fine} << -1;
    // End lands on 999999, and two Ups on 999997.
    QTest::newRow("un milione, fine e su") << 1000000 << QList<int>{fine, su, su} << 999997;
}

void TestList::vistaAiTasti() {
    QFETCH(int, righe);
    QFETCH(QList<int>, tasti);
    QFETCH(int, attesa);
    Vista v(righe);
    for (const int t : tasti) {
        QTest::keyClick(&v.vista, static_cast<Qt::Key>(t));
    }
    // A -1 in the data stands for the last line, righe - 1.
    QCOMPARE(v.riga(), attesa < 0 ? righe - 1 : attesa);
    QVERIFY(v.correnteInVista());
    // In single selection the selection follows the current line: exactly the current index is
    // selected.
    QCOMPARE(v.vista.selectionModel()->selectedIndexes(), QModelIndexList{v.vista.currentIndex()});
}

// A page down moves by the lines the view shows whole; the wheel scrolls three lines.
void TestList::vistaAlMouseEAllaRotella() {
    Vista v(100);
    const int altezza = v.vista.visualRect(v.modello.index(0)).height();
    QVERIFY(altezza > 0);
    const int pagina = v.vista.viewport()->height() / altezza;
    QTest::keyClick(&v.vista, Qt::Key_PageDown);
    QCOMPARE(v.riga(), pagina);
    QVERIFY(v.correnteInVista());
    QTest::keyClick(&v.vista, Qt::Key_Home);

    // y = 2 × height + 1 is one pixel into the third line, row 2.
    QTest::mouseClick(v.vista.viewport(), Qt::LeftButton, {}, QPoint(20, altezza * 2 + 1));
    QCOMPARE(v.riga(), 2);
    QVERIFY(v.vista.selectionModel()->isSelected(v.modello.index(2)));

    // -120 is one notch of a standard wheel, scrolling down; after it row 3 is the first line
    // drawn.
    QWheelEvent rotella(QPointF(20, 20), v.vista.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.vista.viewport(), &rotella);
    QCOMPARE(v.cima(), 3);
    // The clicked line is now the third line up... and a click there finds the same row.
    QTest::mouseClick(v.vista.viewport(), Qt::LeftButton, {}, QPoint(20, 1));
    QCOMPARE(v.riga(), 3);

    // Below the last line of a short list nothing is chosen.
    Vista corta(3);
    // Two pixels above the bottom of the viewport, below the third and last line: no line is under
    // the click.
    QTest::mouseClick(corta.vista.viewport(), Qt::LeftButton, {},
                      QPoint(20, corta.vista.viewport()->height() - 2));
    QVERIFY(corta.vista.selectionModel()->selectedIndexes().isEmpty());
}

// As QListView with lines of one size: as wide as its first line, or the view.
void TestList::vistaLargaComeLaPrimaRiga() {
    Vista stretta(10);
    // Ten short lines fit across the 300-pixel view, so there is no horizontal range.
    QCOMPARE(stretta.vista.horizontalScrollBar()->maximum(), 0);
    Vista larga(10, QString(200, QLatin1Char('W')));
    QVERIFY(larga.vista.horizontalScrollBar()->maximum() > 0);
    larga.vista.horizontalScrollBar()->setValue(50);
    QCOMPARE(larga.vista.visualRect(larga.modello.index(1)).left(), -50);
}

// The chosen line is drawn in the selection colour where it stands, after a jump to the end
// too; the other lines are not.
void TestList::vistaDisegnaLaRigaScelta() {
    Vista v(1000);
    // Waited to be active so that the highlight is drawn in the Active colours the test reads.
    QVERIFY(QTest::qWaitForWindowActive(&v.vista));
    QTest::keyClick(&v.vista, Qt::Key_End);
    QTest::keyClick(&v.vista, Qt::Key_Up);
    const QImage immagine = v.vista.viewport()->grab().toImage();
    const QColor evidenza = v.vista.palette().color(QPalette::Active, QPalette::Highlight);
    const auto dipinta = [&](int riga) {
        const QRect r = v.vista.visualRect(v.modello.index(riga));
        // Samples three pixels inside the right edge of the line at mid height, away from its
        // text.
        const QColor c = immagine.pixelColor(r.right() - 3, r.center().y());
        // The style shades the colour a little.
        return std::abs(c.red() - evidenza.red()) < 8 &&
               std::abs(c.green() - evidenza.green()) < 8 &&
               std::abs(c.blue() - evidenza.blue()) < 8;
    };
    QVERIFY(dipinta(998));
    QVERIFY(!dipinta(999));
    QVERIFY(!dipinta(997));
}

// Screen readers find the current line, its text and where it is drawn.
void TestList::vistaAccessibile() {
    Vista v(100);
    QTest::keyClick(&v.vista, Qt::Key_End);
    QAccessibleInterface* lista = QAccessible::queryAccessibleInterface(&v.vista);
    QVERIFY(lista);
    // focusChild gives the current line, which is 99 after End.
    QAccessibleInterface* riga = lista->focusChild();
    QVERIFY(riga);
    QCOMPARE(riga->text(QAccessible::Name), QStringLiteral("Riga 99"));
    const QRect r = v.vista.visualRect(v.modello.index(99));
    // The rectangle is in global screen coordinates: the line's rectangle in the viewport, mapped
    // to the screen.
    QCOMPARE(riga->rect(), QRect(v.vista.viewport()->mapToGlobal(r.topLeft()), r.size()));
}

namespace {
// Surnames that try the keyboard search: case, accents, blanks, a backquote, one long enough to
// fill the line's surname column, one without a value.
const QList<QStringList> LibroDaDigitare{
    {"ROSSI MARIO", "", "1"}, {"rossi anna", "", "2"},
    {"ÈLIA", "", "3"},        {"ELIA", "", "4"},
    {"élia", "", "5"},        {"D`AMICO", "", "6"},
    {"DE LUCA", "", "7"},     {"ROSSI", "", "8"},
    {"VERDI", "", "9"},       {QString(32, 'Z'), "", "10"},
    {"", "", "11"},
};
} // namespace

// What a typed text finds from each line is what Qt's own search of the lines finds.
void TestList::letteraDigitata_data() {
    QTest::addColumn<QString>("testo");
    // The texts try case, accented and plain E, the backquote, a blank after a word, a 32-Z
    // surname followed by its blank and the ~ of the line, the ~ alone, double blanks, a lone
    // blank and a letter no line begins with.
    for (const char* t :
         {"r", "R", "ro", "rossi ", "ROSSI A", "rossi", "è", "E", "él", "EL", "d`", "de l", "v",
          "zz", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ ~", "~", "ROSSI  ", " ", "x"}) {
        QTest::newRow(t) << QString::fromUtf8(t);
    }
}

void TestList::letteraDigitata() {
    QFETCH(QString, testo);
    DatabaseProva db;
    db.aggiungiRighe(LibroDaDigitare);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    // No wait for activation: only the model is used.
    const QAbstractItemModel* m = f.lista()->model();
    QCOMPARE(m->rowCount(), LibroDaDigitare.size());
    const Qt::MatchFlags modo = Qt::MatchStartsWith | Qt::MatchWrap;
    for (int da = 0; da < m->rowCount(); ++da) {
        const QModelIndex inizio = m->index(da, 0);
        // The model's own match must agree with the base QAbstractItemModel::match, called with
        // explicit qualification, from every start row, with starts-with matching and wrap-around.
        QCOMPARE(m->match(inizio, Qt::DisplayRole, testo, 1, modo),
                 m->QAbstractItemModel::match(inizio, Qt::DisplayRole, testo, 1, modo));
    }
}

// Letters typed in the list move to the line they begin; the same letter again, to the next.
void TestList::letteraDigitataSpostaLaRiga() {
    DatabaseProva db;
    db.aggiungiRighe(LibroDaDigitare);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    const auto riga = [&f] { return f.lista()->currentIndex().data().toString().left(10); };
    // Typed quickly, ros is one search and lands on ROSSI, the first line in list order that it
    // begins.
    QTest::keyClicks(f.lista(), QStringLiteral("ros"));
    QCOMPARE(riga(), QStringLiteral("ROSSI     "));
    // Waiting past the keyboard input interval ends that search, so the next R starts a new one
    // and moves on to the next line beginning with r.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(f.lista(), Qt::Key_R);
    QCOMPARE(riga(), QStringLiteral("rossi anna"));
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestList::fileMancanteSegnalato() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    // A file in the test folder that does not exist.
    Finestra f(db.cartella() + QStringLiteral("/manca.mdb"));
    QVERIFY(f.attiva());
    QCOMPARE(dialoghi.titoli(), QStringList{QStringLiteral("Errore")});
    QVERIFY(dialoghi.boxes[0].testo.startsWith(QStringLiteral("Errore  3024 generato da ")));
    // With the file missing, the caption has no count and the list is empty, but the window still
    // opens.
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Elenco:"));
    QCOMPARE(f.righe(), QStringList());
}

// The open row changed in the file after it was read: the save is refused and reported, and the
// row stays open with the user's edits.
void TestList::salvataggioFallitoLasciaAperto() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(1);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    // The row changes in the file after it was opened, so the save that follows is refused.
    db.esegui(QStringLiteral("UPDATE Rubrica SET CITTA = 'MONZA' WHERE COGNOME = 'ROSSI MARIO'"));
    QTest::keyClicks(f.dato(0), QStringLiteral("ROSSI MARIA"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QCOMPARE(dialoghi.titoli(), QStringList({QString(), QStringLiteral("Errore")}));
    QVERIFY(dialoghi.boxes[1].testo.startsWith(QStringLiteral("Errore  3197 generato da ")));
    QVERIFY(f.pannello()->isVisible());
    // The user's edit stays in the field.
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIA"));
    // No new run after the refused save: three lines still.
    QCOMPARE(f.righe().size(), 3);
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, CITTA FROM Rubrica WHERE rowid = 1")),
             QList<QStringList>({{"ROSSI MARIO", "MONZA"}}));
}

void TestList::ordineDiTabulazione() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // In the list, Tab goes to the list print button and Backtab comes back.
    f.tasto(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.pulsante("cmd_stampaelenco"));
    f.tasto(Qt::Key_Backtab);
    QVERIFY(f.lista()->hasFocus());
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    QStringList ordine;
    // Nine Tabs from the surname pass fields 1 to 7 and then the panel's two buttons.
    for (int i = 0; i < 9; ++i) {
        f.tasto(Qt::Key_Tab);
        ordine << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(ordine, QStringList({"DATO(1)", "DATO(2)", "DATO(3)", "DATO(4)", "DATO(5)", "DATO(6)",
                                  "DATO(7)", "CmdStampa_Dest", "cmd_canc"}));
    // Tabbing into the notes selects all their text; QTextCursor reports the line break as U+2029.
    QCOMPARE(f.note()->textCursor().selectedText(), QStringLiteral("DUE\u2029RIGHE"));
}

void TestList::escNellElencoChiude() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    QTest::keyClick(f.lista(), Qt::Key_Escape);
    // Esc in the list deletes the window itself, and the QPointer turns null.
    QTRY_VERIFY(f.w.isNull());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestList::doppioClicNonApre() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    const QRect primo = f.lista()->visualRect(f.lista()->model()->index(0, 0));
    // A double click on a line opens nothing; the tests open rows with Enter.
    QTest::mouseDClick(f.lista()->viewport(), Qt::LeftButton, {}, primo.center());
    QVERIFY(!f.pannello()->isVisible());
    QVERIFY(f.lista()->isEnabled());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

// Defines main to run the TestList slots; the moc include supplies the Q_OBJECT code for this
// file's classes.
QTEST_MAIN(TestList)
#include "test_list.moc"

void TestList::stampaElencoDalPulsante() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    // Records what is sent to print while it exists, so it is created before the print is started.
    RegistroStampe registro;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    // The text 1 queued for the input box the print asks with, titled STAMPA ELENCHI.
    dialoghi.rispondiTesto(QStringLiteral("1"));
    // Alt+E starts the same print as the cmd_stampaelenco click further down.
    f.tasto(Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(registro.consegnati().size(), 1);
    QCOMPARE(dialoghi.boxes.first().titolo, QStringLiteral("STAMPA ELENCHI"));
    // mid(1) skips the first printed line. The rest are numbered from 1 and laid out differently
    // from the list: a comma, then Tel. with no blank and no padding.
    QCOMPARE(registro.consegnati().first().righe().mid(1),
             (QStringList{"1 BIANCHI ANNA, Tel.06 654321 ROMA (RM)",
                          "2 ROSSI MARIO, Tel.02 123456 MILANO (MI)",
                          "3 VERDI LUCA, Tel.011 777 TORINO (TO)"}));
    // After printing, focus is back in the list.
    QVERIFY(f.lista()->hasFocus());
    // The same list again is numbered from 1, and Enter still opens the selected line's row.
    dialoghi.rispondiTesto(QStringLiteral("1"));
    QTest::mouseClick(f.pulsante("cmd_stampaelenco"), Qt::LeftButton);
    // No QTRY here: the printout from the click is counted at once.
    QCOMPARE(registro.consegnati().size(), 2);
    QVERIFY(registro.consegnati().last().righe().value(1).startsWith(QStringLiteral("1 ")));
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIO"));
}

void TestList::invioSuUnPulsante_data() {
    QTest::addColumn<QString>("pulsante");
    QTest::addColumn<int>("tasto");
    // Each button is pressed both with the main Enter key and with the keypad Enter.
    for (const char* pulsante : {"cmd_stampaelenco", "CmdStampa_Dest", "cmd_canc"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Invio").arg(pulsante)))
            << pulsante << int(Qt::Key_Return);
        QTest::newRow(qPrintable(QStringLiteral("%1, Invio del tastierino").arg(pulsante)))
            << pulsante << int(Qt::Key_Enter);
    }
}

// Enter on a button the focus is on presses it, as a click does: the same boxes, the same
// printout.
void TestList::invioSuUnPulsante() {
    QFETCH(QString, pulsante);
    QFETCH(int, tasto);
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    // Builds the whole scene from fresh objects on each call and returns the box titles and the
    // number of printouts, so a click and a key press can be compared.
    const auto premi = [&](bool conTasto) {
        DialoghiScriptati dialoghi;
        dialoghi.rispondiTesto(QStringLiteral("1"));
        RegistroStampe registro;
        Finestra f(db.percorso());
        // QVERIFY and QTRY_VERIFY expand to a plain return, which does not compile inside premi
        // since premi returns a pair; a lambda returning void is used to hold them.
        [&] { QVERIFY(f.attiva()); }();
        if (pulsante != QLatin1String("cmd_stampaelenco")) {
            f.apri(1);
            [&] { QTRY_VERIFY(f.dato(0)->hasFocus()); }();
        }
        QPushButton* p = f.pulsante(qPrintable(pulsante));
        p->setFocus();
        if (conTasto) {
            f.tasto(Qt::Key(tasto));
        } else {
            p->click();
        }
        // Titles and printout count, compared as one value below.
        return std::pair(dialoghi.titoli(), registro.consegnati().size());
    };
    const auto cliccato = premi(false);
    // The click must raise at least one box, so the equality below cannot pass with both presses
    // doing nothing.
    QVERIFY(!cliccato.first.isEmpty());
    QCOMPARE(premi(true), cliccato);
}

void TestList::bustaDellaRigaAperta() {
    DatabaseProva db;
    db.aggiungiRighe(Libro);
    DialoghiScriptati dialoghi;
    RegistroStampe registro;
    Finestra f(db.percorso());
    QVERIFY(f.attiva());
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    // A change not yet saved does not print; the heading prints in upper case.
    QTest::keyClicks(f.dato(3), QStringLiteral("VIA NUOVA 9"));
    // The text the heading box is answered with.
    dialoghi.rispondiTesto(QStringLiteral("Gentile signor"));
    // Alt+B starts the print checked below.
    f.tasto(Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(registro.consegnati().size(), 1);
    // Printed from the stored row: the heading, the surname, VIA ROMA 1, then the CAP, the city
    // and the province in brackets.
    QCOMPARE(registro.consegnati().first().righe(),
             (QStringList{"GENTILE SIGNOR", "ROSSI MARIO", "VIA ROMA 1", "20121 MILANO (MI)"}));
    QVERIFY(f.pannello()->isVisible());
}
