// SPDX-License-Identifier: GPL-3.0-or-later
#include "entry/frmRub.h"

#include "finestre/BarraOrigine.h"
#include "finestre/CampiLegati.h"
#include "shell/AnteprimaTasti.h"
#include "shell/Aspetto.h"
#include "shell/CampiFinestra.h"
#include "shell/Centratura.h"
#include "shell/CorniceFinestra.h"
#include "shell/Dialoghi.h"
#include "shell/Geometria.h"
#include "shell/Modulo1.h"
#include "shell/RegoleTesto.h"
#include "store/OrigineRecord.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Seven one-line boxes come first, then the multi-line note; the constructor and testoCampo both
// rely on the note having the last index.
constexpr int NumeroCampi = 8;

// Field n fills column n of the address row.
const DisposizioneCampo Campi[NumeroCampi] = {
    {"Cognome e Nome", 32, {120, 480, 3975, 375}, {120, 240, 3855, 375}},
    {"Attività", 19, {4200, 480, 4095, 375}, {4200, 240, 1815, 375}},
    {"Telefono", 33, {120, 1200, 3975, 375}, {120, 960, 2175, 375}},
    {"Indirizzo", 33, {4200, 1200, 4095, 375}, {4200, 960, 2175, 375}},
    {"Cap", 5, {120, 1920, 735, 375}, {120, 1680, 735, 375}},
    {"Città", 25, {960, 1920, 3135, 375}, {960, 1680, 2175, 375}},
    {"Provincia", 2, {4200, 1920, 615, 375}, {4200, 1680, 1455, 375}},
    {"Note", 79, {120, 2640, 8175, 735}, {120, 2400, 2175, 375}},
};

// Shown by salva when field 0 is empty; only an empty string counts, so a surname made of spaces
// passes.
const QString TitoloCognomeMancante =
    QStringLiteral("Devi inserire almeno un dato nel campo cognome");
// Asked before the record is written; the answer only decides whether the window stays open for
// another entry.
const QString TitoloProssimoRecord =
    QStringLiteral("Proseguo con il prossimo record? Spostarsi con Tab per selezionare SI o NO.");

// A text box that only takes the focus: Tab into it does not select its text.
class CasellaTesto final : public CasellaRiga {
  public:
    using CasellaRiga::CasellaRiga;

  protected:
    // The line-edit base selects all its text on a Tab focus reason; passing it the same event
    // with OtherFocusReason gives focus without the selection.
    void focusInEvent(QFocusEvent* e) override {
        QFocusEvent senzaSelezione(e->type(), Qt::OtherFocusReason);
        CasellaRiga::focusInEvent(&senzaSelezione);
    }
};

} // namespace

// The record source is owned by the window and is opened only in carica; positions and sizes are
// in twips.
frmRub::frmRub(const QString& fileDatabase, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mData1(std::make_unique<OrigineRecord>(fileDatabase)) {
    setObjectName(QStringLiteral("frmRub"));
    setWindowTitle(QStringLiteral("Inserimento dati"));
    DimensioneInternaTwip(this, 8385, 4200);

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    PosizionaTwip(Frame2, 0, 0, 8445, 3735);
    // Only the panel's own background: the boxes on it keep their white.
    QPalette sfondo = Frame2->palette();
    sfondo.setColor(QPalette::Window, Colori::GialloChiaro);
    Frame2->setPalette(sfondo);
    Frame2->setAutoFillBackground(true);

    // One rule object serves all eight fields; each field is registered on it as it is made.
    auto* regola = new RegolaTastiInserimento(this);
    for (int n = 0; n < NumeroCampi; ++n) {
        const DisposizioneCampo& d = Campi[n];
        Label1 << EtichettaCampo(Frame2, n, QString::fromUtf8(d.etichetta), d.postoEtichetta);

        QWidget* campo;
        // Only the line boxes go into mRighe, so for n below 7, mRighe[n] is field n; the note is
        // kept apart in mNote.
        if (n < NumeroCampi - 1) {
            auto* riga = new CasellaTesto(d.lunghezza, Frame2);
            mRighe << riga;
            campo = riga;
        } else {
            mNote = new CasellaMultiriga(d.lunghezza, Frame2);
            campo = mNote;
        }
        // Each field is named Text1 with its index n, and Text1 keeps the fields in the same order
        // as Campi.
        campo->setObjectName(NomeIndicizzato("Text1", n));
        PosizionaTwip(campo, d.postoCampo);
        campo->setFont(Carattere(QStringLiteral("Arial"), 9));
        regola->installaSu(campo);
        Text1 << campo;
    }

    CMDSAVE = new QPushButton(QStringLiteral("&SALVA"), this);
    CMDSAVE->setObjectName(QStringLiteral("CMDSAVE"));
    PosizionaTwip(CMDSAVE, 0, 3720, 4192, 495);
    CMDCANCEL = new QPushButton(QStringLiteral("&ANNULLA"), this);
    CMDCANCEL->setObjectName(QStringLiteral("CMDCANCEL"));
    PosizionaTwip(CMDCANCEL, 4200, 3720, 4192, 495);

    // Below the visible area: the user never sees the source.
    Data1 = new BarraOrigine(*mData1, QStringLiteral("Data1"), this);
    Data1->setObjectName(QStringLiteral("Data1"));
    PosizionaTwip(Data1, 0, 4320, 8355, 405);

    // Tab runs through the fields in column order, then SALVA and ANNULLA, and wraps back to the
    // first field.
    for (int n = 1; n < NumeroCampi; ++n) {
        setTabOrder(Text1[n - 1], Text1[n]);
    }
    setTabOrder(Text1.back(), CMDSAVE);
    setTabOrder(CMDSAVE, CMDCANCEL);
    setTabOrder(CMDCANCEL, Text1.front());
    Text1.front()->setFocus();

    connect(CMDSAVE, &QPushButton::clicked, this, [this] { salva(); });
    connect(CMDCANCEL, &QPushButton::clicked, this, [this] { annulla(); });
    connect(Data1, &BarraOrigine::errore, this, &GestisciErrore);
    // Installed last, so it sees each key before the entry key rule.
    new AnteprimaTasti(this, [this](QKeyEvent* e) { return tasto(e); });
    new CorniceFinestra(this, CorniceFinestra::Chiusura::Nessuna);
    new Centratura(this);
}

frmRub::~frmRub() = default;

void frmRub::carica() {
    ConGestioneErrori([this] {
        mData1->ApriOrigine(QStringLiteral("Rubrica"));
        // A new address book has no rows yet: that is no failure. Only the first and last rows
        // are read, however many the book holds.
        if (mData1->HaRecordCorrente()) {
            mData1->MuoviPrimo();
            mData1->MuoviUltimo();
        }
        setWindowTitle(QStringLiteral("Inserimento dati"));
    });
}

// Esc closes the window as accepted, not rejected, and is consumed; any other key returns false
// and goes on to the entry rule and the fields.
bool frmRub::tasto(QKeyEvent* e) {
    if (CodiceTasto(*e) == TastoEsc) {
        accept();
        return true;
    }
    return false;
}

// Field 7, the note, is read through its own accessor; for example, n = 3 gives mRighe[3], the
// address.
QString frmRub::testoCampo(int n) const {
    return n < NumeroCampi - 1 ? mRighe[n]->text() : mNote->testo();
}

// Clears all eight fields and leaves the save button's state as it is.
void frmRub::svuotaCampi() {
    for (QLineEdit* riga : std::as_const(mRighe)) {
        riga->clear();
    }
    mNote->clear();
}

void frmRub::annulla() {
    svuotaCampi();
    // Stays disabled until the window is opened again.
    CMDSAVE->setEnabled(false);
    Text1.front()->setFocus();
}

// Checks field 0 and runs PassaggioApostrofi over every field. It then asks the question, adds a
// new row, copies field n into column n, writes the row and moves to the last row.
void frmRub::salva() {
    ConGestioneErrori([this] {
        if (testoCampo(0).isEmpty()) {
            dialoghi().messaggio(QString(), Pulsanti::Ok, TitoloCognomeMancante);
            Text1.front()->setFocus();
            return;
        }
        PassaggioApostrofi(Text1);
        const Risposta risposta =
            dialoghi().messaggio(QString(), Pulsanti::SiNo, TitoloProssimoRecord);
        // The record is added whatever the answer: No still saves it and then closes the window.
        mData1->AggiungiNuovo();
        for (int n = 0; n < NumeroCampi; ++n) {
            mData1->ImpostaCampo(n, testoCampo(n));
        }
        mData1->ScriviCampi();
        mData1->MuoviUltimo();
        // Yes clears the fields for the next entry and keeps the dialog open.
        if (risposta == Risposta::Si) {
            svuotaCampi();
            Text1.front()->setFocus();
        } else {
            accept();
        }
    });
}
