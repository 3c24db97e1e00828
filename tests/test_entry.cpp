// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/Tasti.h"
#include "entry/frmRub.h"
#include "finestre/CampiLegati.h"
#include "shell/Geometria.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

// Title expected on the OK box shown when SALVA is pressed with an empty surname field;
// cognomeVuotoRifiutato compares it against the recorded box's titolo.
const QString TitoloCognome = QStringLiteral("Devi inserire almeno un dato nel campo cognome");
// Title of the Yes/No question that follows each accepted save. Every save test expects it as the
// first box, with an empty text.
const QString TitoloProssimo =
    QStringLiteral("Proseguo con il prossimo record? Spostarsi con Tab per selezionare SI o NO.");

// Builds indexed object names such as nome("Text1", 3) → "Text1(3)", the form the window's fields
// and labels are looked up by.
QString nome(const char* base, int n) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(n);
}

// Searches all descendants of w for field n by name; the result is null when no child has that
// name.
QWidget* campo(const frmRub& w, int n) {
    return w.findChild<QWidget*>(nome("Text1", n));
}

// Reads a field of either kind: line edits give text(), and any other widget is taken as the notes
// QPlainTextEdit.
QString testo(const QWidget* c) {
    if (auto* riga = qobject_cast<const QLineEdit*>(c)) {
        return riga->text();
    }
    return qobject_cast<const QPlainTextEdit*>(c)->toPlainText();
}

// The eight field texts in index order 0..7, the same shape as vuoti() and as a stored row.
QStringList testi(const frmRub& w) {
    QStringList t;
    for (int n = 0; n < 8; ++n) {
        t << testo(campo(w, n));
    }
    return t;
}

QPushButton* pulsante(const frmRub& w, const char* nomeOggetto) {
    return w.findChild<QPushButton*>(QLatin1String(nomeOggetto));
}

// The widget with keyboard focus in the whole application; the tests compare it to fields and
// buttons after each key press.
QWidget* fuoco() {
    return QApplication::focusWidget();
}

// Types a text into the focused control.
void digita(const QString& testo) {
    Digita(fuoco(), testo);
}

// Alt+S and Alt+A press their button at once and release it, clicked, a moment later.
void premiAlt(Qt::Key tasto) {
    QTest::keyClick(fuoco(), tasto, Qt::AltModifier);
}

// What testi() returns for a cleared form: eight empty strings.
QStringList vuoti() {
    return QStringList(8, QString());
}

// Hooks a look at the window into each message box, then answers from the scripted dialogs.
class DialoghiOsservati final : public Dialoghi {
  public:
    // The constructor makes itself the current dialog handler, so only boxes raised after it
    // exists pass through messaggio; it must be built before the window raises the box it is meant
    // to watch.
    DialoghiOsservati(Dialoghi& interni, std::function<void()> osserva)
        : mInterni(interni), mOsserva(std::move(osserva)) {
        impostaDialoghi(this);
    }
    // Hands the handler role back to the wrapped dialogs, so later boxes in the same test bypass
    // the observer.
    ~DialoghiOsservati() override { impostaDialoghi(&mInterni); }
    // Runs the observer before delegating, so it sees the window as it stands while the box is
    // open, before the scripted answer has any effect.
    Risposta messaggio(const QString& testo, Pulsanti pulsanti, const QString& titolo) override {
        mOsserva();
        return mInterni.messaggio(testo, pulsanti, titolo);
    }
    // Questions pass straight through without observing.
    QString chiedi(const QString& domanda, const QString& titolo,
                   const QString& risposta) override {
        return mInterni.chiedi(domanda, titolo, risposta);
    }

  private:
    // Held by reference: the wrapped dialogs must outlive this object, as they do when both are
    // locals declared in that order.
    Dialoghi& mInterni;
    std::function<void()> mOsserva;
};

} // namespace

// Each slot builds its own DatabaseProva and frmRub, so no test depends on another's book or
// window; each _data slot feeds rows to the slot of the same name.
class TestEntry : public QObject {
    Q_OBJECT
  private slots:
    void disposizione_data();
    void disposizione();
    void aspettoFinestra();
    void salvaRiga_data();
    void salvaRiga();
    void entrambeLeRisposteSalvano_data();
    void entrambeLeRisposteSalvano();
    void aggiungeInCoda_data();
    void aggiungeInCoda();
    void cognomeVuotoRifiutato();
    void apostrofoGiaVisibileAllaDomanda();
    void invioNelleNoteVaASalva();
    void ordineTab();
    void fuocoNonSeleziona();
    void annullaDisabilitaSalva();
    void escChiudeSenzaSalvare();
    void scritturaRifiutata();
    void tabellaMancante();

  private:
    void apri(frmRub& w);
    void digitaCampi(const frmRub& w, const QStringList& digitati);
};

// Shared opening sequence: load, show, wait until the window is active, then wait until focus
// reaches field 0. Every keyboard test assumes that starting point.
void TestEntry::apri(frmRub& w) {
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(fuoco(), campo(w, 0));
}

// Types each text into its field and Enter after it, except after the notes; an "\n" in the
// notes is an Enter, which moves on to SALVA: Shift+Tab goes back to the notes.
void TestEntry::digitaCampi(const frmRub& w, const QStringList& digitati) {
    // Focus is asserted before each field, so the helper also checks that a single Enter advances
    // exactly one field.
    for (int n = 0; n < 8; ++n) {
        QCOMPARE(fuoco(), campo(w, n));
        // "prima\nseconda" splits into two pieces; before the second one, Enter and then Shift+Tab
        // are pressed, which leaves a newline between them in the notes.
        const QStringList righe = digitati[n].split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < righe.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(fuoco(), Qt::Key_Return);
                QCOMPARE(fuoco(), pulsante(w, "CMDSAVE"));
                QTest::keyClick(fuoco(), Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(fuoco(), campo(w, n));
            }
            digita(righe[i]);
        }
        // No Enter after the notes (n == 7): there Enter moves on to SALVA, so each caller chooses
        // the key that comes next.
        if (n < 7) {
            QTest::keyClick(fuoco(), Qt::Key_Return);
        }
    }
}

// One row per field: its rectangle in twips, its length limit, and its label's text and rectangle
// in twips.
void TestEntry::disposizione_data() {
    QTest::addColumn<QString>("oggetto");
    QTest::addColumn<QRect>("twip");
    QTest::addColumn<int>("lunghezza");
    QTest::addColumn<QString>("etichetta");
    QTest::addColumn<QRect>("twipEtichetta");
    // x, y, l, a is the field rectangle, lung its limit, and xe, ye, le, ae the label rectangle;
    // all are in twips.
    const struct {
        int x, y, l, a, lung;
        const char* etichetta;
        int xe, ye, le, ae;
    } righe[] = {
        {120, 480, 3975, 375, 32, "Cognome e Nome", 120, 240, 3855, 375},
        {4200, 480, 4095, 375, 19, "Attività", 4200, 240, 1815, 375},
        {120, 1200, 3975, 375, 33, "Telefono", 120, 960, 2175, 375},
        {4200, 1200, 4095, 375, 33, "Indirizzo", 4200, 960, 2175, 375},
        {120, 1920, 735, 375, 5, "Cap", 120, 1680, 735, 375},
        {960, 1920, 3135, 375, 25, "Città", 960, 1680, 2175, 375},
        {4200, 1920, 615, 375, 2, "Provincia", 4200, 1680, 1455, 375},
        {120, 2640, 8175, 735, 79, "Note", 120, 2400, 2175, 375},
    };
    // Each row is named after its field object, for example "Text1(0)", so a failure names the
    // control.
    for (int n = 0; n < 8; ++n) {
        const auto& r = righe[n];
        QTest::newRow(qPrintable(nome("Text1", n)))
            << nome("Text1", n) << QRect(r.x, r.y, r.l, r.a) << r.lung
            << QString::fromUtf8(r.etichetta) << QRect(r.xe, r.ye, r.le, r.ae);
    }
}

void TestEntry::disposizione() {
    QFETCH(QString, oggetto);
    QFETCH(QRect, twip);
    QFETCH(int, lunghezza);
    QFETCH(QString, etichetta);
    QFETCH(QRect, twipEtichetta);
    DatabaseProva db;
    frmRub w(db.percorso());
    apri(w);
    // Both rectangles go through RettangoloTwip, so they must match the window's own twip-to-pixel
    // conversion exactly.
    auto pixel = [](const QRect& t) { return RettangoloTwip(t.x(), t.y(), t.width(), t.height()); };
    auto* c = w.findChild<QWidget*>(oggetto);
    QVERIFY(c);
    // Every field is a direct child of the Frame2 panel.
    QCOMPARE(c->parentWidget()->objectName(), QStringLiteral("Frame2"));
    QCOMPARE(c->geometry(), pixel(twip));
    QCOMPARE(c->font().family(), QStringLiteral("Arial"));
    QCOMPARE(c->font().pointSizeF(), 9.0);
    // Single-line fields expose their limit; the notes box has no such accessor, so its limit is
    // checked by typing.
    if (auto* riga = qobject_cast<CasellaRiga*>(c)) {
        QCOMPARE(riga->lunghezzaMassima(), lunghezza);
    } else {
        // The notes box keeps its limit on typing.
        QVERIFY(qobject_cast<QPlainTextEdit*>(c));
        c->setFocus();
        QTRY_COMPARE(fuoco(), c);
        // Types ten characters over the limit, in lower case. For the notes that is 89 'x', and
        // exactly 79 'X' must remain, so the box both caps the length and uppercases.
        digita(QString(lunghezza + 10, QLatin1Char('x')));
        QCOMPARE(testo(c), QString(lunghezza, QLatin1Char('X')));
    }
    auto* l =
        w.findChild<QLabel*>(oggetto.replace(QStringLiteral("Text1"), QStringLiteral("Label1")));
    QVERIFY(l);
    QCOMPARE(l->text(), etichetta);
    QCOMPARE(l->geometry(), pixel(twipEtichetta));
    QCOMPARE(l->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(l->font().pointSizeF(), 12.0);
    QVERIFY(l->font().bold());
    // Labels do not paint their own background, so the panel colour shows behind them.
    QVERIFY(!l->autoFillBackground());
}

void TestEntry::aspettoFinestra() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("Inserimento dati"));
    // The window is 8385 × 4200 twips, converted through Twip.
    QCOMPARE(w.size(), QSize(Twip(8385), Twip(4200)));
    // The title bar must carry none of the close, system menu, minimise or maximise hints.
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    auto* pannello = w.findChild<QFrame*>(QStringLiteral("Frame2"));
    QCOMPARE(pannello->geometry(), RettangoloTwip(0, 0, 8445, 3735));
    // The panel is filled with the colour (255, 255, 192); autoFillBackground is needed for that
    // fill to be painted.
    QCOMPARE(pannello->palette().color(pannello->backgroundRole()), QColor(255, 255, 192));
    QVERIFY(pannello->autoFillBackground());
    QCOMPARE(pulsante(w, "CMDSAVE")->text(), QStringLiteral("&SALVA"));
    QCOMPARE(pulsante(w, "CMDSAVE")->geometry(), RettangoloTwip(0, 3720, 4192, 495));
    QCOMPARE(pulsante(w, "CMDCANCEL")->text(), QStringLiteral("&ANNULLA"));
    QCOMPARE(pulsante(w, "CMDCANCEL")->geometry(), RettangoloTwip(4200, 3720, 4192, 495));
    QVERIFY(pulsante(w, "CMDSAVE")->isEnabled());
    // The source lies below the visible area.
    auto* sorgente = w.findChild<QWidget*>(QStringLiteral("Data1"));
    QVERIFY(sorgente);
    // Data1 begins at or below the window's bottom edge, so it is out of sight.
    QVERIFY(sorgente->geometry().top() >= w.height());
    QCOMPARE(testi(w), vuoti());
    // Opening a valid book raises no message box at all.
    QCOMPARE(dialoghi.boxes.size(), 0);
}

// Each row pairs the text typed into the eight fields with the row expected in the book after
// saving.
void TestEntry::salvaRiga_data() {
    QTest::addColumn<QStringList>("digitati");
    QTest::addColumn<QStringList>("attesi");
    QTest::newRow("tutti i campi")
        << QStringList{"rossi mario", "idraulico", "06 5551234", "via roma 12",
                       "00100",       "roma",      "rm",         "solo al mattino"}
        << QStringList{"ROSSI MARIO", "IDRAULICO", "06 5551234", "VIA ROMA 12",
                       "00100",       "ROMA",      "RM",         "SOLO AL MATTINO"};
    QTest::newRow("solo il cognome") << QStringList{"bianchi", "", "", "", "", "", "", ""}
                                     << QStringList{"BIANCHI", "", "", "", "", "", "", ""};
    // A surname made only of spaces is accepted and stored unchanged, so the rejection checked in
    // cognomeVuotoRifiutato concerns only a truly empty field.
    QTest::newRow("cognome di spazi") << QStringList{"   ", "", "", "", "", "", "", ""}
                                      << QStringList{"   ", "", "", "", "", "", "", ""};
    // Every apostrophe is stored as a backtick: "d'amico" → "D`AMICO" and "c'e'" → "C`E`".
    QTest::newRow("apostrofi") << QStringList{"d'amico", "l'arte",   "",   "via dell'orto 3",
                                              "",        "l'aquila", "aq", "c'e'"}
                               << QStringList{"D`AMICO", "L`ARTE",   "",   "VIA DELL`ORTO 3",
                                              "",        "L`AQUILA", "AQ", "C`E`"};
    // Accented letters stay lower case while the rest is uppercased: "niccolò" → "NICCOLò".
    QTest::newRow("lettere accentate")
        << QStringList{"niccolò", "attività", "", "", "", "città", "", "perché"}
        << QStringList{"NICCOLò", "ATTIVITà", "", "", "", "CITTà", "", "PERCHé"};
    QTest::newRow("note su due righe")
        << QStringList{"verdi", "", "", "", "", "", "", "prima\nseconda"}
        << QStringList{"VERDI", "", "", "", "", "", "", "PRIMA\nSECONDA"};
    // Each limit from disposizione_data applies: 40 'a' → 32 'A', "0012345" → "00123", "rmx" →
    // "RM", 90 'n' → 79 'N'.
    QTest::newRow("limiti dei campi")
        << QStringList{QString(40, 'a'), "", "", "", "0012345", "", "rmx", QString(90, 'n')}
        << QStringList{QString(32, 'A'), "", "", "", "00123", "", "RM", QString(79, 'N')};
}

void TestEntry::salvaRiga() {
    QFETCH(QStringList, digitati);
    QFETCH(QStringList, attesi);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digitaCampi(w, digitati);
    // The answer is queued before the key press, because the question is asked from inside the
    // press.
    dialoghi.rispondi(Risposta::Si);
    premiAlt(Qt::Key_S);
    QTRY_COMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].titolo, TitoloProssimo);
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::SiNo);
    // Exactly one row is stored, and it equals attesi.
    QCOMPARE(db.righeRubrica(), QList<QStringList>{attesi});
    // After "Sì" the window stays open with the fields cleared and focus back on the surname,
    // ready for the next record.
    QVERIFY(w.isVisible());
    QCOMPARE(testi(w), vuoti());
    QCOMPARE(fuoco(), campo(w, 0));
}

// Both answers save the row; only "Sì" keeps the window open.
void TestEntry::entrambeLeRisposteSalvano_data() {
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<bool>("restaAperta");
    QTest::newRow("Sì") << Risposta::Si << true;
    QTest::newRow("No") << Risposta::No << false;
}

void TestEntry::entrambeLeRisposteSalvano() {
    QFETCH(Risposta, risposta);
    QFETCH(bool, restaAperta);
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digita(QStringLiteral("neri"));
    QTest::keyClick(fuoco(), Qt::Key_Return);
    digita(QStringLiteral("fabbro"));
    dialoghi.rispondi(risposta);
    // A mouse click runs the save at once, so plain QCOMPARE is used here rather than QTRY as with
    // Alt+S.
    QTest::mouseClick(pulsante(w, "CMDSAVE"), Qt::LeftButton);
    QCOMPARE(dialoghi.titoli(), QStringList{TitoloProssimo});
    QCOMPARE(w.isVisible(), restaAperta);
    // In the file at once, read through a connection of its own while the window lives.
    const QList<QStringList> attese{{"NERI", "FABBRO", "", "", "", "", "", ""}};
    QCOMPARE(db.righeRubrica(), attese);
}

void TestEntry::aggiungeInCoda_data() {
    QTest::addColumn<QList<QStringList>>("esistenti");
    // An empty book and a book with two rows: saves are expected to land after whatever is already
    // there.
    QTest::newRow("rubrica vuota") << QList<QStringList>{};
    QTest::newRow("due righe") << QList<QStringList>{{"ALFA", "", "", "", "", "", "", "uno"},
                                                     {"BETA", "", "", "", "", "", "", ""}};
}

void TestEntry::aggiungeInCoda() {
    QFETCH(QList<QStringList>, esistenti);
    DatabaseProva db;
    db.aggiungiRighe(esistenti);
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    // An empty book opens like any other: nothing to report.
    QCOMPARE(dialoghi.boxes.size(), 0);
    QList<QStringList> attese = esistenti;
    // Two saves in a row. After each, the expected list grows by one at its end, so new rows
    // follow existing ones in save order.
    for (const QString& cognome : {QStringLiteral("gamma"), QStringLiteral("delta")}) {
        digita(cognome);
        dialoghi.rispondi(Risposta::Si);
        premiAlt(Qt::Key_S);
        attese << QStringList{cognome.toUpper(), "", "", "", "", "", "", ""};
        // The box count equals the saves so far: with two existing rows, after "gamma" it is 3 − 2
        // = 1.
        QTRY_COMPARE(dialoghi.boxes.size(), attese.size() - esistenti.size());
        QCOMPARE(db.righeRubrica(), attese);
    }
    QCOMPARE(dialoghi.titoli(), QStringList(2, TitoloProssimo));
}

void TestEntry::cognomeVuotoRifiutato() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    // Enter on the empty surname moves on without complaint; the check happens only when SALVA is
    // pressed.
    QTest::keyClick(fuoco(), Qt::Key_Return);
    digita(QStringLiteral("fabbro"));
    premiAlt(Qt::Key_S);
    QTRY_COMPARE(dialoghi.boxes.size(), 1);
    QCOMPARE(dialoghi.boxes[0].titolo, TitoloCognome);
    QCOMPARE(dialoghi.boxes[0].testo, QString());
    // The rejection is a plain OK box; focus returns to the surname, and the other fields keep
    // their (already uppercased) text.
    QCOMPARE(dialoghi.boxes[0].pulsanti, Pulsanti::Ok);
    QCOMPARE(fuoco(), campo(w, 0));
    QVERIFY(w.isVisible());
    QCOMPARE(testo(campo(w, 1)), QStringLiteral("FABBRO"));
    QCOMPARE(db.righeRubrica(), QList<QStringList>{});
}

void TestEntry::apostrofoGiaVisibileAllaDomanda() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    QStringList visti;
    // Built before apri so it is already the handler when SALVA asks its question. visti is
    // captured by reference and filled at the moment the box opens.
    DialoghiOsservati osservati(dialoghi, [&] { visti = testi(w); });
    apri(w);
    digita(QStringLiteral("d'amico"));
    dialoghi.rispondi(Risposta::No);
    premiAlt(Qt::Key_S);
    QTRY_COMPARE(dialoghi.titoli(), QStringList{TitoloProssimo});
    // At question time field 0 already shows the backtick, so the apostrophe pass runs before the
    // question.
    QCOMPARE(visti, (QStringList{"D`AMICO", "", "", "", "", "", "", ""}));
    // What was on screen at the question is exactly what ends up in the book.
    QCOMPARE(db.righeRubrica(), QList<QStringList>{visti});
}

void TestEntry::invioNelleNoteVaASalva() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digitaCampi(w, {"gialli", "", "", "", "", "", "", "nota"});
    // Enter in the notes both inserts a newline and moves focus to SALVA, hence the "NOTA\n" text
    // and stored value.
    QTest::keyClick(fuoco(), Qt::Key_Return);
    QCOMPARE(testo(campo(w, 7)), QStringLiteral("NOTA\n"));
    QCOMPARE(fuoco(), pulsante(w, "CMDSAVE"));
    // Enter on SALVA presses it.
    dialoghi.rispondi(Risposta::No);
    QTest::keyClick(fuoco(), Qt::Key_Return);
    QCOMPARE(dialoghi.titoli(), QStringList{TitoloProssimo});
    const QList<QStringList> attese{{"GIALLI", "", "", "", "", "", "", "NOTA\n"}};
    QCOMPARE(db.righeRubrica(), attese);
    QVERIFY(!w.isVisible());
}

// Tab from the surname goes through fields 1 to 7, then SALVA, then ANNULLA, and wraps back to the
// surname.
void TestEntry::ordineTab() {
    DatabaseProva db;
    frmRub w(db.percorso());
    apri(w);
    QList<QWidget*> attesi;
    for (int n = 1; n < 8; ++n) {
        attesi << campo(w, n);
    }
    attesi << pulsante(w, "CMDSAVE") << pulsante(w, "CMDCANCEL") << campo(w, 0);
    for (QWidget* atteso : attesi) {
        QTest::keyClick(fuoco(), Qt::Key_Tab);
        QCOMPARE(fuoco(), atteso);
    }
}

void TestEntry::fuocoNonSeleziona() {
    DatabaseProva db;
    frmRub w(db.percorso());
    apri(w);
    digita(QStringLiteral("abc"));
    QTest::keyClick(fuoco(), Qt::Key_Return);
    // Shift+Tab from field 1 returns to the surname.
    QTest::keyClick(fuoco(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(fuoco(), campo(w, 0));
    // Coming back by keyboard leaves the text unselected, so the next key appends: "ABC" + "d" →
    // "ABCD" instead of replacing it with "D".
    QVERIFY(!qobject_cast<QLineEdit*>(campo(w, 0))->hasSelectedText());
    digita(QStringLiteral("d"));
    QCOMPARE(testo(campo(w, 0)), QStringLiteral("ABCD"));
}

void TestEntry::annullaDisabilitaSalva() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digitaCampi(w, {"rossi", "idraulico", "", "", "", "roma", "", "note"});
    // Alt+A presses ANNULLA; QTRY waits for the delayed release described at premiAlt.
    premiAlt(Qt::Key_A);
    QTRY_VERIFY(!pulsante(w, "CMDSAVE")->isEnabled());
    QCOMPARE(testi(w), vuoti());
    QVERIFY(!pulsante(w, "CMDSAVE")->isEnabled());
    QCOMPARE(fuoco(), campo(w, 0));
    // New text does not enable SALVA again; Enter from the notes goes on to ANNULLA.
    digitaCampi(w, {"verdi", "", "", "", "", "", "", ""});
    // The spy proves that the Alt+S shortcut does not even press a disabled SALVA.
    QSignalSpy premuto(pulsante(w, "CMDSAVE"), &QPushButton::pressed);
    premiAlt(Qt::Key_S);
    QCOMPARE(premuto.count(), 0);
    QVERIFY(!pulsante(w, "CMDSAVE")->isEnabled());
    // With SALVA disabled, Enter from the notes lands on ANNULLA instead.
    QTest::keyClick(fuoco(), Qt::Key_Return);
    QCOMPARE(fuoco(), pulsante(w, "CMDCANCEL"));
    // Esc closes the window without raising a box or storing anything.
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
    QCOMPARE(db.righeRubrica(), QList<QStringList>{});

    // The next opening starts with SALVA enabled.
    frmRub di_nuovo(db.percorso());
    apri(di_nuovo);
    QVERIFY(pulsante(di_nuovo, "CMDSAVE")->isEnabled());
}

void TestEntry::escChiudeSenzaSalvare() {
    DatabaseProva db;
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digita(QStringLiteral("rossi"));
    QTest::keyClick(fuoco(), Qt::Key_Return);
    digita(QStringLiteral("fabbro"));
    // Esc with typed but unsaved fields discards them: no question, no row.
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(dialoghi.boxes.size(), 0);
    QCOMPARE(db.righeRubrica(), QList<QStringList>{});
}

void TestEntry::scritturaRifiutata() {
    DatabaseProva db;
    // A rule of the book refuses the row (its triggers would not run).
    db.esegui(QStringLiteral(
        "DROP TABLE Rubrica; CREATE TABLE Rubrica (COGNOME TEXT CHECK (COGNOME <> 'D`AMICO'), "
        "ATTIVITA TEXT, TELEFONO TEXT, INDIRIZZO TEXT, CAP TEXT, CITTA TEXT, PROVINCIA TEXT, "
        "NOTE TEXT);"));
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    digita(QStringLiteral("d'amico"));
    dialoghi.rispondi(Risposta::No);
    premiAlt(Qt::Key_S);
    // The question comes first, then an "Errore" box, so the refused write is attempted after the
    // answer.
    QTRY_COMPARE(dialoghi.titoli(), (QStringList{TitoloProssimo, QStringLiteral("Errore")}));
    // The error text starts with "Errore " and contains " generato da ".
    QVERIFY(dialoghi.boxes[1].testo.startsWith(QStringLiteral("Errore ")));
    QVERIFY(dialoghi.boxes[1].testo.contains(QStringLiteral(" generato da ")));
    // The window stays open with the texts as the apostrophe pass left them.
    QVERIFY(w.isVisible());
    QCOMPARE(testo(campo(w, 0)), QStringLiteral("D`AMICO"));
    QCOMPARE(db.righeRubrica(), QList<QStringList>{});
}

// With the Rubrica table dropped, opening reports a single "Errore" box naming the table, yet the
// window still opens with its title.
void TestEntry::tabellaMancante() {
    DatabaseProva db;
    db.esegui(QStringLiteral("DROP TABLE Rubrica"));
    DialoghiScriptati dialoghi;
    frmRub w(db.percorso());
    apri(w);
    QCOMPARE(dialoghi.titoli(), QStringList{QStringLiteral("Errore")});
    QVERIFY(dialoghi.boxes[0].testo.contains(QStringLiteral("Rubrica")));
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Inserimento dati"));
}

// Generates main() with a QApplication, which the widget tests require.
QTEST_MAIN(TestEntry)
#include "test_entry.moc"
