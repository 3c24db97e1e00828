// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "printing/SuperficieRegistrata.h"
#include "search/frmRicerca.h"
#include "shell/Aspetto.h"
#include "shell/Geometria.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>
#include <functional>

Q_DECLARE_METATYPE(Risposta)

namespace {

// The exact question expected when Esc leaves a row whose fields were edited; the dialog tests
// compare the recorded box text against it.
const QString DomandaSalva =
    QStringLiteral("Salvare le modifiche al record? (ALT+S=SI) (ALT+N=NO)");
// Window title of the empty-result state; vuoto() requires it together with the picture shown, the
// list disabled and the panel hidden.
const QString DidascaliaVuota = QStringLiteral("Risultato della ricerca: nessun record nel "
                                               "database. Esc per tornare al menu principale.");
// Surname search uses one LIKE placeholder with backslash as the escape character, so a typed % or
// _ matches literally once the parameter escapes it.
const QString CriterioCognome = QStringLiteral("COGNOME LIKE ? ESCAPE '\\'");
// Free search has five placeholders over COGNOME, ATTIVITA, INDIRIZZO, CITTA and NOTE, the columns
// Cercate names; TELEFONO, CAP and PROVINCIA are not searched, which is why "654321" finds nothing
// in dallaFinestraPrincipale.
const QString CriterioLibero = QStringLiteral(
    "COGNOME LIKE ? ESCAPE '\\' OR ATTIVITA LIKE ? ESCAPE '\\' OR INDIRIZZO LIKE ? ESCAPE '\\' "
    "OR CITTA LIKE ? ESCAPE '\\' OR NOTE LIKE ? ESCAPE '\\'");

// Title of a non-empty result; the word stays "records" even for one match, e.g. didascalia(1) in
// apostrofoDiventaBackquote.
QString didascalia(int n) {
    return QStringLiteral("Risultato della ricerca: %1 records soddisfano il criterio. "
                          "Selezionare dalla lista e premere Invio.")
        .arg(n);
}

// Columns: COGNOME ATTIVITA TELEFONO INDIRIZZO CAP CITTA PROVINCIA NOTE; a null QString is NULL.
const QList<QStringList> Libro{
    {"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", "CLIENTE"},
    {"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "DUE\nRIGHE"},
    {"VERDI LUCA", "FIORAIO", "011 777", "CORSO ITALIA 3", "10121", "TORINO", "TO", ""},
    {"D`AMICO NICCOLÒ", "BAR", "0521 9", "VIA L`AQUILA 5", "43121", "FORLÌ", "FC",
     "SCONTO 10% SU *TUTTO*"},
    {"ÈLITE_SRL", "CAFFÈ", "333", "PIAZZA È 4", "47921", "CANTÙ", "CO",
     "PREZZO? CHIEDERE; \"SPECIALE\""},
    {"ROSSI~BIS", "", "555 ~", "C:\\DIR\\", "99999", "", "XY", "à minuscola"},
    {"NULLI", QString(), QString(), QString(), QString(), QString(), QString(), QString()},
    {"rossella minuscola", "pasticceria", "0399 42", "via po 7", "12345", "asti", "at",
     "Note Miste"},
    {QString(), "SOLO ATTIVITA", "777", QString(), QString(), QString(), QString(), QString()},
    {"", "VUOTO", "888", "", "", "", "", ""},
};

// Indexes into a Libro row of the columns free search covers: 0 COGNOME, 1 ATTIVITA, 3 INDIRIZZO,
// 5 CITTA, 7 NOTE.
const QList<int> Cercate{0, 1, 3, 5, 7};

// The book above in a fresh file, its nulls stored as NULL.
void riempi(DatabaseProva& db, const QList<QStringList>& righe) {
    // Position c in a row maps to column nomi[c], so this list must follow the column order of
    // Libro.
    static const QStringList nomi{"COGNOME", "ATTIVITA", "TELEFONO",  "INDIRIZZO",
                                  "CAP",     "CITTA",    "PROVINCIA", "NOTE"};
    // The rows are written first; the loop below then sets to NULL every cell held as a null
    // QString, whatever aggiungiRighe stored for it.
    db.aggiungiRighe(righe);
    QString nulli = QStringLiteral("BEGIN;");
    for (int r = 0; r < righe.size(); ++r) {
        for (int c = 0; c < righe[r].size(); ++c) {
            if (righe[r][c].isNull()) {
                // rowid r + 1 relies on a fresh table numbering inserted rows from 1 in order,
                // e.g. index 6 "NULLI" becomes rowid 7; the tests' rowid 1, 3 and 8 are ROSSI
                // MARIO, VERDI LUCA and rossella minuscola.
                nulli += QStringLiteral("UPDATE Rubrica SET %1 = NULL WHERE rowid = %2;")
                             .arg(nomi[c])
                             .arg(r + 1);
            }
        }
    }
    // One transaction for all updates; with no null cells the script is just "BEGIN;COMMIT;".
    db.esegui(nulli + QStringLiteral("COMMIT;"));
}

// What the window must list: every row, in file order, where the text is a substring of a
// searched column, letter case ignored; a NULL column never matches.
QStringList riferimento(const QList<QStringList>& righe, const QString& testo, bool libera) {
    QStringList attese;
    for (const QStringList& r : righe) {
        bool trovata = false;
        // Surname mode looks only at column 0; free mode at every Cercate column.
        for (int c : libera ? Cercate : QList<int>{0}) {
            // A typed apostrophe stands for the backquote the book keeps.
            trovata = trovata ||
                      (!r[c].isNull() &&
                       r[c].contains(QString(testo).replace(u'\'', u'`'), Qt::CaseInsensitive));
        }
        if (trovata) {
            // The list line is surname, "~Tel. ", phone; a null phone adds nothing, giving
            // "NULLI~Tel. ".
            attese << r[0] + QStringLiteral("~Tel. ") + r[2];
        }
    }
    return attese;
}

// The search window as the main window opens it, over the shared state set before.
struct Finestra {
    // The shared search state must be set before carica(), which reads it; changing it afterwards
    // has no effect, as testoRicercaLettoAlCaricamento shows.
    Finestra(const QString& file, const QString& testo, bool libera) {
        Modulo1::TestoRicerca = testo;
        Modulo1::RicercaLibera = libera;
        w = new frmRicerca(file);
        w->carica();
        w->show();
    }
    // The QPointer is null if the window was already destroyed, and deleting a null pointer does
    // nothing.
    ~Finestra() { delete w.data(); }
    // Tests check this before sending keys, since tasto() follows the application's focus widget.
    bool attiva() { return QTest::qWaitForWindowActive(w); }
    QListView* lista() const { return w->findChild<QListView*>(QStringLiteral("List1")); }
    QWidget* pannello() const { return w->findChild<QWidget*>(QStringLiteral("Frame1")); }
    QLabel* figura() const { return w->findChild<QLabel*>(QStringLiteral("Picture1")); }
    QTextEdit* testo1() const { return w->findChild<QTextEdit*>(QStringLiteral("Text1")); }
    // DATO(0) to DATO(6) are line edits; DATO(7) is a QPlainTextEdit, so dato(7) returns null and
    // note() must be used.
    QLineEdit* dato(int n) const {
        return w->findChild<QLineEdit*>(QStringLiteral("DATO(%1)").arg(n));
    }
    QPlainTextEdit* note() const {
        return w->findChild<QPlainTextEdit*>(QStringLiteral("DATO(7)"));
    }
    // Reads the display text of column 0 of whatever model the list holds at call time.
    QStringList righe() const {
        QStringList r;
        const QAbstractItemModel* m = lista()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            r << m->index(i, 0).data().toString();
        }
        return r;
    }
    // Row -1 when the list has no current index.
    int rigaCorrente() const { return lista()->currentIndex().row(); }
    // Keys go where the real keyboard would, the current focus widget, so a Tab moves later keys
    // along with it; the window itself is the fallback.
    void tasto(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* fuoco = QApplication::focusWidget();
        QTest::keyClick(fuoco ? fuoco : w.data(), k, m);
    }
    // n Down presses from the current row, then Return; the search leaves row 0 current, so
    // apri(2) opens the third line.
    void apri(int n) {
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(lista(), Qt::Key_Down);
        }
        QTest::keyClick(lista(), Qt::Key_Return);
    }
    bool vuoto() const {
        return figura()->isVisible() && !lista()->isEnabled() && !pannello()->isVisible() &&
               w->windowTitle() == DidascaliaVuota;
    }

    // A QPointer so the destructor and tests see null instead of a dangling pointer once the
    // window is gone.
    QPointer<frmRicerca> w;
};

// Runs `passo` on the modal window as soon as one is open.
void quandoModale(std::function<void(QWidget*)> passo) {
    // The search window runs modally inside the key click that opens it, so the step cannot run
    // after that call; it is queued and, while no modal widget exists yet, re-queues itself on
    // each pass of the event loop until one appears.
    QTimer::singleShot(0, qApp, [passo] {
        if (QWidget* modale = QApplication::activeModalWidget()) {
            passo(modale);
        } else {
            quandoModale(passo);
        }
    });
}

// Waits until the modal window is the active one, as the user sees it.
void attivaModale(QWidget* modale) {
    // qWaitFor gives up after its default timeout; this only warns, and the step carries on
    // regardless.
    if (!QTest::qWaitFor([modale] { return QApplication::activeWindow() == modale; })) {
        qWarning("the modal window never became active");
    }
}

// Same reading as Finestra::righe, for a list reached from a modal window not wrapped in Finestra.
QStringList righeDi(const QListView* lista) {
    QStringList r;
    for (int i = 0; i < lista->model()->rowCount(); ++i) {
        r << lista->model()->index(i, 0).data().toString();
    }
    return r;
}

} // namespace

// Qt Test runs each private slot as a test; init() runs before every one, and each _data slot
// supplies the rows for the slot of the same name.
class TestSearch : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void righeComeIlRiferimento_data();
    void righeComeIlRiferimento();
    void criterioEParametri_data();
    void criterioEParametri();
    void disposizione();
    void testoRicercaLettoAlCaricamento();
    void apriModificaEChiudi_data();
    void apriModificaEChiudi();
    void escSenzaModificheNonChiede();
    void salvataggioSvuotaIlRisultato();
    void apostrofoDiventaBackquote();
    void omonimiOgnunoLaSuaRiga_data();
    void omonimiOgnunoLaSuaRiga();
    void rigaSparitaNonTrovata();
    void salvataggioFallitoLasciaAperto();
    void libroVuoto();
    void fileMancanteSegnalato();
    void ordineDiTabulazione();
    void bustaDellaRigaAperta_data();
    void bustaDellaRigaAperta();
    void dallaFinestraPrincipale_data();
    void dallaFinestraPrincipale();
    void dallaFinestraPrincipaleModificaESalva();
};

namespace {

// The main window on its book, menu item `voce` chosen with the arrows and Enter: the search
// box, with the focus; null when the window or the focus never comes.
QLineEdit* sceltaDalMenu(frm_Avvio& avvio, int voce) {
    // carica() before show(), the same order Finestra uses for the search window.
    avvio.carica();
    avvio.show();
    if (!QTest::qWaitForWindowActive(&avvio)) {
        return nullptr;
    }
    auto* menu = avvio.findChild<QListWidget*>(QStringLiteral("List1"));
    // Home first so voce counts from the top item: the data rows use 2 for the surname search and
    // 3 for the free search.
    QTest::keyClick(menu, Qt::Key_Home);
    for (int i = 0; i < voce; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    QTest::keyClick(menu, Qt::Key_Return);
    auto* box = avvio.findChild<QLineEdit*>(QStringLiteral("testoricerche"));
    if (!box) {
        return nullptr;
    }
    // The box is returned only once it actually has focus, so the typing that follows lands in it.
    return QTest::qWaitFor([box] { return box->hasFocus(); }) ? box : nullptr;
}

} // namespace

void TestSearch::init() {
    // Clears the shared state every test may change, so one test's search text never reaches the
    // next.
    Modulo1::TestoRicerca.clear();
    Modulo1::RicercaLibera = false;
}

void TestSearch::righeComeIlRiferimento_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<bool>("libera");
    // Each text covers one trap: LIKE wildcards % and _, the escape character \, the glob
    // characters * and ?, quotes and semicolons, accented letters in both cases, the empty text
    // and a space. For example "R_SSI" must find nothing, because _ has to match only a literal
    // underscore, while "cantù" must find "CANTÙ".
    const QStringList testi{"rossi",   "ROSSI",      "RoSsI",     "ros",        "MARIO",
                            "ssi ma",  "ella",       "minuscola", "IDRAULICO",  "draul",
                            "milano",  "roma",       "ATTIVITA",  "Note Miste", "note miste",
                            "RIGHE",   "DUE\nRIGHE", "02 123",    "20121",      "XY",
                            "99999",   "0399",       "",          "'",          "L'AQUILA",
                            "%",       "10%",        "_",         "ÈLITE_",     "R_SSI",
                            "R%I",     "*",          "*TUTTO*",   "R*I",        "?",
                            "PREZZO?", "R?SSI",      "\\",        "C:\\",       "\\DIR\\",
                            "~",       "~BIS",       "~Tel.",     "\"",         "\"SPECIALE\"",
                            ";",       "CHIEDERE;",  "cantù",     "CANTÙ",      "caffè",
                            "è",       "È",          "À",         "niccolò",    "Niccolò",
                            "zzz",     " ",          "A",         "a"};
    for (const QString& t : testi) {
        for (const bool libera : {false, true}) {
            // Each text is run in both modes; a newline in the tag is shown as \n so the row name
            // stays on one line.
            QTest::addRow("%s: [%s]", libera ? "libera" : "cognome",
                          t.toUtf8().replace('\n', "\\n").constData())
                << t << libera;
        }
    }
}

void TestSearch::righeComeIlRiferimento() {
    QFETCH(QString, testo);
    QFETCH(bool, libera);
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), testo, libera);
    QVERIFY(f.attiva());
    const QStringList attese = riferimento(Libro, testo, libera);
    // The criterion depends only on the mode, never on the text.
    QCOMPARE(f.w->criterioRicerca(), libera ? CriterioLibero : CriterioCognome);
    // No text, however odd, may raise a message box.
    QCOMPARE(dialoghi.boxes.size(), 0);
    // No expected match means the empty-result state, with an empty list.
    if (attese.isEmpty()) {
        QVERIFY(f.vuoto());
        QVERIFY(f.righe().isEmpty());
        return;
    }
    QCOMPARE(f.righe(), attese);
    QCOMPARE(f.w->windowTitle(), didascalia(int(attese.size())));
    QVERIFY(!f.figura()->isVisible());
    QVERIFY(f.lista()->isEnabled());
    // The first line is current and the list has focus, so Enter opens it without another key.
    QCOMPARE(f.rigaCorrente(), 0);
    QVERIFY(f.lista()->hasFocus());
}

void TestSearch::criterioEParametri_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("modello");
    QTest::newRow("semplice") << "rossi"
                              << "%rossi%";
    QTest::newRow("vuoto") << ""
                           << "%%";
    // "10%" becomes %10\%%: the inner % is escaped and the outer two stay wildcards.
    QTest::newRow("percento") << "10%"
                              << "%10\\%%";
    QTest::newRow("trattino basso") << "a_b"
                                    << "%a\\_b%";
    QTest::newRow("barra rovescia") << "C:\\"
                                    << "%C:\\\\%";
    QTest::newRow("asterisco e domanda restano") << "*?"
                                                 << "%*?%";
    QTest::newRow("apostrofo come il libro lo tiene") << "D'AMICO"
                                                      << "%D`AMICO%";
}

void TestSearch::criterioEParametri() {
    QFETCH(QString, testo);
    QFETCH(QString, modello);
    QCOMPARE(CriterioPer(false), CriterioCognome);
    QCOMPARE(CriterioPer(true), CriterioLibero);
    QCOMPARE(ParametriPer(testo, false), QStringList{modello});
    // Free search repeats the same pattern once for each of the five placeholders of
    // CriterioLibero.
    QCOMPARE(ParametriPer(testo, true), QStringList(5, modello));
    // The query is the fixed SELECT followed by the criterion, with a lowercase "where".
    QCOMPARE(QueryRicerca(CriterioPer(false)),
             QStringLiteral("SELECT * FROM Rubrica where ") + CriterioCognome);
}

void TestSearch::disposizione() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // A non-empty result, so the picture is hidden and the list shown while the layout is checked.
    Modulo1::TestoRicerca = QStringLiteral("rossi");
    frmRicerca w(db.percorso());
    // The title is already "Ricerca" before carica().
    QCOMPARE(w.windowTitle(), QStringLiteral("Ricerca"));
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.size(), QSize(Twip(8415), Twip(4125)));
    // The frame's top edge sits on the top of the screen's available area.
    QCOMPARE(w.frameGeometry().top(), w.screen()->availableGeometry().top());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(ColoreSfondo(&w), Colori::Verdeacqua);
    auto* lista = w.findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(lista->geometry(), RettangoloTwip(0, 0, 8400, 4155));
    auto* pannello = w.findChild<QWidget*>(QStringLiteral("Frame1"));
    QCOMPARE(pannello->geometry(), RettangoloTwip(0, 0, 8440, 4215));
    QVERIFY(!pannello->isVisible());
    // Expected rectangles in twips for DATO(0) to DATO(7) in that order; the last, taller one is
    // the notes field.
    const QList<QRect> editori{{120, 480, 3975, 285},  {4200, 480, 4095, 285},
                               {120, 1080, 3975, 285}, {120, 1680, 6255, 285},
                               {120, 2280, 1335, 285}, {1560, 2280, 4095, 285},
                               {5760, 2280, 615, 285}, {120, 2880, 8175, 525}};
    for (int n = 0; n < 8; ++n) {
        const QRect& r = editori[n];
        QCOMPARE(w.findChild<QWidget*>(QStringLiteral("DATO(%1)").arg(n))->geometry(),
                 RettangoloTwip(r.x(), r.y(), r.width(), r.height()));
    }
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label1(5)"))->text(), QStringLiteral("Città"));
    auto* busta = w.findChild<QPushButton*>(QStringLiteral("CmdStampa_Dest"));
    QCOMPARE(busta->text(), QStringLiteral("STAMPA DESTINATARIO SU &BUSTA"));
    QCOMPARE(busta->geometry(), RettangoloTwip(120, 3360, 8175, 375));
    // The window has no cmd_canc button.
    QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("cmd_canc")));
    auto* figura = w.findChild<QLabel*>(QStringLiteral("Picture1"));
    QCOMPARE(figura->geometry(), RettangoloTwip(0, 0, 8415, 4095));
    QVERIFY(!figura->isVisible());
    // The picture's pixmap is 600×300 and white at its centre pixel.
    QCOMPARE(figura->pixmap().size(), QSize(600, 300));
    QCOMPARE(figura->pixmap().toImage().pixelColor(300, 150), Colori::Bianco);
    auto* testo = w.findChild<QTextEdit*>(QStringLiteral("Text1"));
    // The message text sits inside the picture, so it shows and hides with it.
    QCOMPARE(testo->parentWidget(), figura);
    QCOMPARE(testo->geometry(), RettangoloTwip(1320, 1200, 5655, 690));
    QVERIFY(testo->isReadOnly());
    QCOMPARE(testo->toPlainText(),
             QStringLiteral("Nessun record nel database. Esc per tornare \nal menu principale.\n"));
    QCOMPARE(testo->document()->defaultTextOption().alignment(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(testo->font().pointSizeF(), 12.0);
    QVERIFY(testo->font().bold());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Data1"))->isVisible());
}

// The shared state is read once: changing it later does not change the search.
void TestSearch::testoRicercaLettoAlCaricamento() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // Free "verdi" finds BIANCHI ANNA through "VIA VERDI 2" and VERDI LUCA through the surname.
    Finestra f(db.percorso(), QStringLiteral("verdi"), true);
    QVERIFY(f.attiva());
    QCOMPARE(f.righe(), QStringList({"BIANCHI ANNA~Tel. 06 654321", "VERDI LUCA~Tel. 011 777"}));
    // The state is changed after loading; opening a row and leaving it unedited with Esc must keep
    // the old list.
    Modulo1::TestoRicerca = QStringLiteral("rossi");
    Modulo1::RicercaLibera = false;
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(f.righe(), QStringList({"BIANCHI ANNA~Tel. 06 654321", "VERDI LUCA~Tel. 011 777"}));
}

void TestSearch::apriModificaEChiudi_data() {
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<QString>("cittaNelFile");
    QTest::addColumn<QStringList>("righe");
    QTest::addColumn<QString>("cittaMostrata");
    // Saving re-runs the search, whose first row becomes current; a row added meanwhile by
    // another window is counted. Discarding shows the stored row again.
    QTest::newRow("salva") << Risposta::Si << "MONZA"
                           << QStringList({"ROSSI MARIO~Tel. 02 123456",
                                           "BIANCHI ANNA~Tel. 06 654321", "AAA ROSSI~Tel. 9"})
                           << "MONZA";
    // For "scarta" the righe column is never compared; only the count of 2 is checked below.
    QTest::newRow("scarta") << Risposta::No << "MILANO"
                            << QStringList({"BIANCHI ANNA~Tel. 06 654321"}) << "MILANO";
}

void TestSearch::apriModificaEChiudi() {
    QFETCH(Risposta, risposta);
    QFETCH(QString, cittaNelFile);
    QFETCH(QStringList, righe);
    QFETCH(QString, cittaMostrata);
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // Free search for "ROMA": BIANCHI ANNA's city; ROSSI MARIO's street is "VIA ROMA 1".
    Finestra f(db.percorso(), QStringLiteral("ROMA"), true);
    QVERIFY(f.attiva());
    QCOMPARE(f.righe(), QStringList({"ROSSI MARIO~Tel. 02 123456", "BIANCHI ANNA~Tel. 06 654321"}));
    QCOMPARE(f.w->windowTitle(), didascalia(2));
    // Written after the list was built, so it shows only once a save re-runs the search; it is
    // appended at the end of the file, so it comes last despite "AAA".
    db.aggiungiRighe({{"AAA ROSSI", "", "9", "", "", "ROMA", "RM"}});

    // Opens row 0, ROSSI MARIO, rowid 1.
    f.apri(0);
    QTRY_VERIFY(f.pannello()->isVisible());
    // The title is cleared while a row is open.
    QCOMPARE(f.w->windowTitle(), QString());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIO"));
    QCOMPARE(f.note()->toPlainText(), QStringLiteral("CLIENTE"));
    QVERIFY(f.dato(0)->hasFocus());
    // The whole surname is selected, so typing would replace it.
    QCOMPARE(f.dato(0)->selectedText(), QStringLiteral("ROSSI MARIO"));
    QVERIFY(!f.lista()->isEnabled());
    QCOMPARE(f.w->size(), QSize(Twip(8415), Twip(4125)));

    // Five Tabs from DATO(0) reach DATO(5), the city, whose text is then selected, so "MONZA"
    // replaces "MILANO".
    for (int i = 0; i < 5; ++i) {
        f.tasto(Qt::Key_Tab);
    }
    QVERIFY(f.dato(5)->hasFocus());
    QCOMPARE(f.dato(5)->selectedText(), QStringLiteral("MILANO"));
    QTest::keyClicks(f.dato(5), QStringLiteral("MONZA"));
    // The answer is scripted before the Esc that asks the question.
    dialoghi.rispondi(risposta);
    f.tasto(Qt::Key_Escape);

    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo, DomandaSalva);
    QCOMPARE(dialoghi.boxes[0].titolo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::SiNo);
    // The file holds MONZA only if the answer was yes.
    QCOMPARE(db.leggi(QStringLiteral("SELECT CITTA FROM Rubrica WHERE rowid = 1")),
             QList<QStringList>{{cittaNelFile}});
    // After a no, the editor shows the stored city again.
    QCOMPARE(f.dato(5)->text(), cittaMostrata);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QVERIFY(f.lista()->isEnabled());
    QVERIFY(f.lista()->hasFocus());
    QCOMPARE(f.rigaCorrente(), 0);
    if (risposta == Risposta::Si) {
        QCOMPARE(f.righe(), righe);
        QCOMPARE(f.w->windowTitle(), didascalia(3));
    } else {
        QCOMPARE(f.righe().size(), 2);
        QCOMPARE(f.w->windowTitle(), didascalia(2));
    }
    QVERIFY(f.w->isVisible());
}

void TestSearch::escSenzaModificheNonChiede() {
    DatabaseProva db;
    riempi(db, Libro);
    // A byte snapshot of the file; it must be identical at the end, so opening and leaving an
    // unchanged row writes nothing.
    const QByteArray primaDi = db.byte();
    DialoghiScriptati dialoghi;
    // Surname "ross" lists ROSSI MARIO, ROSSI~BIS and rossella minuscola, so apri(2) opens the
    // third.
    Finestra f(db.percorso(), QStringLiteral("ross"), false);
    QVERIFY(f.attiva());
    f.apri(2);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("rossella minuscola"));
    // Tab moves focus without changing any text, so Esc must not ask.
    f.tasto(Qt::Key_Tab);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
    QCOMPARE(f.w->windowTitle(), didascalia(3));
    QCOMPARE(f.rigaCorrente(), 0);
    QVERIFY(f.w->isVisible());
    QCOMPARE(db.byte(), primaDi);

    // A second Esc closes the window and empties the search text.
    Modulo1::TestoRicerca = QStringLiteral("rossi");
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.w->isVisible());
    // Closing by Esc ends the dialog as Accepted.
    QCOMPARE(f.w->result(), int(QDialog::Accepted));
    QCOMPARE(Modulo1::TestoRicerca, QString());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

// The saved change leaves no row meeting the search: written, then the empty-result panel,
// and Esc closes.
void TestSearch::salvataggioSvuotaIlRisultato() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // Surname "verdi l" matches only VERDI LUCA, rowid 3.
    Finestra f(db.percorso(), QStringLiteral("verdi l"), false);
    QVERIFY(f.attiva());
    QCOMPARE(f.righe(), QStringList{"VERDI LUCA~Tel. 011 777"});
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    // Typed over the selected surname, so the row no longer matches.
    QTest::keyClicks(f.dato(0), QStringLiteral("NERI LUCA"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    // One question box, with an empty title.
    QCOMPARE(dialoghi.titoli(), QStringList{QString()});
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME FROM Rubrica WHERE rowid = 3")),
             QList<QStringList>{{"NERI LUCA"}});
    // The re-run search finds no row, so the window switches to the empty-result state.
    QTRY_VERIFY(f.vuoto());
    QVERIFY(f.righe().isEmpty());
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.w->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(Modulo1::TestoRicerca, QString());
    // isVisibleTo tests the picture against the window itself, so it must be hidden again even
    // though the window is closed.
    QVERIFY(!f.figura()->isVisibleTo(f.w));
    // The save changes a row but never adds or removes one.
    QCOMPARE(db.righeRubrica().size(), Libro.size());
}

void TestSearch::apostrofoDiventaBackquote() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), QStringLiteral("verdi"), false);
    QVERIFY(f.attiva());
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    QTest::keyClicks(f.dato(0), QStringLiteral("VERDI D'ORO"));
    // Tab selects FIORAIO in DATO(1), so the typing replaces it.
    f.tasto(Qt::Key_Tab);
    QTest::keyClicks(f.dato(1), QStringLiteral("L'ARTE"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QCOMPARE(dialoghi.boxes.size(), 1);
    // Apostrophes typed in either field are stored as backquotes.
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, ATTIVITA FROM Rubrica WHERE rowid = 3")),
             QList<QStringList>({{"VERDI D`ORO", "L`ARTE"}}));
    // The re-run "verdi" search still matches the renamed row, shown with its backquote.
    QTRY_COMPARE(f.righe(), QStringList{"VERDI D`ORO~Tel. 011 777"});
    QCOMPARE(f.w->windowTitle(), didascalia(1));
}

void TestSearch::omonimiOgnunoLaSuaRiga_data() {
    QTest::addColumn<int>("riga");
    QTest::addColumn<QString>("telefono");
    QTest::newRow("il primo dei due") << 0 << "111";
    QTest::newRow("il secondo dei due") << 1 << "222";
}

void TestSearch::omonimiOgnunoLaSuaRiga() {
    QFETCH(int, riga);
    QFETCH(QString, telefono);
    DatabaseProva db;
    // Two rows share a surname and differ by phone, so the save must reach the opened row and not
    // the first with that name.
    db.aggiungiRighe({{"ROSSI MARIO", "", "111", "", "", "MILANO", "MI"},
                      {"BIANCHI ANNA", "", "06", "", "", "ROMA", "RM"},
                      {"ROSSI MARIO", "", "222", "", "", "PAVIA", "PV"}});
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), QStringLiteral("ROSSI MARIO"), false);
    QVERIFY(f.attiva());
    QCOMPARE(f.righe(), QStringList({"ROSSI MARIO~Tel. 111", "ROSSI MARIO~Tel. 222"}));
    f.apri(riga);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(2)->text(), telefono);
    // End puts the cursor after the selected surname, so "NO" is appended, giving "ROSSI MARIONO".
    f.tasto(Qt::Key_End);
    QTest::keyClicks(f.dato(0), QStringLiteral("NO"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    // The phone of the renamed row shows which of the two was written.
    QCOMPARE(
        db.leggi(QStringLiteral("SELECT TELEFONO FROM Rubrica WHERE COGNOME = 'ROSSI MARIONO'")),
        QList<QStringList>{{telefono}});
    // "ROSSI MARIONO" still contains "ROSSI MARIO", so both lines stay listed, in file order.
    const QStringList attese =
        riga == 0 ? QStringList({"ROSSI MARIONO~Tel. 111", "ROSSI MARIO~Tel. 222"})
                  : QStringList({"ROSSI MARIO~Tel. 111", "ROSSI MARIONO~Tel. 222"});
    QTRY_COMPARE(f.righe(), attese);
    QCOMPARE(f.w->windowTitle(), didascalia(2));
    QCOMPARE(dialoghi.boxes.size(), 1);
}

void TestSearch::rigaSparitaNonTrovata() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), QStringLiteral("ross"), false);
    QVERIFY(f.attiva());
    // Deletes rossella minuscola after the list was built.
    db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE rowid = 8"));
    f.apri(2);
    // The box carries its message in the title, with the surname in capitals, an empty text and
    // only an Ok button.
    QCOMPARE(dialoghi.titoli(),
             QStringList{QStringLiteral("Non ho trovato nessun record per ROSSELLA MINUSCOLA.")});
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
    // The title stays cleared, although no row opened.
    QCOMPARE(f.w->windowTitle(), QString());
    QVERIFY(!f.pannello()->isVisible());
    QVERIFY(f.lista()->isEnabled());
    // The other lines still open.
    QTest::keyClick(f.lista(), Qt::Key_Home);
    QTest::keyClick(f.lista(), Qt::Key_Return);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("ROSSI MARIO"));
}

// The open row changed in the file after it was read: the save is refused and reported, and
// the row stays open with the user's edits.
void TestSearch::salvataggioFallitoLasciaAperto() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // Free "verdi" lists BIANCHI ANNA then VERDI LUCA, so apri(1) opens rowid 3.
    Finestra f(db.percorso(), QStringLiteral("verdi"), true);
    QVERIFY(f.attiva());
    f.apri(1);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    // Another writer changes the open row while it is being edited.
    db.esegui(QStringLiteral("UPDATE Rubrica SET CITTA = 'ASTI' WHERE rowid = 3"));
    QTest::keyClicks(f.dato(0), QStringLiteral("VERDI LUCIA"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    // First the save question, then an error box titled "Errore".
    QCOMPARE(dialoghi.titoli(), QStringList({QString(), QStringLiteral("Errore")}));
    QVERIFY(dialoghi.boxes[1].testo.startsWith(QStringLiteral("Errore  3197 generato da ")));
    QVERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(0)->text(), QStringLiteral("VERDI LUCIA"));
    // The file keeps the other writer's city and the old surname.
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, CITTA FROM Rubrica WHERE rowid = 3")),
             QList<QStringList>({{"VERDI LUCA", "ASTI"}}));
}

void TestSearch::libroVuoto() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), QStringLiteral("rossi"), true);
    QVERIFY(f.attiva());
    QVERIFY(f.vuoto());
    QCOMPARE(dialoghi.boxes.size(), 0);
    // Sent to the window itself, because the list is disabled; Enter must neither open nor report
    // anything.
    QTest::keyClick(f.w, Qt::Key_Return);
    QCOMPARE(dialoghi.boxes.size(), 0);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.w->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
}

void TestSearch::fileMancanteSegnalato() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    // A path in the test folder to a file that does not exist.
    Finestra f(db.cartella() + QStringLiteral("/manca.mdb"), QStringLiteral("rossi"), false);
    QVERIFY(f.attiva());
    QCOMPARE(dialoghi.titoli(), QStringList{QStringLiteral("Errore")});
    QVERIFY(dialoghi.boxes[0].testo.startsWith(QStringLiteral("Errore  3024 generato da ")));
    // The title set by the constructor stays, since the search never ran.
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Ricerca"));
    QVERIFY(f.righe().isEmpty());
    // The window still closes with Esc after the error.
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.w->isVisible());
}

void TestSearch::ordineDiTabulazione() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    Finestra f(db.percorso(), QStringLiteral("rossi mario"), false);
    QVERIFY(f.attiva());
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    QStringList ordine;
    // Eight Tabs from DATO(0) record each field in turn, ending on the envelope button.
    for (int i = 0; i < 8; ++i) {
        f.tasto(Qt::Key_Tab);
        ordine << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(ordine, QStringList({"DATO(1)", "DATO(2)", "DATO(3)", "DATO(4)", "DATO(5)", "DATO(6)",
                                  "DATO(7)", "CmdStampa_Dest"}));
    // The seventh Tab selected the notes text; that selection stays in its cursor after the eighth
    // moves focus on.
    QCOMPARE(f.note()->textCursor().selectedText(), QStringLiteral("CLIENTE"));
}

void TestSearch::bustaDellaRigaAperta_data() {
    QTest::addColumn<bool>("invioSulPulsante");
    QTest::newRow("Alt+B") << false;
    QTest::newRow("Invio sul pulsante") << true;
}

// The envelope prints the open row as stored, the heading as typed; Alt+B, or Enter on its
// button.
void TestSearch::bustaDellaRigaAperta() {
    QFETCH(bool, invioSulPulsante);
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    // Captures the print jobs the window delivers, so they can be read back below.
    RegistroStampe registro;
    Finestra f(db.percorso(), QStringLiteral("anna"), false);
    QVERIFY(f.attiva());
    f.apri(0);
    QTRY_VERIFY(f.dato(0)->hasFocus());
    for (int i = 0; i < 3; ++i) {
        f.tasto(Qt::Key_Tab);
    }
    // An unsaved change to the address, DATO(3), reached by three Tabs.
    QTest::keyClicks(f.dato(3), QStringLiteral("VIA NUOVA"));
    // Scripted reply to the question that asks for the heading.
    dialoghi.rispondiTesto(QStringLiteral("Gentile sig.ra"));
    if (invioSulPulsante) {
        f.w->findChild<QPushButton*>(QStringLiteral("CmdStampa_Dest"))->setFocus();
        f.tasto(Qt::Key_Return);
    } else {
        f.tasto(Qt::Key_B, Qt::AltModifier);
    }
    QTRY_COMPARE(registro.consegnati().size(), 1);
    QCOMPARE(dialoghi.boxes[0].tipo, DialoghiScriptati::Box::Domanda);
    // Heading as typed, then the stored surname and address, not "VIA NUOVA", then "CAP CITTA
    // (PROVINCIA)".
    QCOMPARE(registro.consegnati()[0].righe(),
             QStringList({"Gentile sig.ra", "BIANCHI ANNA", "VIA VERDI 2", "00184 ROMA (RM)"}));
    // Printing leaves the row open with its edit.
    QVERIFY(f.pannello()->isVisible());
    QCOMPARE(f.dato(3)->text(), QStringLiteral("VIA NUOVA"));
}

void TestSearch::dallaFinestraPrincipale_data() {
    QTest::addColumn<int>("voce");
    QTest::addColumn<QString>("digitato");
    QTest::addColumn<QStringList>("righe");
    QTest::addColumn<QString>("titolo");
    // "  rossi " is trimmed to "rossi": ROSSI MARIO and ROSSI~BIS match, rossella minuscola does
    // not.
    QTest::newRow("per cognome") << 2 << "  rossi "
                                 << QStringList(
                                        {"ROSSI MARIO~Tel. 02 123456", "ROSSI~BIS~Tel. 555 ~"})
                                 << didascalia(2);
    QTest::newRow("libera") << 3 << "roma"
                            << QStringList(
                                   {"ROSSI MARIO~Tel. 02 123456", "BIANCHI ANNA~Tel. 06 654321"})
                            << didascalia(2);
    // The phone column is not searched, so this gives the empty result.
    QTest::newRow("libera, solo nel telefono") << 3 << "654321" << QStringList() << DidascaliaVuota;
    // The typed apostrophe matches the backquote kept in the file.
    QTest::newRow("per cognome, apostrofo")
        << 2 << "d'amico" << QStringList{"D`AMICO NICCOLÒ~Tel. 0521 9"} << didascalia(1);
    QTest::newRow("libera, apostrofo")
        << 3 << "d'amico n" << QStringList{"D`AMICO NICCOLÒ~Tel. 0521 9"} << didascalia(1);
    // An empty text lists every row whose surname is not NULL, 9 of 10; the empty surname shows as
    // "~Tel. 888".
    QTest::newRow("per cognome, vuota")
        << 2 << ""
        << QStringList({"ROSSI MARIO~Tel. 02 123456", "BIANCHI ANNA~Tel. 06 654321",
                        "VERDI LUCA~Tel. 011 777", "D`AMICO NICCOLÒ~Tel. 0521 9",
                        "ÈLITE_SRL~Tel. 333", "ROSSI~BIS~Tel. 555 ~", "NULLI~Tel. ",
                        "rossella minuscola~Tel. 0399 42", "~Tel. 888"})
        << didascalia(9);
}

// Enter in the main window's search box opens the window over the typed text; Esc comes back
// with the box emptied and white.
void TestSearch::dallaFinestraPrincipale() {
    QFETCH(int, voce);
    QFETCH(QString, digitato);
    QFETCH(QStringList, righe);
    QFETCH(QString, titolo);
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    frm_Avvio avvio(db.percorso());
    QLineEdit* box = sceltaDalMenu(avvio, voce);
    QVERIFY(box);
    auto* menu = avvio.findChild<QListWidget*>(QStringLiteral("List1"));
    QCOMPARE(ColoreSfondo(box), Colori::Ciano);
    QTest::keyClicks(box, digitato);

    QString nome, didascaliaVista, testoVisto;
    QStringList righeViste;
    bool figuraVista = false;
    bool boxVuoto = false;
    // Registered before Enter, since the search window runs modally inside that key click; the
    // step records what it sees, then presses Esc to end it, and the checks run after the click
    // returns.
    quandoModale([&](QWidget* modale) {
        attivaModale(modale);
        nome = modale->objectName();
        didascaliaVista = modale->windowTitle();
        testoVisto = Modulo1::TestoRicerca;
        boxVuoto = box->text().isEmpty();
        if (auto* lista = modale->findChild<QListView*>(QStringLiteral("List1"))) {
            righeViste = righeDi(lista);
        }
        if (auto* figura = modale->findChild<QLabel*>(QStringLiteral("Picture1"))) {
            figuraVista = figura->isVisible();
        }
        QWidget* fuoco = modale->focusWidget();
        // Esc goes to the modal's focus widget, as a real key would.
        QTest::keyClick(fuoco ? fuoco : modale, Qt::Key_Escape);
    });
    QTest::keyClick(box, Qt::Key_Return);

    QCOMPARE(nome, QStringLiteral("frmRicerca"));
    // While open, the shared text holds the trimmed input; it is cleared after closing.
    QCOMPARE(testoVisto, digitato.trimmed());
    // The box is emptied while the search window is still open.
    QVERIFY(boxVuoto);
    QCOMPARE(righeViste, righe);
    QCOMPARE(didascaliaVista, titolo);
    QCOMPARE(figuraVista, righe.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(Modulo1::TestoRicerca, QString());
    QCOMPARE(box->text(), QString());
    QCOMPARE(ColoreSfondo(box), Colori::Bianco);
    QVERIFY(box->isVisible());
    QCOMPARE(avvio.focusWidget(), menu);
    QCOMPARE(dialoghi.boxes.size(), 0);
    // No search window remains as a child once it has closed.
    QVERIFY(!avvio.findChild<frmRicerca*>());
}

// The whole way by keys: search, open a line, edit, save, see the new count, back to the menu.
void TestSearch::dallaFinestraPrincipaleModificaESalva() {
    DatabaseProva db;
    riempi(db, Libro);
    DialoghiScriptati dialoghi;
    frm_Avvio avvio(db.percorso());
    // Item 3 is the free search; "ross" matches three rows: ROSSI MARIO, ROSSI~BIS and rossella
    // minuscola.
    QLineEdit* box = sceltaDalMenu(avvio, 3);
    QVERIFY(box);
    auto* menu = avvio.findChild<QListWidget*>(QStringLiteral("List1"));
    QTest::keyClicks(box, QStringLiteral("ross"));

    QStringList didascalie;
    QStringList righeDopo;
    quandoModale([&](QWidget* modale) {
        attivaModale(modale);
        auto* lista = modale->findChild<QListView*>(QStringLiteral("List1"));
        didascalie << modale->windowTitle();
        // Opens ROSSI MARIO, rowid 1; the title is cleared while the row is open.
        QTest::keyClick(lista, Qt::Key_Return);
        didascalie << modale->windowTitle();
        auto* cognome = modale->findChild<QLineEdit*>(QStringLiteral("DATO(0)"));
        // Replaces the selected surname, after which the row no longer matches "ross" in any
        // searched column.
        QTest::keyClicks(cognome, QStringLiteral("BRUNO MARIO"));
        dialoghi.rispondi(Risposta::Si);
        QTest::keyClick(cognome, Qt::Key_Escape);
        didascalie << modale->windowTitle();
        righeDopo = righeDi(lista);
        QTest::keyClick(lista, Qt::Key_Escape);
    });
    QTest::keyClick(box, Qt::Key_Return);

    // The count goes from 3 to 2 because the renamed row drops out of the re-run search.
    QCOMPARE(didascalie, QStringList({didascalia(3), QString(), didascalia(2)}));
    QCOMPARE(righeDopo, QStringList({"ROSSI~BIS~Tel. 555 ~", "rossella minuscola~Tel. 0399 42"}));
    QCOMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].testo, DomandaSalva);
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME FROM Rubrica WHERE rowid = 1")),
             QList<QStringList>{{"BRUNO MARIO"}});
    QCOMPARE(box->text(), QString());
    QCOMPARE(ColoreSfondo(box), Colori::Bianco);
    QCOMPARE(Modulo1::TestoRicerca, QString());
    QCOMPARE(avvio.focusWidget(), menu);
}

// QTEST_MAIN creates the application and runs every private slot of TestSearch.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
