// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/frm_Avvio.h"

#include "entry/frmRub.h"
#include "finestre/BarraOrigine.h"
#include "finestre/CampiLegati.h"
#include "list/frmElenc.h"
#include "printing/Stampe.h"
#include "search/frmRicerca.h"
#include "sender/frmMittente.h"
#include "shell/AnteprimaTasti.h"
#include "shell/Aspetto.h"
#include "shell/Centratura.h"
#include "shell/CorniceFinestra.h"
#include "shell/Dialoghi.h"
#include "shell/Geometria.h"
#include "shell/Icona.h"
#include "shell/Modulo1.h"
#include "shell/RegoleTesto.h"
#include "shell/Testi.h"
#include "store/OrigineRecord.h"
#include "store/RigaMittente.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {
// The menu's items, in the order the list shows them. eseguiVoce and selezioneCambiata tell an
// item by its text, so a changed text here changes what both of them match.
const QString VoceInserimento = QStringLiteral("Inserimento");
const QString VoceElenco = QStringLiteral("Elenco");
const QString VoceRicercaCognome = QStringLiteral("Ricerca per cognome");
const QString VoceRicercaLibera = QStringLiteral("Ricerca libera");
const QString VoceInserisciMittente = QStringLiteral("Inserisci mittente");
const QString VoceStampaMittente = QStringLiteral("Stampa mittente");
const QString VoceUscita = QStringLiteral("Uscita");

// Two items are the same when their whole texts are equal, case aside: "ELENCO" matches
// VoceElenco.
bool stessaVoce(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

// The window keeps a title bar with its system menu and close button; minimize and maximize hints
// are not set. mFileDatabase is passed to each window the menu opens. mData1 is opened on the same
// file and is shared by the Data1 bar and the sender printing. The list is filled only later, by
// carica.
frm_Avvio::frm_Avvio(const QString& fileDatabase, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mFileDatabase(fileDatabase), mData1(std::make_unique<OrigineRecord>(fileDatabase)) {
    setObjectName(QStringLiteral("frm_Avvio"));
    setWindowTitle(QStringLiteral("Taccuvelo (prova)"));
    setWindowIcon(IconaProgramma());
    DimensioneInternaTwip(this, 4920, 5400);
    new Centratura(this);
    ImpostaSfondo(this, Colori::GrigioChiaro);
    setFont(Carattere(QStringLiteral("Courier New"), 8.25));

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    PosizionaTwip(List1, 120, 120, 4695, 3570);
    List1->setFont(Carattere(QStringLiteral("Courier New"), 12, true));

    Data1 = new BarraOrigine(*mData1, QStringLiteral("Data1"), this);
    Data1->setObjectName(QStringLiteral("Data1"));
    PosizionaTwip(Data1, 120, 3720, 4695, 345);

    // Hidden until a search item is selected; mostraRicerca shows and hides it together with the
    // search box.
    LblRicerca =
        new QLabel(QStringLiteral("Inserire testo e Invio oppure Esc per annullare"), this);
    LblRicerca->setObjectName(QStringLiteral("LblRicerca"));
    PosizionaTwip(LblRicerca, 0, 4200, 4935, 495);
    LblRicerca->hide();

    Label1 = new QLabel(QStringLiteral("© 2026 T.V."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    PosizionaTwip(Label1, 3480, 5160, 1335, 255);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ImpostaColoreTesto(Label1, Colori::Bianco);

    // The list starts with the focus, because tasto runs the current item on Enter only while
    // List1 has it.
    List1->setFocus();

    // Moving through the list shows or hides the search box. tasto returns true for the keys it
    // handles.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { selezioneCambiata(); });
    connect(Data1, &BarraOrigine::errore, this, &GestisciErrore);
    new AnteprimaTasti(this, [this](QKeyEvent* e) { return tasto(e); });
    new CorniceFinestra(this, CorniceFinestra::Chiusura::PulsanteDiSistema);
}

// Ending the program closes the list window too, without its closing steps.
frm_Avvio::~frm_Avvio() {
    // QPointer gives null once the list window has been destroyed, and deleting null does nothing.
    delete mElenco.data();
}

void frm_Avvio::carica() {
    ConGestioneErrori([this] {
        List1->clear();
        List1->addItems({VoceInserimento, VoceElenco, VoceRicercaCognome, VoceRicercaLibera,
                         VoceInserisciMittente, VoceStampaMittente, VoceUscita});
        List1->setCurrentRow(0);
        // This step comes last, so a failure in it still leaves the menu filled and its first row
        // selected.
        ApriRigaMittente(*mData1);
    });
}

// Esc first hides a visible search box, emptying it when the box has the focus, and only closes
// the window when no box is showing. Enter runs the selected item from the list, or the search
// from the box. Every other key, and Enter while any other control has the focus, returns false.
bool frm_Avvio::tasto(QKeyEvent* e) {
    switch (CodiceTasto(*e)) {
    case TastoEsc:
        // testoricerche is null until a search item has been chosen once.
        if (testoricerche && testoricerche->isVisible()) {
            if (testoricerche->hasFocus()) {
                escInRicerca();
            }
            mostraRicerca(false);
        } else {
            close();
        }
        return true;
    case TastoInvio:
        if (List1->hasFocus()) {
            // Wrapped so that a failure in the window it opens is reported instead of leaving the
            // key handler.
            ConGestioneErrori([this] { eseguiVoce(); });
            return true;
        }
        if (testoricerche && testoricerche->hasFocus()) {
            ConGestioneErrori([this] { invioInRicerca(); });
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Moving onto "Ricerca libera" shows the box and its label, and moving back to "Elenco" hides
// them. With no current row the text is empty, which also hides them.
void frm_Avvio::selezioneCambiata() {
    const QListWidgetItem* voce = List1->currentItem();
    const QString testo = voce ? voce->text() : QString();
    mostraRicerca(stessaVoce(testo, VoceRicercaCognome) || stessaVoce(testo, VoceRicercaLibera));
}

// frmRub, frmMittente and frmRicerca are made on the stack: exec blocks until the user closes
// them, and they are destroyed when their branch ends. The list window is modeless and stays open
// beside the menu. The two search items only open the box; the search itself runs on Enter in the
// box.
void frm_Avvio::eseguiVoce() {
    const QListWidgetItem* voce = List1->currentItem();
    if (!voce) {
        return;
    }
    const QString testo = voce->text();
    if (stessaVoce(testo, VoceInserimento)) {
        frmRub inserimento(mFileDatabase, this);
        inserimento.carica();
        inserimento.exec();
        riprendiTastiera();
    } else if (stessaVoce(testo, VoceElenco)) {
        apriElenco();
    } else if (stessaVoce(testo, VoceRicercaCognome)) {
        avviaRicerca(false);
    } else if (stessaVoce(testo, VoceRicercaLibera)) {
        avviaRicerca(true);
    } else if (stessaVoce(testo, VoceInserisciMittente)) {
        frmMittente mittente(mFileDatabase, this);
        mittente.carica();
        mittente.exec();
        riprendiTastiera();
    } else if (stessaVoce(testo, VoceStampaMittente)) {
        // The message's answer is not checked, so printing always follows it.
        dialoghi().messaggio(QStringLiteral("Assicurarsi che la stampante sia accesa"),
                             Pulsanti::Ok, TitoloProgramma);
        // The sender as stored now, so one saved in the sender window meanwhile prints.
        if (mData1->HaRecordCorrente()) {
            mData1->Riesegui();
            mData1->MuoviPrimo();
        }
        StampaMittente(*mData1);
    } else if (stessaVoce(testo, VoceUscita)) {
        close();
    }
}

// Esc, "Uscita" and the close button alike: the program ends once the list window has saved
// or dropped what the user typed in its open row; not when saving it failed, so that nothing
// typed is lost.
void frm_Avvio::closeEvent(QCloseEvent* e) {
    // A list window that has already been closed is null here, so the program can end at once.
    if (mElenco && !mElenco->primaDellaFine()) {
        e->ignore();
        return;
    }
    e->accept();
    // Emitted only for a close that is accepted, never for one that is ignored.
    emit fineProgramma();
}

// Back from a modal window: this window is active again and has the keyboard, even when the
// window manager gave it to no window.
void frm_Avvio::riprendiTastiera() {
    raise();
    activateWindow();
}

void frm_Avvio::apriElenco() {
    // Choosing "Elenco" again brings the one list window forward instead of opening a second. The
    // window is made with no parent, so it is a separate top-level window; the destructor deletes
    // it.
    if (mElenco) {
        mElenco->show();
        mElenco->raise();
        mElenco->activateWindow();
        return;
    }
    mElenco = new frmElenc(mFileDatabase);
    mElenco->carica();
    mElenco->show();
}

void frm_Avvio::avviaRicerca(bool libera) {
    // mostraRicerca runs first so that testoricerche exists before it is coloured and focused.
    // Cyan marks a box that is waiting for text.
    mostraRicerca(true);
    Modulo1::RicercaLibera = libera;
    ImpostaSfondo(testoricerche, Colori::Ciano);
    testoricerche->clear();
    testoricerche->setFocus();
}

void frm_Avvio::invioInRicerca() {
    // Blanks are trimmed before the search window is made, so "  Rossi " is searched as "Rossi".
    // The box is emptied and the focus goes back to the list before the modal window opens.
    Modulo1::TestoRicerca = SenzaSpaziEsterni(testoricerche->text());
    testoricerche->clear();
    List1->setFocus();
    frmRicerca ricerca(mFileDatabase, this);
    ricerca.carica();
    ricerca.exec();
    riprendiTastiera();
    // Back from the search: the box emptied and white.
    testoricerche->clear();
    ImpostaSfondo(testoricerche, Colori::Bianco);
}

// Called only while the box has the focus. It undoes what avviaRicerca set, and the list gets the
// keys back.
void frm_Avvio::escInRicerca() {
    testoricerche->clear();
    ImpostaSfondo(testoricerche, Colori::Bianco);
    List1->setFocus();
}

void frm_Avvio::mostraRicerca(bool visibile) {
    // Hiding never creates the box; the label follows the box either way.
    if (visibile && !testoricerche) {
        creaCasellaRicerca();
    }
    if (testoricerche) {
        testoricerche->setVisible(visibile);
    }
    LblRicerca->setVisible(visibile);
}

// Made when a search item is first chosen: a line box lays out its empty text in the
// system's font at once, a font nothing else on the first screen uses.
void frm_Avvio::creaCasellaRicerca() {
    testoricerche = new CasellaRiga(0, this);
    testoricerche->setObjectName(QStringLiteral("testoricerche"));
    PosizionaTwip(testoricerche, 120, 4680, 4695, 375);
    testoricerche->setToolTip(QStringLiteral("Inserire il testo da ricercare"));
    ImpostaSfondo(testoricerche, Colori::Bianco);
    // Tab, and MuoviFuocoAvanti, now go from the list straight to the box.
    setTabOrder(List1, testoricerche);
}
