// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/RegoleTesto.h"

#include "finestre/CampiLegati.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

// Each editor whose text holds an apostrophe gets the StringaPerQuery form of its text; other text
// is left alone. A truncated CampoMultirigaLegato is checked first, so its full testo is converted
// and written back with sostituisci, not only the part shown.
void PassaggioApostrofi(const QList<QWidget*>& editori) {
    for (QWidget* w : editori) {
        // A long note shows only its beginning: the pass goes over its whole text.
        if (auto* nota = qobject_cast<CampoMultirigaLegato*>(w); nota && nota->troncato()) {
            if (nota->testo().contains(QLatin1Char('\''))) {
                nota->sostituisci(StringaPerQuery(nota->testo()));
            }
        } else if (auto* riga = qobject_cast<QLineEdit*>(w)) {
            if (riga->text().contains(QLatin1Char('\''))) {
                riga->setText(StringaPerQuery(riga->text()));
            }
        } else if (auto* righe = qobject_cast<QPlainTextEdit*>(w)) {
            if (righe->toPlainText().contains(QLatin1Char('\''))) {
                righe->setPlainText(StringaPerQuery(righe->toPlainText()));
            }
        }
    }
}

// Only codes 97 to 122 (a to z) drop by 32; for example 'q' 113 becomes 81, 'Q'. Other characters,
// accented ones included, stay as they are. The argument is changed in place and also returned.
qint16 Upper(qint16& KeyAscii) {
    if (KeyAscii > 96 && KeyAscii < 123) {
        KeyAscii = static_cast<qint16>(KeyAscii - 32);
    }
    return KeyAscii;
}

// Returns TastoInvio or TastoEsc for those keys and the code of one printable character otherwise.
// It returns 0 for anything else, such as arrows or text longer than one character.
int CodiceTasto(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TastoInvio;
    case Qt::Key_Escape:
        return TastoEsc;
    default:
        // Only the Enter and Esc keys are Enter and Esc: Ctrl+M and Ctrl+[ type the same codes.
        return e.text().size() == 1 && e.text().front().isPrint() ? e.text().front().unicode() : 0;
    }
}

void MuoviFuocoAvanti(QWidget* da) {
    QWidget* finestra = da->window();
    // Goes once round the focus chain, stopping when it is back at the field. It focuses the first
    // enabled, visible widget in the same window that takes Tab focus; if none qualifies, the
    // focus stays put.
    for (QWidget* w = da->nextInFocusChain(); w && w != da; w = w->nextInFocusChain()) {
        if (w->window() == finestra && w->isEnabled() && w->isVisible() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void RegolaTastiInserimento::installaSu(QWidget* campo) {
    campo->installEventFilter(this);
}

// mInoltro lets the copies this filter sends pass straight to the field instead of being filtered
// again.
bool RegolaTastiInserimento::eventFilter(QObject* oggetto, QEvent* evento) {
    if (mInoltro || evento->type() != QEvent::KeyPress) {
        return false;
    }
    auto* campo = static_cast<QWidget*>(oggetto);
    auto* tasto = static_cast<QKeyEvent*>(evento);
    qint16 codice = static_cast<qint16>(CodiceTasto(*tasto));
    // Keys with no code, and Ctrl or Alt combinations, reach the field unchanged.
    if (codice == 0 || (tasto->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        return false;
    }
    const qint16 originale = codice;
    Upper(codice);
    // Enter is always consumed. A QPlainTextEdit first gets a copy so it breaks the line; a
    // single-line field never sees the Enter.
    if (codice == TastoInvio) {
        // The field takes the Enter too (a multi-line one breaks the line), then the focus moves.
        if (qobject_cast<QPlainTextEdit*>(campo)) {
            mInoltro = true;
            QKeyEvent copia(QEvent::KeyPress, tasto->key(), tasto->modifiers(), tasto->text());
            QApplication::sendEvent(campo, &copia);
            mInoltro = false;
        }
        MuoviFuocoAvanti(campo);
        return true;
    }
    // A lowercase a to z is swallowed and replaced by a copy that carries the capital as its text.
    // The copy keeps the key, modifiers, auto-repeat and count, so the field inserts the capital.
    if (codice != originale) {
        mInoltro = true;
        const QString maiuscola(QChar(static_cast<char16_t>(codice)));
        QKeyEvent copia(QEvent::KeyPress, tasto->key(), tasto->modifiers(), maiuscola,
                        tasto->isAutoRepeat(), static_cast<quint16>(tasto->count()));
        QApplication::sendEvent(campo, &copia);
        mInoltro = false;
        return true;
    }
    // Anything else, including capitals and other characters, goes to the field unchanged.
    return false;
}
