// SPDX-License-Identifier: GPL-3.0-or-later
// Books also written by other programs: values no window would store (blobs, text that is not
// valid UTF-8, texts over the limits, very long notes, nulls), and a second copy of the program
// deleting rows while this one shows them.
#include "comune/DatabaseProva.h"
#include "comune/DialoghiScriptati.h"
#include "comune/ErroreDi.h"
#include "comune/Tasti.h"
#include "finestre/CampiLegati.h"
#include "finestre/ModelloElenco.h"
#include "list/frmElenc.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>
#include <functional>
#include <sqlite3.h>

namespace {

const QString QueryElenco = QStringLiteral("select * from Rubrica order by cognome");
const QString UltimoRecord =
    QStringLiteral("Non è possibile eliminare l'ultimo record del database");

// Each column of the row as stored: its type and a digest of its bytes.
QStringList comeSalvata(const DatabaseProva& db, qint64 rowid) {
    sqlite3* conn = nullptr;
    sqlite3_open_v2(db.percorso().toUtf8().constData(), &conn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(conn, "SELECT * FROM Rubrica WHERE rowid = ?", -1, &q, nullptr);
    sqlite3_bind_int64(q, 1, rowid);
    QStringList colonne;
    if (sqlite3_step(q) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
            static const char* const tipi[] = {"", "integer", "real", "text", "blob", "null"};
            const QString tipo = QLatin1String(tipi[sqlite3_column_type(q, c)]);
            const QByteArray byte(static_cast<const char*>(sqlite3_column_blob(q, c)),
                                  sqlite3_column_bytes(q, c));
            colonne << tipo + QLatin1Char(':') +
                           QCryptographicHash::hash(byte, QCryptographicHash::Sha1).toHex();
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(conn);
    return colonne;
}

QString testoSalvato(const QString& testo) {
    return QStringLiteral("text:") +
           QCryptographicHash::hash(testo.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// A row stored by another program, with `valore` (SQL) in column `colonna` and plain texts in
// the others, at rowid 1; and an ordinary row after it.
void salvaDaAltroProgramma(DatabaseProva& db, int colonna, const QString& valore) {
    QStringList valori{"'BASE'", "'ATT'", "'TEL'", "'IND'", "'00123'", "'CITTA'", "'PR'", "'NOTA'"};
    valori[colonna] = valore;
    db.esegui(QStringLiteral("INSERT INTO Rubrica (rowid, COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, "
                             "CAP, CITTA, PROVINCIA, NOTE) VALUES (1, %1)")
                  .arg(valori.join(QStringLiteral(", "))));
    db.aggiungiRighe({{"ZETA"}});
}

void aggiungiValoriEsterni() {
    QTest::addColumn<int>("colonna");
    QTest::addColumn<QString>("valore");
    QTest::addColumn<QString>("mostrato");

    QTest::newRow("blob") << 0 << "x'524f535349'"
                          << "ROSSI";
    QTest::newRow("testo non UTF-8")
        << 0 << "CAST(x'524f5353c3' AS TEXT)" << QStringLiteral("ROSS\uFFFD");
    QTest::newRow("nota non UTF-8")
        << 7 << "CAST(x'6e6f7461ff0a647565' AS TEXT)" << QStringLiteral("nota\uFFFD\ndue");
    const QString lungo = QStringLiteral("ROSSI MARIA ANTONIETTA DETTA LA BELLA DI CASA BIANCHI ");
    QTest::newRow("cognome di 54 caratteri") << 0 << "'" + lungo + "'" << lungo;
    QTest::newRow("provincia di 5 caratteri") << 6 << "'MILAN'"
                                              << "MILAN";
    const QString mega = QString(1 << 20, QLatin1Char('n'));
    QTest::newRow("nota di 1 MB") << 7 << "'" + mega + "'" << mega;
    QTest::newRow("nota di 10 MB")
        << 7 << "printf('%.*c', 10485760, 'n')" << QString(10 << 20, QLatin1Char('n'));
    QTest::newRow("nullo") << 1 << "NULL" << QString();
}

// The list window as the main window opens it, shown and active.
struct Elenco {
    explicit Elenco(const QString& file) : w(new frmElenc(file)) {
        w->carica();
        w->show();
    }
    ~Elenco() { delete w.data(); }
    QListView* lista() const { return w->findChild<QListView*>(QStringLiteral("List1")); }
    QWidget* pannello() const { return w->findChild<QWidget*>(QStringLiteral("Frame1")); }
    QWidget* dato(int n) const { return w->findChild<QWidget*>(QStringLiteral("DATO(%1)").arg(n)); }
    EditorLegato* legato(int n) const { return dynamic_cast<EditorLegato*>(dato(n)); }
    // What the editor shows, not what it keeps.
    QString mostrato(int n) const {
        if (auto* riga = qobject_cast<QLineEdit*>(dato(n))) {
            return riga->text();
        }
        return qobject_cast<QPlainTextEdit*>(dato(n))->toPlainText();
    }
    // Enter on the line of the row with this rowid.
    void apri(qint64 rowid) {
        const QAbstractItemModel* m = lista()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            if (m->index(i, 0).data(ModelloElenco::RuoloRowid).toLongLong() == rowid) {
                lista()->setCurrentIndex(m->index(i, 0));
            }
        }
        QTest::keyClick(lista(), Qt::Key_Return);
    }
    void tasto(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }

    QPointer<frmElenc> w;
};

} // namespace

class TestAltriProgrammi : public QObject {
    Q_OBJECT
  private slots:
    void valoreEsternoSiModifica_data() { aggiungiValoriEsterni(); }
    void valoreEsternoSiModifica();
    void valoreEsternoSiElimina_data() { aggiungiValoriEsterni(); }
    void valoreEsternoSiElimina();
    void rigaEsternaSiApreESalva_data() { aggiungiValoriEsterni(); }
    void rigaEsternaSiApreESalva();
    void limiteDelTestoSalvato_data();
    void limiteDelTestoSalvato();
    void notaLungaPassaggioApostrofi();
    void tipoDichiarato_data();
    void tipoDichiarato();
    void ultimaRigaContataNelFile_data();
    void ultimaRigaContataNelFile();
    void secondaCopiaNonLasciaVuoto();
};

// The row shows its whole text; a save of another column leaves this one's bytes as they were,
// twice in a row; a save of this column writes the new text.
void TestAltriProgrammi::valoreEsternoSiModifica() {
    QFETCH(int, colonna);
    QFETCH(QString, valore);
    QFETCH(QString, mostrato);
    DatabaseProva db;
    salvaDaAltroProgramma(db, colonna, valore);
    const QStringList prima = comeSalvata(db, 1);

    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    QCOMPARE(o.RowidCorrente(), 1);
    QCOMPARE(o.Campo(colonna), mostrato);

    const int altra = colonna == 2 ? 3 : 2;
    for (const QString& testo : {QStringLiteral("NUOVO"), QStringLiteral("ANCORA")}) {
        o.Modifica();
        o.ImpostaCampo(altra, testo);
        for (int c = 0; c < 8; ++c) {
            if (c != altra) {
                o.ImpostaCampo(c, o.Campo(c)); // as a window that sets every field
            }
        }
        o.ScriviCampi();
        QStringList attesa = prima;
        attesa[altra] = testoSalvato(testo);
        QCOMPARE(comeSalvata(db, 1), attesa);
    }
    QCOMPARE(o.Campo(colonna), mostrato);

    o.Modifica();
    o.ImpostaCampo(colonna, mostrato + QLatin1Char('X'));
    o.ScriviCampi();
    QCOMPARE(comeSalvata(db, 1).value(colonna), testoSalvato(mostrato + QLatin1Char('X')));

    // Read again from the file, the row is still the source's own.
    o.Riesegui();
    QCOMPARE(o.Campo(colonna), mostrato + QLatin1Char('X'));
    o.Modifica();
    o.ImpostaCampo(altra, QStringLiteral("FINE"));
    o.ScriviCampi();
    QCOMPARE(comeSalvata(db, 1).value(altra), testoSalvato(QStringLiteral("FINE")));
}

void TestAltriProgrammi::valoreEsternoSiElimina() {
    QFETCH(int, colonna);
    QFETCH(QString, valore);
    DatabaseProva db;
    salvaDaAltroProgramma(db, colonna, valore);
    OrigineRecord o(db.percorso());
    o.ApriOrigine(QStringLiteral("Rubrica"));
    QVERIFY(o.RileggiCorrente());
    QVERIFY(o.EliminaSeNonUltimo());
    QCOMPARE(db.righeRubrica(), QList<QStringList>({{"ZETA", "", "", "", "", "", "", ""}}));
}

// Opened from the list window: the editor keeps the whole text; an edit of another field is
// saved, and this column keeps its bytes.
void TestAltriProgrammi::rigaEsternaSiApreESalva() {
    QFETCH(int, colonna);
    QFETCH(QString, valore);
    QFETCH(QString, mostrato);
    DatabaseProva db;
    salvaDaAltroProgramma(db, colonna, valore);
    const QStringList prima = comeSalvata(db, 1);
    DialoghiScriptati dialoghi;
    Elenco f(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.legato(colonna)->testo(), mostrato);
    const int mostrati = CampoMultirigaLegato::MostratiMassimo;
    if (mostrato.size() > mostrati) {
        // Too long to lay out: its beginning shows, and it cannot be typed into.
        QCOMPARE(f.mostrato(colonna), mostrato.left(mostrati));
        QVERIFY(qobject_cast<QPlainTextEdit*>(f.dato(colonna))->isReadOnly());
    } else {
        QCOMPARE(f.mostrato(colonna), mostrato);
    }

    const int altra = colonna == 2 ? 3 : 2;
    f.dato(altra)->setFocus();
    f.tasto(Qt::Key_A, Qt::ControlModifier);
    Digita(f.dato(altra), QStringLiteral("NUOVO"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QCOMPARE(dialoghi.boxes.size(), 1);
    QStringList attesa = prima;
    attesa[altra] = testoSalvato(QStringLiteral("NUOVO"));
    QCOMPARE(comeSalvata(db, 1), attesa);
}

void TestAltriProgrammi::limiteDelTestoSalvato_data() {
    QTest::addColumn<int>("colonna");
    QTest::addColumn<QString>("salvato");
    QTest::addColumn<QString>("digitato");  // after End; '\b' is Backspace
    QTest::addColumn<QString>("incollato"); // over the whole text, instead
    QTest::addColumn<QString>("atteso");

    const QString lungo = QStringLiteral("ROSSI MARIA ANTONIETTA DETTA LA BELLA DI CASA BIANCHI ");
    QTest::newRow("cognome di 54, una lettera in fondo") << 0 << lungo << "X"
                                                         << "" << lungo;
    QTest::newRow("cognome di 54, accorciato e riscritto") << 0 << lungo << "\bXY"
                                                           << "" << lungo.left(53) + "X";
    QTest::newRow("cognome di 54, incollati 60")
        << 0 << lungo << "" << QString(60, u'P') << QString(54, u'P');
    QTest::newRow("cognome di 5, incollati 60") << 0 << "ROSSI"
                                                << "" << QString(60, u'P') << QString(32, u'P');
    QTest::newRow("provincia di 5, una lettera in fondo") << 6 << "MILAN"
                                                          << "O"
                                                          << ""
                                                          << "MILAN";
    QTest::newRow("provincia di 5, accorciata e riscritta") << 6 << "MILAN"
                                                            << "\b\b\b\bI"
                                                            << ""
                                                            << "MI";
    QTest::newRow("nota di 100, una lettera in fondo") << 7 << QString(100, u'a') << "X"
                                                       << "" << QString(100, u'a');
    QTest::newRow("nota di 100, accorciata e riscritta") << 7 << QString(100, u'a') << "\bXY"
                                                         << "" << QString(99, u'a') + "X";
    QTest::newRow("nota di 100, incollati 120")
        << 7 << QString(100, u'a') << "" << QString(120, u'P') << QString(100, u'P');
}

// A text stored longer than its field's limit shows whole; typing and pastes may not make it
// longer than it is, and what the user did not shorten is saved as it was.
void TestAltriProgrammi::limiteDelTestoSalvato() {
    QFETCH(int, colonna);
    QFETCH(QString, salvato);
    QFETCH(QString, digitato);
    QFETCH(QString, incollato);
    QFETCH(QString, atteso);
    DatabaseProva db;
    salvaDaAltroProgramma(db, colonna, QLatin1Char('\'') + salvato + QLatin1Char('\''));
    const QStringList prima = comeSalvata(db, 1);
    DialoghiScriptati dialoghi;
    Elenco f(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.mostrato(colonna), salvato);

    f.dato(colonna)->setFocus();
    if (incollato.isEmpty()) {
        f.tasto(Qt::Key_End);
        Digita(f.dato(colonna), digitato);
    } else {
        QGuiApplication::clipboard()->setText(incollato);
        f.tasto(Qt::Key_A, Qt::ControlModifier);
        f.tasto(Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(f.mostrato(colonna), atteso);

    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    QStringList attesa = prima;
    attesa[colonna] = testoSalvato(atteso);
    QCOMPARE(comeSalvata(db, 1), attesa);
}

// The apostrophe pass goes over a long note whole, not only over the part shown.
void TestAltriProgrammi::notaLungaPassaggioApostrofi() {
    DatabaseProva db;
    const int lunghezza = CampoMultirigaLegato::MostratiMassimo * 3;
    QString nota(lunghezza, u'n');
    nota[10] = u'\'';
    nota[lunghezza - 10] = u'\'';
    salvaDaAltroProgramma(
        db, 7, QStringLiteral("replace('%1', '!', '''')").arg(QString(nota).replace(u'\'', u'!')));
    DialoghiScriptati dialoghi;
    Elenco f(db.percorso());
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    f.apri(1);
    QTRY_VERIFY(f.pannello()->isVisible());
    QCOMPARE(f.legato(7)->testo(), nota);
    f.dato(2)->setFocus();
    Digita(f.dato(2), QStringLiteral("9"));
    dialoghi.rispondi(Risposta::Si);
    f.tasto(Qt::Key_Escape);
    QTRY_VERIFY(!f.pannello()->isVisible());
    const QString attesa = QString(nota).replace(u'\'', u'`');
    QCOMPARE(comeSalvata(db, 1).value(7), testoSalvato(attesa));
}

void TestAltriProgrammi::tipoDichiarato_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("rifiutato");
    QTest::newRow("INTEGER") << "INTEGER" << true;
    QTest::newRow("INT") << "INT" << true;
    QTest::newRow("NUMERIC") << "NUMERIC" << true;
    QTest::newRow("DECIMAL(5)") << "DECIMAL(5)" << true;
    QTest::newRow("REAL") << "REAL" << true;
    QTest::newRow("DATE") << "DATE" << true;
    QTest::newRow("TEXT") << "TEXT" << false;
    QTest::newRow("VARCHAR(5)") << "VARCHAR(5)" << false;
    QTest::newRow("CLOB") << "CLOB" << false;
    QTest::newRow("nessuno") << "" << false;
}

// A column that SQLite would fill with numbers is refused at open; a column that keeps texts
// as typed is not, and its "00123" stays "00123".
void TestAltriProgrammi::tipoDichiarato() {
    QFETCH(QString, tipo);
    QFETCH(bool, rifiutato);
    DatabaseProva db;
    db.esegui(QStringLiteral("DROP TABLE Rubrica; CREATE TABLE Rubrica (COGNOME TEXT, ATTIVITA "
                             "TEXT, TELEFONO TEXT, INDIRIZZO TEXT, CAP %1, CITTA TEXT, PROVINCIA "
                             "TEXT, NOTE TEXT)")
                  .arg(tipo));
    OrigineRecord o(db.percorso());
    const RecordErrore e = erroreDi([&] { o.ApriOrigine(QueryElenco); });
    if (rifiutato) {
        QCOMPARE(e.numero, CodiceErrore::ColonnaMancante);
        QCOMPARE(e.descrizione,
                 QStringLiteral("La colonna 'CAP' della tabella 'Rubrica' è di tipo %1: il "
                                "programma vi scriverebbe numeri al posto dei testi. Ogni colonna "
                                "deve essere di tipo TEXT.")
                     .arg(tipo));
        return;
    }
    QCOMPARE(e.numero, 0);
    o.AggiungiNuovo();
    o.ImpostaCampo(0, QStringLiteral("ROSSI"));
    o.ImpostaCampo(4, QStringLiteral("00123"));
    o.ScriviCampi();
    QCOMPARE(db.leggi(QStringLiteral("SELECT typeof(CAP), CAP FROM Rubrica")),
             QList<QStringList>({{"text", "00123"}}));
}

void TestAltriProgrammi::ultimaRigaContataNelFile_data() {
    QTest::addColumn<int>("righe");
    QTest::addColumn<int>("tolteAltrove");
    QTest::addColumn<bool>("eliminata");
    QTest::newRow("due righe, una tolta altrove") << 2 << 1 << false;
    QTest::newRow("tre righe, una tolta altrove") << 3 << 1 << true;
    QTest::newRow("tre righe, due tolte altrove") << 3 << 2 << false;
    QTest::newRow("due righe, nessuna tolta") << 2 << 0 << true;
}

// This source still counts every row; the other deletes some of them before this one's delete.
void TestAltriProgrammi::ultimaRigaContataNelFile() {
    QFETCH(int, righe);
    QFETCH(int, tolteAltrove);
    QFETCH(bool, eliminata);
    DatabaseProva db;
    QList<QStringList> libro;
    for (int i = 0; i < righe; ++i) {
        libro << QStringList{QStringLiteral("R%1").arg(i)};
    }
    db.aggiungiRighe(libro);
    OrigineRecord questa(db.percorso());
    questa.ApriOrigine(QueryElenco);
    OrigineRecord altra(db.percorso());
    altra.ApriOrigine(QueryElenco);
    for (int i = 0; i < tolteAltrove; ++i) {
        altra.Elimina();
        altra.MuoviSuccessivo();
    }
    questa.MuoviUltimo();
    QCOMPARE(questa.Conteggio(), righe);
    QCOMPARE(questa.EliminaSeNonUltimo(), eliminata);
    const int restano = righe - tolteAltrove - (eliminata ? 1 : 0);
    QCOMPARE(db.righeRubrica().size(), restano);
    QVERIFY(restano >= 1);
    // Nothing is left half done: the refused delete leaves the source able to go on.
    if (!eliminata) {
        QCOMPARE(questa.Campo(0), QStringLiteral("R%1").arg(righe - 1));
        QCOMPARE(erroreDi([&] { questa.Riesegui(); }).numero, 0);
        QCOMPARE(questa.Conteggio(), restano);
    }
}

// Two copies show a book of two rows; the other deletes one; this one's list still counts two,
// opens the other row and deletes it: refused with the list window's own message.
void TestAltriProgrammi::secondaCopiaNonLasciaVuoto() {
    DatabaseProva db;
    db.aggiungiRighe({{"BIANCHI"}, {"ROSSI"}});
    DialoghiScriptati dialoghi;
    QPointer<frmElenc> w = new frmElenc(db.percorso());
    w->carica();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));

    OrigineRecord altra(db.percorso());
    altra.ApriOrigine(QueryElenco);
    altra.Elimina(); // BIANCHI
    QCOMPARE(db.righeRubrica().size(), 1);

    auto* lista = w->findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(lista->model()->rowCount(), 2);
    QTest::keyClick(lista, Qt::Key_Down);
    QTest::keyClick(lista, Qt::Key_Return);
    auto* cognome = w->findChild<QLineEdit*>(QStringLiteral("DATO(0)"));
    QTRY_VERIFY(cognome->isVisible());
    QCOMPARE(cognome->text(), QStringLiteral("ROSSI"));
    dialoghi.rispondi(Risposta::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(dialoghi.titoli(), QStringList({QStringLiteral("Elimina record"), UltimoRecord}));
    QCOMPARE(dialoghi.boxes[1].testo, QString());
    QCOMPARE(dialoghi.boxes[1].pulsanti, Pulsanti::Ok);
    QCOMPARE(db.righeRubrica(), QList<QStringList>({{"ROSSI", "", "", "", "", "", "", ""}}));
    // The row stays open, as after a refusal of the list's own count.
    QVERIFY(cognome->isVisible());
    QTRY_VERIFY(cognome->hasFocus());
    delete w.data();
}

QTEST_MAIN(TestAltriProgrammi)
#include "test_altri_programmi.moc"
