// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/ControlloGlyph.h"
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/Tasti.h"
#include "entry/frmRub.h"
#include "list/frmElenc.h"
#include "search/frmRicerca.h"
#include "sender/frmMittente.h"
#include "shell/CampiFinestra.h"
#include "shell/CorniceFinestra.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

const QList<QStringList> Libro{
    {"ROSSI MARIO", "IDRAULICO", "02 123456", "VIA ROMA 1", "20121", "MILANO", "MI", "CLIENTE"},
    {"BIANCHI ANNA", "MEDICO", "06 654321", "VIA VERDI 2", "00184", "ROMA", "RM", "DUE"},
};

// A book of two rows with scripted dialogs.
struct LibroDiProva {
    LibroDiProva() { db.aggiungiRighe(Libro); }
    DatabaseProva db;
    DialoghiScriptati dialoghi;
};

// The windows and states a key is tried in.
enum class Scena { InserimentoSalva, InserimentoSenzaSalva, ElencoRiga, RicercaRiga, Mittente };

QString testo(const QWidget* campo) {
    if (const auto* riga = qobject_cast<const QLineEdit*>(campo)) {
        return riga->text();
    }
    return qobject_cast<const QPlainTextEdit*>(campo)->toPlainText();
}

QWidget* fuoco() {
    return QApplication::focusWidget();
}

// The fields of a window: every line and notes editor it holds.
QList<QWidget*> campi(const QWidget* finestra) {
    QList<QWidget*> c;
    for (QWidget* w : finestra->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
            c << w;
        }
    }
    return c;
}

QStringList testi(const QWidget* finestra) {
    QStringList t;
    for (const QWidget* c : campi(finestra)) {
        t << testo(c);
    }
    return t;
}

// A window of the program opened as the main window opens it, in the state a scene asks for,
// with the focus in its first field.
std::unique_ptr<QWidget> apri(Scena scena, const QString& file) {
    switch (scena) {
    case Scena::InserimentoSalva:
    case Scena::InserimentoSenzaSalva: {
        auto w = std::make_unique<frmRub>(file);
        w->carica();
        w->show();
        if (!QTest::qWaitForWindowActive(w.get())) {
            return nullptr;
        }
        if (scena == Scena::InserimentoSenzaSalva) {
            QTest::keyClick(fuoco(), Qt::Key_A, Qt::AltModifier);
            auto* salva = w->findChild<QPushButton*>(QStringLiteral("CMDSAVE"));
            if (!QTest::qWaitFor([salva] { return !salva->isEnabled(); })) {
                return nullptr;
            }
        }
        QTest::keyClicks(w->findChild<QWidget*>(QStringLiteral("Text1(0)")),
                         QStringLiteral("rossi"));
        return w;
    }
    case Scena::ElencoRiga:
    case Scena::RicercaRiga: {
        std::unique_ptr<QWidget> w;
        if (scena == Scena::ElencoRiga) {
            auto elenco = std::make_unique<frmElenc>(file);
            // Owned here: closing it does not delete it.
            elenco->setAttribute(Qt::WA_DeleteOnClose, false);
            elenco->carica();
            w = std::move(elenco);
        } else {
            Modulo1::TestoRicerca = QStringLiteral("ROSSI");
            Modulo1::RicercaLibera = false;
            auto ricerca = std::make_unique<frmRicerca>(file);
            ricerca->carica();
            w = std::move(ricerca);
        }
        w->show();
        if (!QTest::qWaitForWindowActive(w.get())) {
            return nullptr;
        }
        QTest::keyClick(w->findChild<QListView*>(QStringLiteral("List1")), Qt::Key_Return);
        return w;
    }
    case Scena::Mittente: {
        auto w = std::make_unique<frmMittente>(file);
        w->carica();
        w->show();
        if (!QTest::qWaitForWindowActive(w.get())) {
            return nullptr;
        }
        return w;
    }
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Scena)

class TestDesktop : public QObject {
    Q_OBJECT
  private slots:
    void controlloGlyph();
    void glyphNelleFinestre();
    void init() { Modulo1::TestoRicerca.clear(); }

    void modificatoreNonScrive_data();
    void modificatoreNonScrive();
    void scorciatoieDiModificaRestano();
    void chiusuraDallEsternoRifiutata_data();
    void chiusuraDallEsternoRifiutata();
    void chiusuraDiSistemaResta();
    void suggerimentiCompleti_data();
    void suggerimentiCompleti();
    void boxSeguentiDellaStessaFinestra_data();
    void boxSeguentiDellaStessaFinestra();
    void boxVeroFiglioDellaFinestra();
    void didascaliaVuotaSulloSchermo();
    void campiScorronoALarghezzaNormale_data();
    void campiScorronoALarghezzaNormale();
    void etichetteIntere_data();
    void etichetteIntere();
    void risultatoVuotoInDueRighe();
    void casellaDiInputSenzaLettere();
    void ritornoAllaFinestra_data();
    void ritornoAllaFinestra();
    void ctrlParentesiNonEsc_data();
    void ctrlParentesiNonEsc();
    void domandaSiNoSenzaAnnulla_data();
    void domandaSiNoSenzaAnnulla();
    void cursoreDiAttesa_data();
    void cursoreDiAttesa();
};

void TestDesktop::modificatoreNonScrive_data() {
    QTest::addColumn<Scena>("scena");
    QTest::addColumn<int>("tasto");
    QTest::addColumn<Qt::KeyboardModifiers>("modificatori");

    const Qt::KeyboardModifiers alt(Qt::AltModifier);
    QTest::newRow("inserimento Alt+X") << Scena::InserimentoSalva << int(Qt::Key_X) << alt;
    QTest::newRow("inserimento Alt+Q") << Scena::InserimentoSalva << int(Qt::Key_Q) << alt;
    QTest::newRow("inserimento Alt+E") << Scena::InserimentoSalva << int(Qt::Key_E) << alt;
    QTest::newRow("inserimento Meta+X")
        << Scena::InserimentoSalva << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::MetaModifier);
    QTest::newRow("inserimento Ctrl+Alt+X")
        << Scena::InserimentoSalva << int(Qt::Key_X)
        << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("inserimento senza SALVA Alt+S")
        << Scena::InserimentoSenzaSalva << int(Qt::Key_S) << alt;
    QTest::newRow("inserimento senza SALVA Alt+X")
        << Scena::InserimentoSenzaSalva << int(Qt::Key_X) << alt;
    QTest::newRow("elenco, riga aperta, Alt+E (stampa disattivata)")
        << Scena::ElencoRiga << int(Qt::Key_E) << alt;
    QTest::newRow("elenco, riga aperta, Alt+X") << Scena::ElencoRiga << int(Qt::Key_X) << alt;
    QTest::newRow("ricerca, riga aperta, Alt+C (nessun pulsante)")
        << Scena::RicercaRiga << int(Qt::Key_C) << alt;
    QTest::newRow("ricerca, riga aperta, Ctrl+Q")
        << Scena::RicercaRiga << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("mittente Alt+X") << Scena::Mittente << int(Qt::Key_X) << alt;
    QTest::newRow("mittente Alt+Z") << Scena::Mittente << int(Qt::Key_Z) << alt;
}

// An Alt, Ctrl or Meta key that no enabled button takes leaves every field as it was, in the
// field that has the focus and in every other.
void TestDesktop::modificatoreNonScrive() {
    QFETCH(Scena, scena);
    QFETCH(int, tasto);
    QFETCH(Qt::KeyboardModifiers, modificatori);
    LibroDiProva libro;
    DialoghiScriptati& dialoghi = libro.dialoghi;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(scena, db.percorso());
    QVERIFY(w);
    QWidget* campo = fuoco();
    QVERIFY(campi(w.get()).contains(campo));
    const QStringList prima = testi(w.get());

    QTest::keyClick(campo, Qt::Key(tasto), modificatori);
    QTest::qWait(20);

    QCOMPARE(testi(w.get()), prima);
    QCOMPARE(fuoco(), campo);
    QVERIFY(dialoghi.boxes.isEmpty());

    switch (scena) {
    case Scena::InserimentoSalva:
        // Saved, the row holds what was typed and nothing more.
        dialoghi.rispondi(Risposta::No);
        QTest::keyClick(campo, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME FROM Rubrica WHERE rowid > 2")),
                 (QList<QStringList>{{"ROSSI"}}));
        break;
    case Scena::ElencoRiga:
    case Scena::RicercaRiga:
        // Nothing changed: Esc goes back to the list without the save question.
        QTest::keyClick(campo, Qt::Key_Escape);
        QVERIFY(w->findChild<QListView*>(QStringLiteral("List1"))->isEnabled());
        QVERIFY(dialoghi.boxes.isEmpty());
        break;
    case Scena::Mittente:
        QTest::keyClick(campo, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QVERIFY(dialoghi.boxes.isEmpty());
        break;
    case Scena::InserimentoSenzaSalva:
        break;
    }
}

// Copy, paste, undo and select-all keep working with Ctrl.
void TestDesktop::scorciatoieDiModificaRestano() {
    LibroDiProva libro;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(Scena::Mittente, db.percorso());
    QVERIFY(w);
    auto* nome = qobject_cast<QLineEdit*>(fuoco());
    QVERIFY(nome);
    nome->setText(QStringLiteral("VERDI"));
    QTest::keyClick(nome, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(nome->selectedText(), QStringLiteral("VERDI"));
    QTest::keyClick(nome, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(nome, Qt::Key_End);
    QTest::keyClick(nome, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(nome->text(), QStringLiteral("VERDIVERDI"));
    QTest::keyClick(nome, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(nome->text(), QStringLiteral("VERDI"));
}

void TestDesktop::chiusuraDallEsternoRifiutata_data() {
    QTest::addColumn<Scena>("scena");
    QTest::newRow("inserimento") << Scena::InserimentoSalva;
    QTest::newRow("elenco con una riga aperta") << Scena::ElencoRiga;
    QTest::newRow("ricerca con una riga aperta") << Scena::RicercaRiga;
}

// A close request from outside (a window manager that ignores the hints, a taskbar) closes
// nothing and drops nothing; the window's own Esc still closes it.
void TestDesktop::chiusuraDallEsternoRifiutata() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    DialoghiScriptati& dialoghi = libro.dialoghi;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(scena, db.percorso());
    QVERIFY(w);
    QWidget* campo = fuoco();
    QTest::keyClicks(campo, QStringLiteral("X"));
    const QStringList prima = testi(w.get());

    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(testi(w.get()), prima);
    QVERIFY(dialoghi.boxes.isEmpty());
    QCOMPARE(db.righeRubrica(), Libro);

    // Esc: the entry window closes at once, the others ask first and then go back to the list.
    dialoghi.rispondi(Risposta::No);
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    if (scena != Scena::InserimentoSalva) {
        QTest::keyClick(fuoco(), Qt::Key_Escape);
    }
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(db.righeRubrica(), Libro);
}

// The main window and the sender window keep their close button, and it closes them.
void TestDesktop::chiusuraDiSistemaResta() {
    LibroDiProva libro;
    DialoghiScriptati& dialoghi = libro.dialoghi;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> mittente = apri(Scena::Mittente, db.percorso());
    QVERIFY(mittente);
    QVERIFY(mittente->close());
    QVERIFY(!mittente->isVisible());

    frm_Avvio avvio(db.percorso());
    avvio.carica();
    avvio.show();
    QVERIFY(QTest::qWaitForWindowExposed(&avvio));
    QVERIFY(avvio.close());
    QVERIFY(dialoghi.boxes.isEmpty());
}

void TestDesktop::suggerimentiCompleti_data() {
    QTest::addColumn<int>("chiusura");
    QTest::addColumn<quint32>("funzioni");
    QTest::addColumn<quint32>("decorazioni");
    // Functions: move (4), close (32). Decorations: border (2), title (8), menu (16).
    QTest::newRow("senza chiusura") << int(CorniceFinestra::Chiusura::Nessuna) << 0x4u << 0xau;
    QTest::newRow("con chiusura") << int(CorniceFinestra::Chiusura::PulsanteDiSistema) << 0x24u
                                  << 0x1au;
}

// Both parts of the hints are stated (flags 3), with no minimise or maximise anywhere.
void TestDesktop::suggerimentiCompleti() {
    QFETCH(int, chiusura);
    QFETCH(quint32, funzioni);
    QFETCH(quint32, decorazioni);
    const auto s =
        CorniceFinestra::SuggerimentiMotif(static_cast<CorniceFinestra::Chiusura>(chiusura));
    QCOMPARE(s[0], 0x3u);
    QCOMPARE(s[1], funzioni);
    QCOMPARE(s[2], decorazioni);
}

void TestDesktop::boxSeguentiDellaStessaFinestra_data() {
    QTest::addColumn<Scena>("scena");
    QTest::addColumn<QString>("finestra");
    QTest::addColumn<bool>("cancella");
    QTest::newRow("elenco: intestazione annullata") << Scena::ElencoRiga << "frmElenc" << false;
    QTest::newRow("elenco: cancellazione annullata") << Scena::ElencoRiga << "frmElenc" << true;
    QTest::newRow("ricerca: intestazione annullata") << Scena::RicercaRiga << "frmRicerca" << false;
}

// A step that shows two boxes shows both over its own window, also with the main window open.
void TestDesktop::boxSeguentiDellaStessaFinestra() {
    QFETCH(Scena, scena);
    QFETCH(QString, finestra);
    QFETCH(bool, cancella);
    LibroDiProva libro;
    DialoghiScriptati& dialoghi = libro.dialoghi;
    const DatabaseProva& db = libro.db;
    frm_Avvio avvio(db.percorso());
    avvio.carica();
    avvio.show();
    QVERIFY(QTest::qWaitForWindowActive(&avvio));
    QTest::keyClick(&avvio, Qt::Key_Down);
    std::unique_ptr<QWidget> w = apri(scena, db.percorso());
    QVERIFY(w);

    if (cancella) {
        dialoghi.rispondi(Risposta::Annulla);
        QTest::keyClick(fuoco(), Qt::Key_C, Qt::AltModifier);
    } else {
        dialoghi.rispondiTesto(QString());
        QTest::keyClick(fuoco(), Qt::Key_B, Qt::AltModifier);
    }
    QTRY_COMPARE(dialoghi.boxes.size(), 2);
    QCOMPARE(dialoghi.boxes[1].titolo, QStringLiteral("Operazione annullata"));
    QCOMPARE(dialoghi.boxes[0].finestra, finestra);
    QCOMPARE(dialoghi.boxes[1].finestra, finestra);
}

// The real box is a child of the window whose step shows it, and opens over it.
void TestDesktop::boxVeroFiglioDellaFinestra() {
    LibroDiProva libro;
    impostaDialoghi(nullptr); // the real boxes
    const DatabaseProva& db = libro.db;
    frm_Avvio avvio(db.percorso());
    avvio.carica();
    avvio.show();
    QVERIFY(QTest::qWaitForWindowActive(&avvio));
    QTest::keyClick(&avvio, Qt::Key_Down);
    std::unique_ptr<QWidget> w = apri(Scena::ElencoRiga, db.percorso());
    QVERIFY(w);
    // The other window becomes the active one before the step's box shows.
    avvio.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&avvio));
    QTest::keyClick(w->findChild<QWidget*>(QStringLiteral("DATO(3)")), Qt::Key_X);
    QPointer<QWidget> genitore;
    QPoint centroBox;
    QuandoModale([&](QWidget* box) {
        genitore = box->parentWidget();
        centroBox = box->geometry().center();
        QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
    });
    QTest::keyClick(w->findChild<QWidget*>(QStringLiteral("DATO(3)")), Qt::Key_Escape);
    QCOMPARE(genitore.data(), w.get());
    QVERIFY(w->geometry().contains(centroBox));
}

// In row mode the search window's caption is empty, and the window system shows it blank,
// not the program's name in its place.
void TestDesktop::didascaliaVuotaSulloSchermo() {
    LibroDiProva libro;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(Scena::RicercaRiga, db.percorso());
    QVERIFY(w);
    QVERIFY(w->findChild<QWidget*>(QStringLiteral("Frame1"))->isVisible());
    QCOMPARE(w->windowTitle(), QString());
    QVERIFY(w->windowHandle());
    QCOMPARE(w->windowHandle()->title().trimmed(), QString());
    QVERIFY(!w->windowHandle()->title().isEmpty());
}

namespace {

struct Campi {
    const char* nome;
    QList<int> lunghezze;
};

Campi campiDi(Scena scena) {
    switch (scena) {
    case Scena::InserimentoSalva:
    case Scena::InserimentoSenzaSalva:
        return {"Text1", {32, 19, 33, 33, 5, 25, 2, 79}};
    case Scena::ElencoRiga:
    case Scena::RicercaRiga:
        return {"DATO", {32, 19, 33, 33, 5, 25, 2, 79}};
    case Scena::Mittente:
        return {"txtMitt", {32, 33, 5, 25, 2}};
    }
    return {};
}

QWidget* campoN(const QWidget* finestra, const Campi& c, int n) {
    return finestra->findChild<QWidget*>(
        QStringLiteral("%1(%2)").arg(QLatin1String(c.nome)).arg(n));
}

void righeScene() {
    QTest::addColumn<Scena>("scena");
    QTest::newRow("inserimento") << Scena::InserimentoSalva;
    QTest::newRow("elenco") << Scena::ElencoRiga;
    QTest::newRow("ricerca") << Scena::RicercaRiga;
    QTest::newRow("mittente") << Scena::Mittente;
}

} // namespace

void TestDesktop::campiScorronoALarghezzaNormale_data() {
    righeScene();
}

// Every field draws its letters at their normal width; its longest text in its widest letter
// ("W") goes in whole, and the field scrolls to keep the caret in view at either end.
void TestDesktop::campiScorronoALarghezzaNormale() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(scena, db.percorso());
    QVERIFY(w);
    const Campi c = campiDi(scena);
    for (int n = 0; n < c.lunghezze.size(); ++n) {
        const QString testo(c.lunghezze[n], QLatin1Char('W'));
        QWidget* campo = campoN(w.get(), c, n);
        QVERIFY(campo);
        const QString nome = campo->objectName();
        const int stiramento = campo->font().stretch();
        QVERIFY2(stiramento == QFont::AnyStretch || stiramento == QFont::Unstretched,
                 qPrintable(QStringLiteral("%1: %2").arg(nome).arg(stiramento)));
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        if (auto* riga = qobject_cast<QLineEdit*>(campo)) {
            riga->clear();
            QTest::keyClicks(riga, testo);
            QCOMPARE(riga->text(), testo);
            for (const Qt::Key tasto : {Qt::Key_End, Qt::Key_Home, Qt::Key_End}) {
                QTest::keyClick(riga, tasto);
                // The field scrolls as it paints.
                const auto cursore = [riga] {
                    return riga->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                };
                QTRY_VERIFY2(
                    riga->contentsRect().contains(cursore()),
                    qPrintable(QStringLiteral("%1: cursore a %2").arg(nome).arg(cursore().x())));
            }
        } else {
            auto* note = qobject_cast<QPlainTextEdit*>(campo);
            QVERIFY(note);
            note->clear();
            QTest::keyClicks(note, testo);
            QCOMPARE(note->toPlainText(), testo);
            for (const QTextCursor::MoveOperation verso : {QTextCursor::End, QTextCursor::Start}) {
                note->moveCursor(verso);
                QTRY_VERIFY2(note->viewport()->rect().contains(note->cursorRect().center()),
                             qPrintable(nome));
            }
        }
    }
}

void TestDesktop::etichetteIntere_data() {
    righeScene();
}

// Each label's letters lie whole inside its box and end above the field below it.
void TestDesktop::etichetteIntere() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    const DatabaseProva& db = libro.db;
    std::unique_ptr<QWidget> w = apri(scena, db.percorso());
    QVERIFY(w);
    const Campi c = campiDi(scena);
    for (int n = 0; n < c.lunghezze.size(); ++n) {
        const QWidget* campo = campoN(w.get(), c, n);
        QVERIFY(campo);
        auto* etichetta =
            campo->parentWidget()->findChild<EtichettaInAlto*>(QStringLiteral("Label1(%1)").arg(n));
        QVERIFY2(etichetta, qPrintable(campo->objectName()));
        const QRect inchiostro = etichetta->rettangoloTesto();
        const QString quale = etichetta->text();
        QVERIFY2(etichetta->rect().contains(inchiostro), qPrintable(quale));
        QVERIFY2(etichetta->geometry().top() + inchiostro.bottom() < campo->geometry().top(),
                 qPrintable(quale));
        // As wide as its text in the label's font.
        QVERIFY2(etichetta->fontMetrics().horizontalAdvance(quale) <= etichetta->width(),
                 qPrintable(quale));
    }
}

// The empty-result message: both its lines whole in its box, no frame, no scroll bar.
void TestDesktop::risultatoVuotoInDueRighe() {
    LibroDiProva libro;
    const DatabaseProva& db = libro.db;
    Modulo1::TestoRicerca = QStringLiteral("NESSUNO");
    frmRicerca w(db.percorso());
    w.carica();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* testo = w.findChild<QTextEdit*>(QStringLiteral("Text1"));
    QVERIFY(testo->isVisible());
    QCOMPARE(testo->frameShape(), QFrame::NoFrame);
    QCOMPARE(testo->verticalScrollBar()->isVisible(), false);
    QCOMPARE(testo->horizontalScrollBar()->isVisible(), false);
    const QStringList righe{QStringLiteral("Nessun record nel database. Esc per tornare "),
                            QStringLiteral("al menu principale.")};
    QCOMPARE(testo->toPlainText().split(QLatin1Char('\n')).mid(0, 2), righe);
    const QFontMetrics fm(testo->font());
    for (const QString& riga : righe) {
        QVERIFY2(fm.horizontalAdvance(riga) <= testo->viewport()->width(), qPrintable(riga));
    }
    QVERIFY(2 * fm.lineSpacing() <= testo->viewport()->height());
    // The document lays out the two lines without wrapping them.
    QTextBlock blocco = testo->document()->begin();
    for (int i = 0; i < 2; ++i, blocco = blocco.next()) {
        QCOMPARE(blocco.layout()->lineCount(), 1);
    }
}

// The input box (the envelope's heading) takes no letter from Alt either.
void TestDesktop::casellaDiInputSenzaLettere() {
    QString visto;
    QuandoModale([&](QWidget* box) {
        auto* campo = box->findChild<QLineEdit*>();
        QVERIFY(campo);
        QTest::keyClicks(campo, QStringLiteral("ab"));
        QTest::keyClick(campo, Qt::Key_X, Qt::AltModifier);
        QTest::keyClick(campo, Qt::Key_Q, Qt::MetaModifier);
        visto = campo->text();
        QTest::keyClick(campo, Qt::Key_Return);
    });
    DialoghiVeri veri;
    QCOMPARE(veri.chiedi(QStringLiteral("Intestazione"), QString(), QString()),
             QStringLiteral("ab"));
    QCOMPARE(visto, QStringLiteral("ab"));
}

void TestDesktop::ritornoAllaFinestra_data() {
    QTest::addColumn<Scena>("scena");
    QTest::addColumn<int>("tab"); // Tab presses from the first field
    QTest::newRow("elenco, cognome") << Scena::ElencoRiga << 0;
    QTest::newRow("elenco, attività") << Scena::ElencoRiga << 1;
    QTest::newRow("elenco, note") << Scena::ElencoRiga << 7;
    QTest::newRow("ricerca, indirizzo") << Scena::RicercaRiga << 3;
    QTest::newRow("mittente, nome") << Scena::Mittente << 0;
    QTest::newRow("mittente, città") << Scena::Mittente << 3;
}

// Away to another window and back: the field keeps its caret where the user left it, and the
// next key adds to its text. A field reached with Tab afterwards still has its text selected.
void TestDesktop::ritornoAllaFinestra() {
    QFETCH(Scena, scena);
    QFETCH(int, tab);
    LibroDiProva libro;
    libro.db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'VERDI', Citta = 'ROMA'"));
    std::unique_ptr<QWidget> w = apri(scena, libro.db.percorso());
    QVERIFY(w);
    for (int i = 0; i < tab; ++i) {
        QTest::keyClick(fuoco(), Qt::Key_Tab);
    }
    QWidget* campo = fuoco();
    QVERIFY(campi(w.get()).contains(campo));
    const QString prima = testo(campo);
    QVERIFY(!prima.isEmpty());
    QTest::keyClick(campo, Qt::Key_End,
                    qobject_cast<QPlainTextEdit*>(campo) ? Qt::ControlModifier : Qt::NoModifier);

    QWidget altra;
    altra.setGeometry(0, 0, 100, 100);
    altra.show();
    altra.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&altra));
    QVERIFY(!campo->hasFocus());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_COMPARE(fuoco(), campo);

    QTest::keyClicks(campo, QStringLiteral("Z"));
    QCOMPARE(testo(campo), prima + QLatin1Char('Z'));
    if (tab < campi(w.get()).size() - 1 && !qobject_cast<QPlainTextEdit*>(campo)) {
        QTest::keyClick(campo, Qt::Key_Tab);
        auto* prossimo = qobject_cast<QLineEdit*>(fuoco());
        QVERIFY(prossimo);
        QCOMPARE(prossimo->selectedText(), prossimo->text());
    }
}

void TestDesktop::ctrlParentesiNonEsc_data() {
    righeScene();
    QTest::newRow("inserimento senza SALVA") << Scena::InserimentoSenzaSalva;
}

// Ctrl+[ sends the same character as Esc on a terminal; in the windows it is no Esc: the
// window stays, with its row open and every text.
void TestDesktop::ctrlParentesiNonEsc() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    std::unique_ptr<QWidget> w = apri(scena, libro.db.percorso());
    QVERIFY(w);
    QWidget* campo = fuoco();
    QTest::keyClicks(campo, QStringLiteral("X"));
    const QStringList prima = testi(w.get());

    QTest::sendKeyEvent(QTest::Click, campo, Qt::Key_BracketLeft, QString(QChar(0x1b)),
                        Qt::ControlModifier);
    QTest::qWait(20);

    QVERIFY(w->isVisible());
    QCOMPARE(fuoco(), campo);
    QCOMPARE(testi(w.get()), prima);
    QVERIFY(libro.dialoghi.boxes.isEmpty());
    if (auto* pannello = w->findChild<QWidget*>(QStringLiteral("Frame1"))) {
        QVERIFY(pannello->isVisible());
    }
    QCOMPARE(libro.db.righeRubrica(), Libro);
}

void TestDesktop::domandaSiNoSenzaAnnulla_data() {
    QTest::addColumn<Scena>("scena");
    QTest::newRow("elenco") << Scena::ElencoRiga;
    QTest::newRow("ricerca") << Scena::RicercaRiga;
}

// The save question has no Cancel: Esc and a close request leave it on screen, the row open
// with its edits, until Sì or No is chosen; its title bar offers no close button.
void TestDesktop::domandaSiNoSenzaAnnulla() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    impostaDialoghi(nullptr); // the real boxes
    std::unique_ptr<QWidget> w = apri(scena, libro.db.percorso());
    QVERIFY(w);
    QWidget* cognome = fuoco();
    const QString aperto = testo(cognome);
    QTest::keyClick(cognome, Qt::Key_End);
    QTest::keyClicks(cognome, QStringLiteral("X"));
    bool restaDopoEsc = false;
    bool restaDopoChiusura = false;
    bool pulsanteChiusura = true;
    QuandoModale([&](QWidget* box) {
        pulsanteChiusura = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::qWait(20);
        restaDopoEsc = box->isVisible();
        restaDopoChiusura = !box->close() && box->isVisible();
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
    });
    QTest::keyClick(cognome, Qt::Key_Escape);
    QVERIFY(restaDopoEsc);
    QVERIFY(restaDopoChiusura);
    QVERIFY(!pulsanteChiusura);
    // Sì, chosen at last, saved the edit.
    QTRY_VERIFY(!w->findChild<QWidget*>(QStringLiteral("Frame1"))->isVisible());
    QCOMPARE(libro.db.leggi(QStringLiteral("SELECT COUNT(*) FROM Rubrica WHERE COGNOME = '%1'")
                                .arg(aperto + QLatin1Char('X'))),
             QList<QStringList>{{"1"}});
}

void TestDesktop::cursoreDiAttesa_data() {
    QTest::addColumn<Scena>("scena");
    QTest::newRow("elenco") << Scena::ElencoRiga;
    QTest::newRow("ricerca") << Scena::RicercaRiga;
}

// Loading, saving and deleting fill the list under the wait cursor; it is gone once they end.
void TestDesktop::cursoreDiAttesa() {
    QFETCH(Scena, scena);
    LibroDiProva libro;
    std::unique_ptr<QWidget> w;
    if (scena == Scena::ElencoRiga) {
        auto elenco = std::make_unique<frmElenc>(libro.db.percorso());
        elenco->setAttribute(Qt::WA_DeleteOnClose, false);
        w = std::move(elenco);
    } else {
        Modulo1::TestoRicerca = QStringLiteral("ROSSI");
        w = std::make_unique<frmRicerca>(libro.db.percorso());
    }
    auto* lista = w->findChild<QListView*>(QStringLiteral("List1"));
    QList<bool> inAttesa; // at each filling of the list
    connect(lista->model(), &QAbstractItemModel::modelReset, w.get(), [&inAttesa] {
        inAttesa << (QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    if (auto* elenco = qobject_cast<frmElenc*>(w.get())) {
        elenco->carica();
    } else {
        qobject_cast<frmRicerca*>(w.get())->carica();
    }
    QCOMPARE(inAttesa, QList<bool>{true});
    QVERIFY(!QApplication::overrideCursor());

    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(lista, Qt::Key_Return);
    QTest::keyClicks(fuoco(), QStringLiteral("X"));
    libro.dialoghi.rispondi(Risposta::Si);
    QTest::keyClick(fuoco(), Qt::Key_Escape);
    QCOMPARE(inAttesa, (QList<bool>{true, true}));
    QVERIFY(!QApplication::overrideCursor());

    if (scena == Scena::ElencoRiga) {
        QTest::keyClick(lista, Qt::Key_Return);
        libro.dialoghi.rispondi(Risposta::Ok);
        QTest::keyClick(fuoco(), Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(inAttesa, (QList<bool>{true, true, true}));
        QCOMPARE(libro.db.righeRubrica().size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
}

// The check itself: a character none of the installed fonts has is named with its window.
void TestDesktop::controlloGlyph() {
    QWidget finestra;
    finestra.setWindowTitle(QStringLiteral("Prova"));
    auto* etichetta = new QLabel(QStringLiteral("|\u25C0 Primo"), &finestra);
    etichetta->setObjectName(QStringLiteral("pulsanteVecchio"));
    QCOMPARE(
        CaratteriSenzaGlyph(finestra),
        QStringList{QStringLiteral("'\u25C0' (U+25C0) nella finestra 'Prova', pulsanteVecchio")});
    etichetta->setText(QStringLiteral("Città, perché: «più» € `"));
    QCOMPARE(CaratteriSenzaGlyph(finestra), QStringList());
}

// Every window draws only characters the installed fonts have: no empty boxes on a machine
// with only them (the record bar's arrows are painted).
void TestDesktop::glyphNelleFinestre() {
    DatabaseProva db;
    db.aggiungiRighe({{"D`AMICO ANNA", "FIORAIA", "06 1", "VIA PO 1", "00100", "ROMA", "RM"}});
    frm_Avvio avvio(db.percorso());
    avvio.carica();
    frmRub inserimento(db.percorso());
    frmElenc elenco(db.percorso());
    frmRicerca ricerca(db.percorso());
    frmMittente mittente(db.percorso());
    for (const QWidget* w : std::initializer_list<const QWidget*>{&avvio, &inserimento, &elenco,
                                                                  &ricerca, &mittente}) {
        const QStringList mancanti = CaratteriSenzaGlyph(*w);
        QVERIFY2(mancanti.isEmpty(), qPrintable(mancanti.join(u'\n')));
    }
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
