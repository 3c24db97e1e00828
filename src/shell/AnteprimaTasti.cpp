#include "shell/AnteprimaTasti.h"

#include <QKeyEvent>
#include <QWidget>

AnteprimaTasti::AnteprimaTasti(QWidget* finestra, Gestore gestore)
    : QObject(finestra), mGestore(std::move(gestore)) {
    finestra->installEventFilter(this);
    for (QWidget* figlio : finestra->findChildren<QWidget*>()) {
        figlio->installEventFilter(this);
    }
}

bool AnteprimaTasti::eventFilter(QObject*, QEvent* evento) {
    // A key a control ignores goes on to its parents and may be seen again here; the handler
    // acts only when it takes the key, so seeing it twice is harmless.
    return evento->type() == QEvent::KeyPress && mGestore(static_cast<QKeyEvent*>(evento));
}
