// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "entry/frmRub.h"
#include "finestre/CampiLegati.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "sender/frmMittente.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>

// Awkward text in every field: long pastes, control characters, accents, the euro sign and
// characters outside the Basic Multilingual Plane, through save and reload.

namespace {

// Chooses which window Aperta builds and which row each data table adds; nomeFinestra turns it
// into the text used in the row labels.
enum class Finestra { Inserimento, Elenco, Mittente, Ricerca };

const char* nomeFinestra(Finestra f) {
    switch (f) {
    case Finestra::Inserimento:
        return "frmRub";
    case Finestra::Elenco:
        return "frmElenc";
    case Finestra::Mittente:
        return "frmMittente";
    case Finestra::Ricerca:
        return "frmRicerca";
    }
    // Reached only for a value outside the four enumerators; the empty string keeps the %s in
    // addRow valid.
    return "";
}

// Per-field limits in characters, indexed by field number: eight entries for the book windows and
// five for the sender window. limite() picks the array, and the tests expect each editor to stop
// at exactly this count.
const int LimitiRubrica[] = {32, 19, 33, 33, 5, 25, 2, 79};
const int LimitiMittente[] = {32, 33, 5, 25, 2};

QWidget* fuoco() {
    return QApplication::focusWidget();
}

// Line editors are read with text(); any other widget must be a QPlainTextEdit, because the cast
// result is used without a check.
QString testoDi(const QWidget* w) {
    if (auto* riga = qobject_cast<const QLineEdit*>(w)) {
        return riga->text();
    }
    return qobject_cast<const QPlainTextEdit*>(w)->toPlainText();
}

// Types each character as one key, a character outside the Basic Multilingual Plane included.
void digita(QWidget* w, const QString& testo) {
    // toUcs4 joins each surrogate pair into one code point, so 😀 becomes one key event that
    // carries both UTF-16 units, not two half events.
    for (const char32_t c : testo.toUcs4()) {
        const QString t = QString::fromUcs4(&c, 1);
        // Key_unknown with only the text set: the editor receives it as typed text, not as a
        // shortcut or navigation key.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, t, Qt::NoModifier);
    }
}

// Goes through the system clipboard and Ctrl+V, so the widget's own paste handling runs; whatever
// the clipboard held before is overwritten.
void incolla(QWidget* w, const QString& testo) {
    QGuiApplication::clipboard()->setText(testo);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

// Builds both the pasted text and the expected text. ripeti("€", 33) is 33 characters and 33
// UTF-16 units; ripeti("😀", 33) is 33 characters but 66 units.
QString ripeti(const QString& pezzo, int volte) {
    QString t;
    for (int i = 0; i < volte; ++i) {
        t += pezzo;
    }
    return t;
}

// One of the windows with an editor per column, opened on a row (the list and search windows)
// or empty (entry), driven by keys; `salva` writes the editors' texts as the window saves them.
class Aperta {
  public:
    // Each case builds one window, loads it from the test file and stores it in mW, the widget
    // every other member searches; only one of the four owning members is set.
    Aperta(Finestra f, DatabaseProva& db, DialoghiScriptati& dialoghi)
        : mF(f), mDb(db), mDialoghi(dialoghi) {
        switch (f) {
        case Finestra::Inserimento:
            mRub = std::make_unique<frmRub>(db.percorso());
            mRub->carica();
            mW = mRub.get();
            break;
        case Finestra::Elenco:
            // The list window is held by a QPointer and deleted by hand, because it can delete
            // itself on Esc (see escNellElencoChiude in the list tests) and must not be deleted
            // twice.
            mElenco = new frmElenc(db.percorso());
            mElenco->carica();
            mW = mElenco;
            break;
        case Finestra::Mittente:
            mMittente = std::make_unique<frmMittente>(db.percorso());
            mMittente->carica();
            mW = mMittente.get();
            break;
        case Finestra::Ricerca:
            // Resets the two Modulo1 values before the search window is created, so each row
            // starts from the same state whatever an earlier test left there.
            Modulo1::TestoRicerca.clear();
            Modulo1::RicercaLibera = false;
            mRicerca = std::make_unique<frmRicerca>(db.percorso());
            mRicerca->carica();
            mW = mRicerca.get();
            break;
        }
        // Shown here, but apri() must still be called to wait for activation and for focus to
        // reach field 0.
        mW->show();
    }
    // data() is null if the window already deleted itself, and deleting null does nothing; the
    // other three windows are freed by their unique_ptr members.
    ~Aperta() { delete mElenco.data(); }

    // Returns false if the window never becomes active, or if focus never reaches field 0 within
    // QTest's default wait. The list and search windows need Enter on their first line to open a
    // row and show its editors; the other two start on field 0.
    bool apri() {
        if (!QTest::qWaitForWindowActive(mW)) {
            return false;
        }
        if (mF == Finestra::Elenco || mF == Finestra::Ricerca) {
            auto* lista = mW->findChild<QListView*>(QStringLiteral("List1"));
            lista->setFocus();
            QTest::keyClick(lista, Qt::Key_Return);
        }
        return QTest::qWaitFor([this] { return fuoco() == campo(0); });
    }
    // Editors are found by object name: in the list window n = 2 looks for "DATO(2)", in the
    // sender window "txtMitt(2)". A name that is not found gives null.
    QWidget* campo(int n) const {
        const char* nome = mF == Finestra::Inserimento ? "Text1"
                           : mF == Finestra::Mittente  ? "txtMitt"
                                                       : "DATO";
        return mW->findChild<QWidget*>(QStringLiteral("%1(%2)").arg(QLatin1String(nome)).arg(n));
    }
    // Matches the lengths of the two limit arrays above.
    int campi() const { return mF == Finestra::Mittente ? 5 : 8; }
    int limite(int n) const {
        return mF == Finestra::Mittente ? LimitiMittente[n] : LimitiRubrica[n];
    }
    // Gives focus with the reason a user's Tab would give, then waits until the application
    // reports that editor as focused, because focus changes arrive through the event loop.
    bool aFuoco(int n) {
        campo(n)->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return fuoco() == campo(n); });
    }
    // Each window saves in its own way, so the scripted answer is queued before the action that
    // raises a box. The entry window gets No for whatever follows its Save click, the list and
    // search windows get Yes to the question Esc raises, and the sender window gets Ok.
    void salva() {
        switch (mF) {
        case Finestra::Inserimento:
            mDialoghi.rispondi(Risposta::No);
            QTest::mouseClick(mW->findChild<QPushButton*>(QStringLiteral("CMDSAVE")),
                              Qt::LeftButton);
            break;
        case Finestra::Elenco:
        case Finestra::Ricerca:
            mDialoghi.rispondi(Risposta::Si);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            break;
        case Finestra::Mittente:
            mDialoghi.rispondi(Risposta::Ok);
            QTest::keyClick(fuoco(), Qt::Key_Escape);
            break;
        }
    }
    // The saved row as the file holds it.
    QStringList salvata() const {
        // The sender table is read whole and its first row is taken. The book is read newest
        // first: with the single row preparaDatabase adds, row 0 is either that row after an edit
        // or the row the entry window just added. value(0) gives an empty list when there are no
        // rows.
        const QList<QStringList> righe =
            mF == Finestra::Mittente
                ? mDb.leggi(QStringLiteral("SELECT * FROM Mittente"))
                : mDb.leggi(QStringLiteral("SELECT * FROM Rubrica ORDER BY rowid DESC"));
        return righe.value(0);
    }

  private:
    Finestra mF;
    DatabaseProva& mDb;
    DialoghiScriptati& mDialoghi;
    // The window actually shown, whichever member owns it; every lookup goes through it.
    QWidget* mW = nullptr;
    std::unique_ptr<frmRub> mRub;
    QPointer<frmElenc> mElenco;
    std::unique_ptr<frmMittente> mMittente;
    std::unique_ptr<frmRicerca> mRicerca;
};

// Adds one book row for the list and search windows to open, and fills the sender row. The UPDATE
// has no WHERE, so it sets every Mittente row.
void preparaDatabase(DatabaseProva& db) {
    db.aggiungiRighe(
        {{"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "NOTA"}});
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'ROSSI MARIO', "
                             "Indirizzo = 'VIA ROMA 1', Cap = '00100', Citta = 'ROMA', "
                             "Provincia = 'RM'"));
}

} // namespace

// Registers Finestra so that QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Finestra)

class TestInputGuasti : public QObject {
    Q_OBJECT
  private slots:
    void incollaMilleCaratteri_data();
    void incollaMilleCaratteri();
    void casellaRigaPulisce_data();
    void casellaRigaPulisce();
    void noteIncollatePulite_data();
    void noteIncollatePulite();
    void incollaInCoda();
    void andateERitorno_data();
    void andateERitorno();
    void noteDigitateAlLimite();
    void casellaRicercaPulita();
};

// One row for each window, field and kind of character: (8 + 8 + 5 + 8) fields × 5 pieces = 145
// rows.
void TestInputGuasti::incollaMilleCaratteri_data() {
    QTest::addColumn<Finestra>("finestra");
    QTest::addColumn<int>("campo");
    QTest::addColumn<QString>("pezzo");
    const QList<QPair<const char*, QString>> pezzi{
        {"lettere", QStringLiteral("x")},
        {"accentate", QStringLiteral("è")},
        {"euro", QStringLiteral("€")},
        {"emoji", QStringLiteral("😀")},
        {"chiave di violino", QStringLiteral("𝄞")},
    };
    for (const Finestra f :
         {Finestra::Inserimento, Finestra::Elenco, Finestra::Mittente, Finestra::Ricerca}) {
        // Repeats campi(), because no Aperta exists yet while the rows are added.
        const int campi = f == Finestra::Mittente ? 5 : 8;
        for (int n = 0; n < campi; ++n) {
            for (const auto& [nome, pezzo] : pezzi) {
                QTest::addRow("%s, campo %d, %s", nomeFinestra(f), n, nome) << f << n << pezzo;
            }
        }
    }
}

// 1,000 characters pasted over the field's text: the first ones, up to its limit counted in
// characters, are shown and saved.
void TestInputGuasti::incollaMilleCaratteri() {
    QFETCH(Finestra, finestra);
    QFETCH(int, campo);
    QFETCH(QString, pezzo);
    DatabaseProva db;
    preparaDatabase(db);
    DialoghiScriptati dialoghi;
    Aperta a(finestra, db, dialoghi);
    QVERIFY(a.apri());
    // In the entry window, for any field but the first, text is first typed into field 0, so the
    // saved row has a first column too.
    if (finestra == Finestra::Inserimento && campo != 0) {
        digita(a.campo(0), QStringLiteral("PROVA"));
    }
    QVERIFY(a.aFuoco(campo));
    const int limite = a.limite(campo);
    // For the sender's field 0 and "𝄞", this is 32 characters, or 64 UTF-16 units.
    const QString atteso = ripeti(pezzo, limite);
    // A QLineEdit selects all its text when focus comes by Tab and a QPlainTextEdit does not, so
    // the notes are selected by hand and the paste replaces their text.
    if (auto* note = qobject_cast<QPlainTextEdit*>(a.campo(campo))) {
        note->selectAll();
    }
    incolla(a.campo(campo), ripeti(pezzo, 1000));
    QCOMPARE(testoDi(a.campo(campo)), atteso);
    // Checked against limite with LunghezzaCaratteri, since length() counts UTF-16 units and would
    // be twice limite for 😀 or 𝄞.
    QCOMPARE(LunghezzaCaratteri(testoDi(a.campo(campo))), limite);
    a.salva();
    QCOMPARE(a.salvata().value(campo), atteso);
    // filter matches substrings, so any box whose title contains Errore fails the row.
    QCOMPARE(dialoghi.titoli().filter(QStringLiteral("Errore")), QStringList());
}

void TestInputGuasti::casellaRigaPulisce_data() {
    QTest::addColumn<QString>("iniziale");
    QTest::addColumn<QString>("appunti");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("tabulazione") << ""
                                 << "ROSSI\tMARIO"
                                 << "ROSSI MARIO";
    QTest::newRow("a capo dentro") << ""
                                   << "VIA ROMA\n1"
                                   << "VIA ROMA 1";
    // \r\n counts as a single break: one space between the words and nothing at the end.
    QTest::newRow("a capo di Windows") << ""
                                       << "VIA ROMA\r\n1\r\n"
                                       << "VIA ROMA 1";
    QTest::newRow("a capo ai bordi") << ""
                                     << "\r\n\nROSSI\n"
                                     << "ROSSI";
    QTest::newRow("ritorno carrello") << ""
                                      << "UNO\rDUE"
                                      << "UNO DUE";
    QTest::newRow("separatore di riga") << "" << QString::fromUtf8("A\u2028B\u2029C") << "A B C";
    QTest::newRow("caratteri di controllo") << ""
                                            << QString::fromUtf8("RO\x01SS\x1b"
                                                                 "I\x7f\u0085")
                                            << "ROSSI";
    QTest::newRow("invisibili") << "" << QString::fromUtf8("\uFEFFROS\u200BSI\u200E") << "ROSSI";
    // The zero width joiners inside an emoji sequence stay, while the invisible characters in the
    // row above are removed.
    QTest::newRow("sequenza emoji")
        << "" << QString::fromUtf8("👨\u200D👩\u200D👧") << QString::fromUtf8("👨\u200D👩\u200D👧");
    QTest::newRow("accenti ed euro") << ""
                                     << "àèéìòù ÀÈ €"
                                     << "àèéìòù ÀÈ €";
    // Pasted after ROSSI: the tab and the line break each give a space, unlike the empty-field row
    // where leading breaks vanish.
    QTest::newRow("dentro il testo") << "ROSSI"
                                     << "\t\nMARIO"
                                     << "ROSSI  MARIO";
    // A paste of control characters only adds nothing.
    QTest::newRow("solo controllo") << "ROSSI"
                                    << "\x01\x02"
                                    << "ROSSI";
}

void TestInputGuasti::casellaRigaPulisce() {
    QFETCH(QString, iniziale);
    QFETCH(QString, appunti);
    QFETCH(QString, atteso);
    // Built with 33; every pasted text here is shorter, so only the cleaning is under test.
    CasellaRiga casella(33);
    casella.setText(iniziale);
    casella.show();
    QVERIFY(QTest::qWaitForWindowActive(&casella));
    // end(false) puts the cursor after the initial text with nothing selected, so the paste is
    // appended and does not replace that text.
    casella.end(false);
    incolla(&casella, appunti);
    QCOMPARE(casella.text(), atteso);
}

void TestInputGuasti::noteIncollatePulite_data() {
    QTest::addColumn<QString>("appunti");
    QTest::addColumn<QString>("atteso");
    // Line breaks are kept in the notes but made uniform: \r\n and a lone \r both become \n.
    QTest::newRow("a capo tenuti") << "UNO\r\nDUE\rTRE\nQUATTRO"
                                   << "UNO\nDUE\nTRE\nQUATTRO";
    QTest::newRow("tabulazione") << "UNO\tDUE"
                                 << "UNO DUE";
    QTest::newRow("separatori") << QString::fromUtf8("A\u2028B\u2029C") << "A\nB\nC";
    // Split after \x07 so that B is not read as a hex digit of the escape.
    QTest::newRow("controllo e invisibili") << QString::fromUtf8("A\x07"
                                                                 "B\u200BC\uFEFF")
                                            << "ABC";
    QTest::newRow("fuori dal piano base") << "𝄞 😀 €"
                                          << "𝄞 😀 €";
}

void TestInputGuasti::noteIncollatePulite() {
    QFETCH(QString, appunti);
    QFETCH(QString, atteso);
    // Runs on the plain notes editor and then on the bound variant built with 7 and 79; both must
    // clean a paste in the same way.
    for (const bool legata : {false, true}) {
        std::unique_ptr<CasellaMultiriga> note = legata
                                                     ? std::make_unique<CampoMultirigaLegato>(7, 79)
                                                     : std::make_unique<CasellaMultiriga>(79);
        note->show();
        QVERIFY(QTest::qWaitForWindowActive(note.get()));
        incolla(note.get(), appunti);
        QCOMPARE(note->toPlainText(), atteso);
    }
}

// A paste into the middle of a nearly full field keeps the text after it, and its own start.
void TestInputGuasti::incollaInCoda() {
    // The test relies on the second argument being the limit. AB😀CD is already five characters, so
    // at most five more fit.
    CampoLegato casella(0, 10);
    casella.setText(QStringLiteral("AB😀CD"));
    casella.show();
    QVERIFY(QTest::qWaitForWindowActive(&casella));
    // Position 4 counts UTF-16 units: A, B and the two halves of the emoji.
    casella.setCursorPosition(4); // after the emoji
    // Eight clefs are pasted and only the first five fit; CD stays after them.
    incolla(&casella, QStringLiteral("𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞"));
    QCOMPARE(casella.text(), QStringLiteral("AB😀𝄞𝄞𝄞𝄞𝄞CD"));
    // The cursor ends after the pasted text: 4 units before it plus five clefs of two units each
    // gives 14.
    QCOMPARE(casella.cursorPosition(), 4 + 10);
    // A paste that was cut short still marks the field as changed.
    QVERIFY(casella.DatiModificati());
    // Full: a typed character goes nowhere.
    digita(&casella, QStringLiteral("😀"));
    QCOMPARE(casella.text(), QStringLiteral("AB😀𝄞𝄞𝄞𝄞𝄞CD"));
}

void TestInputGuasti::andateERitorno_data() {
    QTest::addColumn<Finestra>("finestra");
    for (const Finestra f :
         {Finestra::Inserimento, Finestra::Elenco, Finestra::Mittente, Finestra::Ricerca}) {
        QTest::addRow("%s", nomeFinestra(f)) << f;
    }
}

// Typed texts full of accents, euro signs and characters outside the Basic Multilingual Plane,
// each field filled to its limit: saved and read back exactly, in a window opened afresh.
void TestInputGuasti::andateERitorno() {
    QFETCH(Finestra, finestra);
    DatabaseProva db;
    preparaDatabase(db);
    // Six characters in turn, two of them outside the Basic Multilingual Plane, so a field's
    // length in UTF-16 units differs from its count of characters.
    const std::u32string caratteri = U"È€😀𝄞àé";
    QStringList attesi;
    {
        DialoghiScriptati dialoghi;
        Aperta a(finestra, db, dialoghi);
        QVERIFY(a.apri());
        for (int n = 0; n < a.campi(); ++n) {
            QVERIFY(a.aFuoco(n));
            if (auto* note = qobject_cast<QPlainTextEdit*>(a.campo(n))) {
                note->selectAll();
            }
            // Two more than the limit: the last two go nowhere.
            QString testo;
            // i % 6 cycles through the six characters. With a limit of 5 the text is È€😀𝄞àéÈ,
            // seven characters, of which È€😀𝄞à are kept.
            for (int i = 0; i < a.limite(n) + 2; ++i) {
                testo += QString::fromUcs4(&caratteri[static_cast<size_t>(i) % 6], 1);
            }
            digita(a.campo(n), testo);
            attesi << PrimiCaratteri(testo, a.limite(n));
            QCOMPARE(testoDi(a.campo(n)), attesi.back());
        }
        a.salva();
        QCOMPARE(dialoghi.titoli().filter(QStringLiteral("Errore")), QStringList());
        QCOMPARE(a.salvata(), attesi);
    }
    // Read back by the window that shows it.
    DialoghiScriptati dialoghi;
    // The entry window does not show stored rows, so its result is read back in the list window;
    // the other windows reopen as themselves.
    const Finestra lettura = finestra == Finestra::Inserimento ? Finestra::Elenco : finestra;
    if (finestra == Finestra::Inserimento) {
        // Removes the preparaDatabase row, so the list holds only the new row and apri() opens it
        // from the first line.
        db.esegui(QStringLiteral("DELETE FROM Rubrica WHERE COGNOME = 'BIANCHI ANNA'"));
    }
    Aperta b(lettura, db, dialoghi);
    QVERIFY(b.apri());
    QStringList mostrati;
    for (int n = 0; n < b.campi(); ++n) {
        mostrati << testoDi(b.campo(n));
    }
    QCOMPARE(mostrati, attesi);
    // No box at all on the reading side, not only no error box.
    QCOMPARE(dialoghi.boxes.size(), 0);
}

// The notes full: a character outside the Basic Multilingual Plane typed at the end goes nowhere.
void TestInputGuasti::noteDigitateAlLimite() {
    CasellaMultiriga note(79);
    // 78 of the 79 characters are already there with the cursor at the end: the first emoji fits,
    // and the second would be character 80.
    note.setPlainText(QString(78, QLatin1Char('x')));
    note.moveCursor(QTextCursor::End);
    note.show();
    QVERIFY(QTest::qWaitForWindowActive(&note));
    digita(&note, QStringLiteral("😀😀"));
    QCOMPARE(note.toPlainText(), QString(78, QLatin1Char('x')) + QStringLiteral("😀"));
    QCOMPARE(LunghezzaCaratteri(note.toPlainText()), 79);
}

// The main window's search box: a pasted line with its line break is searched without it.
void TestInputGuasti::casellaRicercaPulita() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frm_Avvio w(db.percorso());
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Two Down presses and Enter on the main window's menu list lead to the entry with the search
    // box; the test then waits until that box has focus.
    auto* menu = w.findChild<QListWidget*>(QStringLiteral("List1"));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    auto* casella = w.findChild<QLineEdit*>(QStringLiteral("testoricerche"));
    QVERIFY(casella);
    QTRY_COMPARE(fuoco(), casella);
    // The tab becomes a space and the trailing \r\n disappears, as in the casellaRigaPulisce rows.
    incolla(casella, QStringLiteral("ROSSI\tMARIO\r\n"));
    QCOMPARE(casella->text(), QStringLiteral("ROSSI MARIO"));
}

QTEST_MAIN(TestInputGuasti)
#include "test_input_guasti.moc"
