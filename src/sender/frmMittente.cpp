// SPDX-License-Identifier: GPL-3.0-or-later
#include "sender/frmMittente.h"

#include "finestre/BarraOrigine.h"
#include "finestre/CampiLegati.h"
#include "shell/AnteprimaTasti.h"
#include "shell/Aspetto.h"
#include "shell/CampiFinestra.h"
#include "shell/Centratura.h"
#include "shell/CorniceFinestra.h"
#include "shell/Dialoghi.h"
#include "shell/Geometria.h"
#include "shell/Icona.h"
#include "shell/Modulo1.h"
#include "shell/RegoleTesto.h"
#include "store/OrigineRecord.h"
#include "store/RigaMittente.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Each loop in this file runs over these five: the labels and editors, the tab chain and the
// column writes in SalvaMittente. Campi, txtMitt and the row's columns must therefore stay the
// same length, with index n naming column n in all three.
constexpr int NumeroCampi = 5;

// Editor n is bound to column n of the sender row.
const DisposizioneCampo Campi[NumeroCampi] = {
    {"Cognome e Nome", 32, {120, 240, 6135, 375}, {120, 0, 3855, 255}},
    {"Indirizzo", 33, {120, 960, 6135, 375}, {120, 720, 1815, 255}},
    {"Cap", 5, {120, 1680, 1455, 375}, {120, 1440, 1455, 255}},
    {"Città", 25, {1680, 1680, 3975, 375}, {1680, 1440, 1455, 255}},
    {"Pr.", 2, {5760, 1680, 495, 375}, {5760, 1440, 495, 255}},
};

// Shown when the first editor, the surname, is empty. The save then stops with nothing written and
// the window stays open.
const QString TitoloCognomeMancante =
    QStringLiteral("Devi inserire almeno un dato nel campo cognome");

} // namespace

// The custom hint with only title, system menu and close hints gives the window no minimize or
// maximize buttons.
frmMittente::frmMittente(const QString& fileDatabase, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mData1(std::make_unique<OrigineRecord>(fileDatabase)) {
    setObjectName(QStringLiteral("frmMittente"));
    setWindowTitle(QStringLiteral("Inserisci Mittente"));
    setWindowIcon(IconaProgramma());
    DimensioneInternaTwip(this, 6360, 3045);

    // For each field: its label, then an editor bound to column n of the source, with the field's
    // length as the longest text it takes.
    for (int n = 0; n < NumeroCampi; ++n) {
        const DisposizioneCampo& d = Campi[n];
        Label1 << EtichettaCampo(this, n, QString::fromUtf8(d.etichetta), d.postoEtichetta);

        auto* campo = new CampoLegato(n, d.lunghezza, this);
        campo->setObjectName(NomeIndicizzato("txtMitt", n));
        PosizionaTwip(campo, d.postoCampo);
        campo->setFont(Carattere(QStringLiteral("MS Sans Serif"), 8.25));
        campo->setSelezionaTuttoAlFuoco(true);
        mData1->LegaEditor(campo);
        txtMitt << campo;
    }

    Data1 = new BarraOrigine(*mData1, QStringLiteral("Data1"), this);
    Data1->setObjectName(QStringLiteral("Data1"));
    PosizionaTwip(Data1, 120, 2160, 6135, 345);

    CMDSAVE = new QPushButton(QStringLiteral("&SALVA"), this);
    CMDSAVE->setObjectName(QStringLiteral("CMDSAVE"));
    PosizionaTwip(CMDSAVE, 0, 2520, 3135, 495);
    CMDCANCEL = new QPushButton(QStringLiteral("&CANCELLA"), this);
    CMDCANCEL->setObjectName(QStringLiteral("CMDCANCEL"));
    PosizionaTwip(CMDCANCEL, 3120, 2520, 3135, 495);

    // Tab runs through the editors in column order, then SALVA, then CANCELLA. Starting at 1
    // chains each editor to the one before it.
    for (int n = 1; n < NumeroCampi; ++n) {
        setTabOrder(txtMitt[n - 1], txtMitt[n]);
    }
    setTabOrder(txtMitt.back(), CMDSAVE);
    setTabOrder(CMDSAVE, CMDCANCEL);
    txtMitt.front()->setFocus();

    connect(CMDSAVE, &QPushButton::clicked, this, [this] { SalvaMittente(); });
    connect(CMDCANCEL, &QPushButton::clicked, this, [this] { cancella(); });
    connect(Data1, &BarraOrigine::errore, this, &GestisciErrore);
    // Esc reaches tasto before the focused editor sees it.
    new AnteprimaTasti(this, [this](QKeyEvent* e) { return tasto(e); });
    new CorniceFinestra(this, CorniceFinestra::Chiusura::PulsanteDiSistema);
    new Centratura(this);
}

frmMittente::~frmMittente() = default;

void frmMittente::carica() {
    ConGestioneErrori([this] { ApriRigaMittente(*mData1); });
}

// The close button is Esc: with a field changed the save question comes, and the window
// closes only as its answer says.
void frmMittente::closeEvent(QCloseEvent* e) {
    // A window already put away by its own save closes as it is.
    if (!isVisible() || !modificato()) {
        QDialog::closeEvent(e);
        return;
    }
    // When the save ends in accept() the window is hidden and the close goes through. An empty
    // surname leaves it shown, so the close is refused.
    SalvaMittente();
    e->setAccepted(isHidden());
}

// Enter in an editor does nothing: no button is pressed for it.
void frmMittente::keyPressEvent(QKeyEvent* e) {
    // QDialog would press the default button on Enter; swallowing the key keeps Enter from saving
    // or clearing.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmMittente::tasto(QKeyEvent* e) {
    // Only Esc is taken; any other key returns false and goes on to the focused control.
    if (CodiceTasto(*e) != TastoEsc) {
        return false;
    }
    // With changes, Esc asks the save question; with none, it closes the window at once.
    if (modificato()) {
        SalvaMittente();
    } else {
        accept();
    }
    return true;
}

// True as soon as one editor reports changed data; an untouched window gives false.
bool frmMittente::modificato() const {
    for (const CampoLegato* campo : txtMitt) {
        if (campo->DatiModificati()) {
            return true;
        }
    }
    return false;
}

void frmMittente::cancella() {
    // std::as_const keeps the range-for from detaching the shared list.
    for (CampoLegato* campo : std::as_const(txtMitt)) {
        campo->clear();
    }
    txtMitt.front()->setFocus();
}

void frmMittente::SalvaMittente() {
    ConGestioneErrori([this] {
        if (txtMitt.front()->text().isEmpty()) {
            dialoghi().messaggio(QString(), Pulsanti::Ok, TitoloCognomeMancante);
            txtMitt.front()->setFocus();
            return;
        }
        const Risposta risposta =
            dialoghi().messaggio(QStringLiteral("Scegliere Ok o Annulla"), Pulsanti::OkAnnulla,
                                 QStringLiteral("Salvare le modifiche?"));
        // Any answer but Ok discards the edits: the bound fields are reset from the source and the
        // window closes without writing.
        if (risposta != Risposta::Ok) {
            mData1->RipristinaCampi();
            accept();
            return;
        }
        PassaggioApostrofi({txtMitt.cbegin(), txtMitt.cend()});
        // Modifica, then one ImpostaCampo per column, then ScriviCampi writes the row: editor n
        // goes into column n.
        mData1->Modifica();
        for (int n = 0; n < NumeroCampi; ++n) {
            mData1->ImpostaCampo(n, txtMitt[n]->text());
        }
        mData1->ScriviCampi();
        mData1->MuoviUltimo();
        accept();
    });
}
