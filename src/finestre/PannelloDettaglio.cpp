// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/PannelloDettaglio.h"

#include "finestre/CampiLegati.h"
#include "shell/Aspetto.h"
#include "shell/CampiFinestra.h"
#include "shell/Geometria.h"
#include "shell/RegoleTesto.h"
#include "store/OrigineRecord.h"

#include <QLabel>
#include <QPushButton>

namespace {

// A field's label text, its length limit in characters, and its label's place in twips.
struct Campo {
    const char* etichetta;
    int lunghezza;
    QRect postoEtichetta;
};

// Index n is column n: it is the editor's column, its DATO number and its place in
// geometria.editori.
const std::array<Campo, PannelloDettaglio::NumeroCampi> Campi{{
    {"Cognome e Nome", 32, {120, 240, 3855, 255}},
    {"Attività", 19, {4200, 240, 1815, 255}},
    {"Telefono", 33, {120, 840, 2175, 255}},
    {"Indirizzo", 33, {120, 1440, 2175, 255}},
    {"Cap", 5, {120, 2040, 735, 255}},
    {"Città", 25, {1560, 2040, 2175, 255}},
    {"Provincia", 2, {5760, 2040, 1455, 255}},
    {"Note", 79, {120, 2640, 2175, 255}},
}};

// Only this column gets the multi-line editor.
constexpr int ColonnaNote = 7;

QRect inPixel(const QRect& twip) {
    return RettangoloTwip(twip.x(), twip.y(), twip.width(), twip.height());
}

} // namespace

// Each editor sits 240 twips below its label, for example label y 240 and editor y 480.
GeometriaPannello GeometriaPannelloElenco() {
    return {{0, 0, 8445, 4095},
            {{{120, 480, 3975, 285},
              {4200, 480, 4065, 285},
              {120, 1080, 3975, 285},
              {120, 1680, 6255, 285},
              {120, 2280, 1335, 285},
              {1560, 2280, 4095, 285},
              {5760, 2280, 615, 285},
              {120, 2880, 8115, 525}}}};
}

PannelloDettaglio::PannelloDettaglio(const GeometriaPannello& geometria, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::Box);
    setGeometry(inPixel(geometria.pannello));
    // The field font, shared by all eight editors.
    const QFont carattereCampi = Carattere(QStringLiteral("MS Sans Serif"), 8.25, true);
    for (int n = 0; n < NumeroCampi; ++n) {
        const Campo& c = Campi[static_cast<size_t>(n)];
        mEtichette[static_cast<size_t>(n)] =
            EtichettaCampo(this, n, QString::fromUtf8(c.etichetta), c.postoEtichetta);

        QWidget* editore = nullptr;
        if (n == ColonnaNote) {
            auto* note = new CampoMultirigaLegato(n, c.lunghezza, this);
            // Every editor selects its whole text when it gets the focus.
            note->setSelezionaTuttoAlFuoco(true);
            editore = note;
        } else {
            auto* campo = new CampoLegato(n, c.lunghezza, this);
            campo->setSelezionaTuttoAlFuoco(true);
            editore = campo;
        }
        editore->setObjectName(NomeIndicizzato("DATO", n));
        editore->setGeometry(inPixel(geometria.editori[static_cast<size_t>(n)]));
        editore->setFont(carattereCampi);
        ImpostaSfondo(editore, Colori::GialloChiaro);
        ImpostaColoreTesto(editore, Colori::Rosso);
        mEditori[static_cast<size_t>(n)] = editore;
    }
    // Tab goes through the columns in order, from DATO(0) to DATO(7).
    for (int n = 1; n < NumeroCampi; ++n) {
        setTabOrder(DATO(n - 1), DATO(n));
    }
}

void PannelloDettaglio::legaA(OrigineRecord& origine) {
    for (QWidget* w : mEditori) {
        // Each editor is a CampoLegato or a CampoMultirigaLegato, and both are EditorLegato, so
        // the cast never gives null.
        origine.LegaEditor(dynamic_cast<EditorLegato*>(w));
    }
}

QPushButton* PannelloDettaglio::aggiungiPulsante(const QString& nome, const QString& testo,
                                                 const QRect& twip) {
    auto* pulsante = new QPushButton(testo, this);
    pulsante->setObjectName(nome);
    pulsante->setGeometry(inPixel(twip));
    // The button never becomes the dialog's default, so Enter does not press it for the panel.
    pulsante->setAutoDefault(false);
    return pulsante;
}

QList<QWidget*> PannelloDettaglio::editori() const {
    return QList<QWidget*>(mEditori.begin(), mEditori.end());
}

bool PannelloDettaglio::QualcheModifica() const {
    for (QWidget* w : mEditori) {
        if (dynamic_cast<const EditorLegato*>(w)->DatiModificati()) {
            return true;
        }
    }
    return false;
}

// The free function of the same name, run over all eight editors.
void PannelloDettaglio::PassaggioApostrofi() {
    ::PassaggioApostrofi(editori());
}

void PannelloDettaglio::FuocoAlPrimo() {
    // DATO(0) is always a CampoLegato, since only column 7 gets the multi-line editor.
    auto* primo = static_cast<CampoLegato*>(DATO(0));
    primo->setFocus(Qt::OtherFocusReason);
    primo->selectAll();
}
