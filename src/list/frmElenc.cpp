// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/frmElenc.h"

#include "printing/Stampe.h"

#include "finestre/BarraOrigine.h"
#include "finestre/ModelloElenco.h"
#include "finestre/PannelloDettaglio.h"
#include "finestre/PassiElenco.h"
#include "finestre/VistaRighe.h"
#include "shell/AnteprimaTasti.h"
#include "shell/Aspetto.h"
#include "shell/Centratura.h"
#include "shell/CorniceFinestra.h"
#include "shell/Cursore.h"
#include "shell/Dialoghi.h"
#include "shell/Geometria.h"
#include "shell/Modulo1.h"
#include "shell/Testi.h"
#include "store/OrigineRecord.h"
#include "store/QueryRubrica.h"

#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScreen>

namespace {
// The window's inside, in the units DimensioneInternaTwip takes.
constexpr int LarghezzaInterna = 10785;
constexpr int AltezzaInterna = 6495;
} // namespace

// The source is created here, but carica opens it. The flags give a title bar without the system
// buttons, so the window is closed through Esc.
frmElenc::frmElenc(const QString& fileDatabase, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mData1(std::make_unique<OrigineRecord>(fileDatabase)) {
    setObjectName(QStringLiteral("frmElenc"));
    // Closing deletes the window, and the record source with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Elenco:"));
    DimensioneInternaTwip(this, LarghezzaInterna, AltezzaInterna);
    ImpostaSfondo(this, Colori::CianoChiaro);

    mModello = new ModelloElenco(RigaElencoIn, this);
    List1 = new VistaRighe(this);
    List1->setObjectName(QStringLiteral("List1"));
    PosizionaTwip(List1, 0, 0, 10815, 6150);
    List1->setFont(Carattere(QStringLiteral("Courier New"), 8.25));
    // Lines are never edited in place: Enter opens the row in the panel.
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setModel(mModello);
    ImpostaSfondo(List1, Colori::Bianco);

    cmd_stampaelenco = new QPushButton(QStringLiteral("STAMPA &ELENCO"), this);
    cmd_stampaelenco->setObjectName(QStringLiteral("cmd_stampaelenco"));
    PosizionaTwip(cmd_stampaelenco, 0, 6120, 10785, 375);

    Frame1 = new PannelloDettaglio(GeometriaPannelloElenco(), this);
    ImpostaSfondo(Frame1, Colori::CianoChiaro);
    CmdStampa_Dest = Frame1->aggiungiPulsante(QStringLiteral("CmdStampa_Dest"),
                                              QStringLiteral("STAMPA DESTINATARIO SU &BUSTA"),
                                              {120, 3380, 4045, 340});
    cmd_canc = Frame1->aggiungiPulsante(
        QStringLiteral("cmd_canc"), QStringLiteral("&CANCELLA RECORD"), {4175, 3380, 4045, 340});
    // Kept hidden until apriRiga shows it for an open row.
    Frame1->hide();
    Frame1->legaA(*mData1);

    // The source's own bar, out of sight.
    Data1 = new BarraOrigine(*mData1, QStringLiteral("Data1"), this);
    Data1->setObjectName(QStringLiteral("Data1"));
    PosizionaTwip(Data1, -120, 6480, 10035, 405);
    Data1->hide();

    // Tab goes from the list to the print button, then through the panel's editors from first to
    // last, then to the two panel buttons.
    setTabOrder(List1, cmd_stampaelenco);
    setTabOrder(cmd_stampaelenco, Frame1->DATO(0));
    setTabOrder(Frame1->DATO(PannelloDettaglio::NumeroCampi - 1), CmdStampa_Dest);
    setTabOrder(CmdStampa_Dest, cmd_canc);
    List1->setFocus();

    connect(cmd_stampaelenco, &QPushButton::clicked, this, &frmElenc::stampaElenco);
    connect(CmdStampa_Dest, &QPushButton::clicked, this, &frmElenc::stampaBusta);
    connect(cmd_canc, &QPushButton::clicked, this, &frmElenc::cancellaRecord);
    connect(Data1, &BarraOrigine::errore, this, &GestisciErrore);
    new AnteprimaTasti(this, [this](QKeyEvent* e) { return tasto(e); });
    mCornice = new CorniceFinestra(this, CorniceFinestra::Chiusura::Nessuna);
    new Centratura(this, Centratura::Posto::InAlto);
}

frmElenc::~frmElenc() = default;

bool frmElenc::rigaAperta() const {
    return mRigaAperta >= 0;
}

// The inside size is recorded before apriRiga can shrink the window, so tornaAllElenco can give it
// back. Every step runs under ConGestioneErrori, so a failure skips the steps after it. The first
// line becomes current only when there is one.
void frmElenc::carica() {
    ConGestioneErrori([this] {
        const CursoreAttesa attesa;
        LarghezzaElenco = static_cast<float>(width());
        AltezzaElenco = static_cast<float>(height());
        mData1->ApriOrigine(QueryElenco);
        riempiElenco();
        impostaDidascalia();
        if (mModello->rowCount() > 0) {
            List1->setCurrentIndex(mModello->index(0));
        }
    });
}

void frmElenc::riempiElenco() {
    mModello->imposta(*mData1);
}

void frmElenc::impostaDidascalia() {
    setWindowTitle(QStringLiteral("Elenco: %1 records. Invio per aprire un record, Esc per "
                                  "tornare al menu principale.")
                       .arg(mData1->Conteggio()));
}

bool frmElenc::tasto(QKeyEvent* e) {
    return TastoElenco(
        e, List1, [this] { esc(); }, [this] { apriRiga(); });
}

// Nothing happens without a current line, or when ApriRigaDellaVoce refuses it. Otherwise the line
// is recorded, the window shrinks, and the panel is shown over the list. The list and the print
// button are disabled so keys reach the panel, and focus goes to the first editor.
void frmElenc::apriRiga() {
    const QModelIndex indice = List1->currentIndex();
    if (!indice.isValid()) {
        return;
    }
    if (!ApriRigaDellaVoce(*mData1, mModello->voce(indice.row()))) {
        return;
    }
    mRigaAperta = indice.row();
    DimensioneEsternaTwip(this, 8445, 4095);
    Frame1->show();
    Frame1->raise();
    List1->setEnabled(false);
    cmd_stampaelenco->setEnabled(false);
    Frame1->FuocoAlPrimo();
}

// In list mode Esc closes the window. In row mode, after a Sì the list is filled again, since the
// edited row's line may have changed. On No it is not, and both cases go back to the lines.
void frmElenc::esc() {
    if (!rigaAperta()) {
        mCornice->chiudi();
        return;
    }
    if (salvaModifiche()) {
        const CursoreAttesa attesa;
        riempiElenco();
    }
    tornaAllElenco();
}

// The save question over the open row's edits; true when Sì wrote them.
bool frmElenc::salvaModifiche() {
    if (!SalvareLeModifiche(*Frame1, *mData1)) {
        return false;
    }
    const CursoreAttesa attesa;
    // The re-run writes the editors' texts into the open row first.
    mData1->ImpostaQuery(QueryElenco);
    mData1->Riesegui();
    return true;
}

// Returns true at once in list mode. Otherwise the answer to the save question is not passed on: a
// No, and a Sì that writes, both return true. Only a failure caught by ConGestioneErrori changes
// the result.
bool frmElenc::primaDellaFine() {
    return !rigaAperta() || ConGestioneErrori([this] { salvaModifiche(); });
}

// The caption is set again because a deletion changes the count. The size goes back to the one
// carica recorded, and TornaAlleRighe makes the list usable with its first line current.
void frmElenc::tornaAllElenco() {
    impostaDidascalia();
    Frame1->hide();
    mRigaAperta = -1;
    cmd_stampaelenco->setEnabled(true);
    setFixedSize(qRound(LarghezzaElenco), qRound(AltezzaElenco));
    TornaAlleRighe(List1, *mModello);
}

// A count of 1 stops before any question. The same message comes back if the file refuses to
// delete its last row.
void frmElenc::cancellaRecord() {
    const auto ultimoRecord = [] {
        dialoghi().messaggio(
            QString(), Pulsanti::Ok,
            QStringLiteral("Non è possibile eliminare l'ultimo record del database"));
    };
    ConGestioneErrori([this, ultimoRecord] {
        if (mData1->Conteggio() == 1) {
            ultimoRecord();
            return;
        }
        const QString riga = rigaAperta() ? mModello->voce(mRigaAperta).testo : QString();
        const Risposta r = dialoghi().messaggio(
            QStringLiteral("È stato premuto il pulsante di eliminazione record.\r\n"
                           "Volete confermare la cancellazione del record: ") +
                riga + QLatin1Char('?'),
            Pulsanti::OkAnnulla, QStringLiteral("Elimina record"));
        // Anything but Ok cancels, and focus goes back to the first editor of the open row.
        if (r != Risposta::Ok) {
            dialoghi().messaggio(QString(), Pulsanti::Ok, QStringLiteral("Operazione annullata"));
            Frame1->DATO(0)->setFocus();
            return;
        }
        const CursoreAttesa attesa;
        // Edits held by the editors go with the deleted row. The file's own count decides:
        // another copy of the program may have deleted rows since this list was filled.
        if (!mData1->EliminaSeNonUltimo()) {
            ultimoRecord();
            Frame1->DATO(0)->setFocus();
            return;
        }
        // After the deletion the query runs again and the list is filled from it, before going
        // back to list mode.
        mData1->ImpostaQuery(QueryElenco);
        mData1->Riesegui();
        riempiElenco();
        tornaAllElenco();
    });
}

// Focus goes back to the list before the print choice. mStampa, which outlives each print, is
// passed along with the source.
void frmElenc::stampaElenco() {
    List1->setFocus();
    EseguiSceltaStampaElenco(*mData1, mStampa);
}

void frmElenc::stampaBusta() {
    EseguiStampaBusta(*mData1, FormaBusta::Elenco);
}
