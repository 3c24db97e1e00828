// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/PassiElenco.h"

#include "finestre/ModelloElenco.h"
#include "finestre/PannelloDettaglio.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "shell/RegoleTesto.h"
#include "store/OrigineRecord.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>

// Returns true when the key was handled. Esc runs esc, and Enter in the list runs apri, each under
// ConGestioneErrori.
bool TastoElenco(QKeyEvent* e, const QListView* lista, const std::function<void()>& esc,
                 const std::function<void()>& apri) {
    switch (CodiceTasto(*e)) {
    case TastoEsc:
        ConGestioneErrori(esc);
        return true;
    case TastoInvio:
        if (lista->hasFocus()) {
            ConGestioneErrori(apri);
            return true;
        }
        // Enter means go: on a button it presses it, as Space does.
        if (auto* pulsante = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            pulsante && pulsante->isEnabled() && pulsante->window() == lista->window()) {
            pulsante->click();
            return true;
        }
        // Otherwise the key goes on to its default handling.
        return false;
    default:
        return false;
    }
}

// True only when some field was edited and the user answers Yes. Apostrophes are handled before
// the question. On No, the fields are restored from the source.
bool SalvareLeModifiche(PannelloDettaglio& pannello, OrigineRecord& origine) {
    if (!pannello.QualcheModifica()) {
        return false;
    }
    // The apostrophe pass runs on the editors before the user is asked.
    pannello.PassaggioApostrofi();
    const Risposta r = dialoghi().messaggio(
        QStringLiteral("Salvare le modifiche al record? (ALT+S=SI) (ALT+N=NO)"), Pulsanti::SiNo,
        QString());
    if (r != Risposta::Si) {
        origine.RipristinaCampi();
        return false;
    }
    return true;
}

// Gives the list back its focus on the first line, when it has lines, scrolled to the top.
void TornaAlleRighe(QListView* lista, const ModelloElenco& modello) {
    lista->setEnabled(true);
    lista->setFocus();
    if (modello.rowCount() > 0) {
        lista->setCurrentIndex(modello.index(0));
        lista->scrollToTop();
    }
}
