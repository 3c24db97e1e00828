// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/frmRicerca.h"

#include "finestre/BarraOrigine.h"
#include "finestre/PannelloDettaglio.h"
#include "finestre/PassiElenco.h"
#include "finestre/VistaRighe.h"
#include "printing/Stampe.h"
#include "shell/Adattamento.h"
#include "shell/AnteprimaTasti.h"
#include "shell/Aspetto.h"
#include "shell/Centratura.h"
#include "shell/CorniceFinestra.h"
#include "shell/Cursore.h"
#include "shell/Geometria.h"
#include "shell/Modulo1.h"
#include "shell/Testi.h"
#include "store/OrigineRecord.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringBuilder>
#include <QTextEdit>

namespace {

// The query `risultatoVuoto` uses to reload the whole table behind the empty-result panel.
const QString QueryTutte = QStringLiteral("SELECT * FROM Rubrica");
// The CRLF separates the two lines, which the constructor splits to size the font.
const QString TestoVuoto = QStringLiteral("Nessun record nel database. Esc per tornare \r\n"
                                          "al menu principale.\r\n");
const QString DidascaliaVuota = QStringLiteral("Risultato della ricerca: nessun record nel "
                                               "database. Esc per tornare al menu principale.");
// Field positions read by `RigaRicercaIn` to build each list line.
enum Colonna { Cognome = 0, Telefono = 2 };

// The panel's outer rectangle, then one rectangle for each of its eight fields, all in twips.
GeometriaPannello geometriaPannello() {
    return {{0, 0, 8440, 4215},
            {{{120, 480, 3975, 285},
              {4200, 480, 4095, 285},
              {120, 1080, 3975, 285},
              {120, 1680, 6255, 285},
              {120, 2280, 1335, 285},
              {1560, 2280, 4095, 285},
              {5760, 2280, 615, 285},
              {120, 2880, 8175, 525}}}};
}

} // namespace

QString RigaRicerca(const QString& cognome, const QString& telefono) {
    // The surname, then "~Tel. ", then the telephone. Empty fields give just the surname followed
    // by "~Tel. ".
    return cognome % u"~Tel. " % telefono;
}

// The row function the list model calls with a row position of the source.
QString RigaRicercaIn(const OrigineRecord& origine, int posizione) {
    return RigaRicerca(origine.CampoIn(posizione, Cognome), origine.CampoIn(posizione, Telefono));
}

frmRicerca::frmRicerca(const QString& fileDatabase, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mData1(std::make_unique<OrigineRecord>(fileDatabase)) {
    setObjectName(QStringLiteral("frmRicerca"));
    setWindowTitle(QStringLiteral("Ricerca"));
    DimensioneInternaTwip(this, 8415, 4125);
    ImpostaSfondo(this, Colori::Verdeacqua);

    // The model builds each line of the list through `RigaRicercaIn` when `riempiElenco` fills it
    // from `mData1`.
    mModello = new ModelloElenco(RigaRicercaIn, this);
    List1 = new VistaRighe(this);
    List1->setObjectName(QStringLiteral("List1"));
    PosizionaTwip(List1, 0, 0, 8400, 4155);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setModel(mModello);
    ImpostaSfondo(List1, Colori::Bianco);

    Frame1 = new PannelloDettaglio(geometriaPannello(), this);
    ImpostaSfondo(Frame1, Colori::Verdeacqua);
    CmdStampa_Dest = Frame1->aggiungiPulsante(QStringLiteral("CmdStampa_Dest"),
                                              QStringLiteral("STAMPA DESTINATARIO SU &BUSTA"),
                                              {120, 3360, 8175, 375});
    // The detail panel stays hidden until `apriRiga` opens a row. It shows the source's current
    // record through `legaA`.
    Frame1->hide();
    Frame1->legaA(*mData1);

    // The empty-result panel: a blank white picture with its message.
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    PosizionaTwip(Picture1, 0, 0, 8415, 4095);
    QPixmap bianca(600, 300);
    bianca.fill(Colori::Bianco);
    Picture1->setPixmap(bianca);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ImpostaSfondo(Picture1, Colori::Bianco);
    Text1 = new QTextEdit(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    PosizionaTwip(Text1, 1320, 1200, 5655, 690);
    Text1->setReadOnly(true);
    // Both lines whole, with no frame or scroll bar round them.
    Text1->setFrameShape(QFrame::NoFrame);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->document()->setDocumentMargin(0);
    Text1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    QFont carattereVuoto = Carattere(QStringLiteral("MS Sans Serif"), 12, true);
    QList<QPair<QString, int>> righeVuote;
    // Each line of the message is paired with the editor's width. `StiramentoPerTesti` can then
    // pick a stretch at which every line fits.
    for (const QString& riga : TestoVuoto.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        righeVuote << qMakePair(riga, Text1->width());
    }
    carattereVuoto.setStretch(StiramentoPerTesti(carattereVuoto, righeVuote));
    Text1->setFont(carattereVuoto);
    Text1->setPlainText(TestoVuoto);
    // The panel is shown only by `risultatoVuoto`.
    Picture1->hide();

    // The source's own bar, out of sight.
    Data1 = new BarraOrigine(*mData1, QStringLiteral("Data1"), this);
    Data1->setObjectName(QStringLiteral("Data1"));
    PosizionaTwip(Data1, 0, 4320, 8475, 405);
    Data1->hide();

    // Tab goes from the list to the first field, and from the last field to the print button.
    setTabOrder(List1, Frame1->DATO(0));
    setTabOrder(Frame1->DATO(PannelloDettaglio::NumeroCampi - 1), CmdStampa_Dest);
    List1->setFocus();

    connect(CmdStampa_Dest, &QPushButton::clicked, this, &frmRicerca::stampaBusta);
    // Errors of the source's bar go to `GestisciErrore`.
    connect(Data1, &BarraOrigine::errore, this, &GestisciErrore);
    // Keys reach `tasto` before the dialog handles them.
    new AnteprimaTasti(this, [this](QKeyEvent* e) { return tasto(e); });
    new CorniceFinestra(this, CorniceFinestra::Chiusura::Nessuna);
    new Centratura(this, Centratura::Posto::InAlto);
}

frmRicerca::~frmRicerca() = default;

void frmRicerca::carica() {
    const CursoreAttesa attesa;
    // When the source cannot be opened, the error is handled by `ConGestioneErrori` and nothing is
    // searched.
    const bool aperta = ConGestioneErrori([this] { mData1->Apri(); });
    if (!aperta) {
        return;
    }
    try {
        cerca();
    } catch (const ErroreTaccuvelo&) {
        // A failed search falls back to the empty-result panel. That fallback is also wrapped, so
        // a failure in it is reported rather than thrown.
        ConGestioneErrori([this] { risultatoVuoto(); });
    }
}

void frmRicerca::cerca() {
    // Both the criterion and its parameters come from `Modulo1`'s free-text search. The title and
    // the selection of the first row follow only when something was found.
    CriterioRicerca = CriterioPer(Modulo1::RicercaLibera);
    mParametri = ParametriPer(Modulo1::TestoRicerca, Modulo1::RicercaLibera);
    if (!rieseguiRicerca()) {
        return;
    }
    impostaDidascalia();
    List1->setCurrentIndex(mModello->index(0));
}

bool frmRicerca::rieseguiRicerca() {
    // The order matters: query, re-run, then refilling the model from the new result. An empty
    // result switches to the white panel and returns false, so callers skip the title and
    // selection.
    mData1->ImpostaQuery(QueryRicerca(CriterioRicerca), mParametri);
    mData1->Riesegui();
    riempiElenco();
    if (mModello->rowCount() == 0) {
        risultatoVuoto();
        return false;
    }
    return true;
}

// No row meets the search: the whole table behind a white panel, until Esc.
void frmRicerca::risultatoVuoto() {
    mData1->ImpostaQuery(QueryTutte);
    mData1->Riesegui();
    setWindowTitle(DidascaliaVuota);
    Frame1->hide();
    // With no row open, Esc closes the window.
    mRigaAperta = -1;
    Picture1->show();
    Picture1->raise();
    // Disabling the list makes `apriRiga` ignore Enter while the panel is up.
    List1->setEnabled(false);
    setFocus();
}

void frmRicerca::riempiElenco() {
    mModello->imposta(*mData1);
}

void frmRicerca::impostaDidascalia() {
    setWindowTitle(QStringLiteral("Risultato della ricerca: %1 records soddisfano il criterio. "
                                  "Selezionare dalla lista e premere Invio.")
                       .arg(mData1->Conteggio()));
}

bool frmRicerca::tasto(QKeyEvent* e) {
    // `TastoElenco` gets the list and two actions: `esc`, and `apriRiga` to open the current row.
    return TastoElenco(
        e, List1, [this] { esc(); }, [this] { apriRiga(); });
}

// Enter and Esc are the window's own: the dialog does nothing more with them.
void frmRicerca::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void frmRicerca::apriRiga() {
    const QModelIndex indice = List1->currentIndex();
    // Nothing opens without a current row, or while the list is disabled because a row is already
    // open or the result is empty.
    if (!indice.isValid() || !List1->isEnabled()) {
        return;
    }
    SvuotaDidascalia(this);
    // The row is opened in the source by its list entry. On failure the list stays as it is.
    if (!ApriRigaDellaVoce(*mData1, mModello->voce(indice.row()))) {
        return;
    }
    // The list position is kept so that `rigaAperta` knows a row is open.
    mRigaAperta = indice.row();
    Frame1->show();
    Frame1->raise();
    List1->setEnabled(false);
    Frame1->FuocoAlPrimo();
}

void frmRicerca::esc() {
    if (!rigaAperta()) {
        chiudi();
        return;
    }
    // When the changes are not to be saved, the dialog goes back to the list without running the
    // search again.
    if (!SalvareLeModifiche(*Frame1, *mData1)) {
        tornaAiRisultati();
        return;
    }
    const CursoreAttesa attesa;
    // The re-run writes the editors' texts into the open row first; the change may leave no
    // row that meets the search.
    if (rieseguiRicerca()) {
        tornaAiRisultati();
    }
}

void frmRicerca::chiudi() {
    // The search text is cleared, so the next search starts from empty.
    Modulo1::TestoRicerca.clear();
    Picture1->hide();
    accept();
}

void frmRicerca::tornaAiRisultati() {
    impostaDidascalia();
    Frame1->hide();
    mRigaAperta = -1;
    // The title is set again, the panel hidden and the list re-enabled through `TornaAlleRighe`,
    // in the same state as after `cerca`.
    TornaAlleRighe(List1, *mModello);
}

void frmRicerca::stampaBusta() {
    // The envelope is printed for the record the source currently stands on, in the search
    // window's layout.
    EseguiStampaBusta(*mData1, FormaBusta::Ricerca);
}
