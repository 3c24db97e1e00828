// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DialoghiScriptati.h"

#include <QWidget>

namespace {
// Gives the objectName of the current step's window, or an empty string when there is none.
QString finestraDelBox() {
    const QWidget* w = FinestraDelPasso();
    return w ? w->objectName() : QString();
}
} // namespace

// Replaces the dialogs in use until destruction, which installs nullptr.
DialoghiScriptati::DialoghiScriptati() {
    impostaDialoghi(this);
}

DialoghiScriptati::~DialoghiScriptati() {
    impostaDialoghi(nullptr);
}

Risposta DialoghiScriptati::messaggio(const QString& testo, Pulsanti pulsanti,
                                      const QString& titolo) {
    // The box is recorded before answering, so it appears even when no answer is queued.
    boxes << Box{Box::Messaggio, testo, titolo, pulsanti, {}, finestraDelBox()};
    if (!mRisposte.isEmpty()) {
        return mRisposte.takeFirst();
    }
    // With the queue empty, the least committing button answers: Ok, Annulla or No.
    ++senzaRisposta;
    switch (pulsanti) {
    case Pulsanti::Ok:
        return Risposta::Ok;
    case Pulsanti::OkAnnulla:
        return Risposta::Annulla;
    case Pulsanti::SiNo:
        return Risposta::No;
    }
    return Risposta::Annulla;
}

QString DialoghiScriptati::chiedi(const QString& domanda, const QString& titolo,
                                  const QString& risposta) {
    boxes << Box{Box::Domanda, domanda, titolo, Pulsanti::OkAnnulla, risposta, finestraDelBox()};
    if (!mTesti.isEmpty()) {
        return mTesti.takeFirst();
    }
    // Text answers come from a queue of their own; an empty queue gives a null QString.
    ++senzaRisposta;
    return QString();
}

QStringList DialoghiScriptati::titoli() const {
    QStringList t;
    for (const Box& b : boxes) {
        t << b.titolo;
    }
    return t;
}
