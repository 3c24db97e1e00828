// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AnteprimaTasti.h"

#include "shell/Dialoghi.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <array>

namespace {

// The editing shortcuts a field keeps, whatever the keyboard scheme makes of them.
constexpr std::array ScorciatoieModifica{
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::SelectAll,
    QKeySequence::Deselect,
    QKeySequence::Delete,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::Backspace,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
};

bool inputDellUtente(QEvent::Type tipo) {
    switch (tipo) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ScriveConModificatore(const QKeyEvent& e) {
    constexpr Qt::KeyboardModifiers modificatori =
        Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if (!(e.modifiers() & modificatori) || e.text().isEmpty() || !e.text().front().isPrint()) {
        return false;
    }
    for (const QKeySequence::StandardKey chiave : ScorciatoieModifica) {
        if (e.matches(chiave)) {
            return false;
        }
    }
    return true;
}

AnteprimaTasti::AnteprimaTasti(QWidget* finestra, Gestore gestore)
    : QObject(finestra), mFinestra(finestra), mGestore(std::move(gestore)) {
    finestra->installEventFilter(this);
    for (QWidget* figlio : finestra->findChildren<QWidget*>()) {
        figlio->installEventFilter(this);
    }
}

bool AnteprimaTasti::eventFilter(QObject*, QEvent* evento) {
    if (inputDellUtente(evento->type())) {
        ImpostaFinestraDelPasso(mFinestra);
    }
    if (evento->type() != QEvent::KeyPress) {
        return false;
    }
    auto* tasto = static_cast<QKeyEvent*>(evento);
    // A key a control ignores goes on to its parents and may be seen again here; the handler
    // acts only when it takes the key, so seeing it twice is harmless.
    if (mGestore(tasto)) {
        return true;
    }
    // An access key no enabled button took: nothing more happens.
    return ScriveConModificatore(*tasto);
}

bool SenzaLettereConModificatori::eventFilter(QObject*, QEvent* evento) {
    return evento->type() == QEvent::KeyPress &&
           ScriveConModificatore(*static_cast<QKeyEvent*>(evento));
}
