// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CopiaDelGiorno.h"

#include "shell/Modulo1.h"
#include "store/CopieAutomatiche.h"
#include "store/Errore.h"

#include <QDate>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <optional>

// Keeps the book's path by value, because the copy thread reads it after the caller's string may
// be gone.
CopiaDelGiorno::CopiaDelGiorno(QString libro, QObject* parent)
    : QObject(parent), mLibro(std::move(libro)) {}

// Blocks until a copy already started has finished, so the thread never runs on after the object
// whose `this` its lambda holds.
CopiaDelGiorno::~CopiaDelGiorno() {
    if (mFilo) {
        mFilo->wait(); // a copy half written is left by no one
        delete mFilo;
    }
}

// With a window, the copy waits for that window's first paint, which eventFilter sees; without
// one, the copy is queued for the next turn of the event loop. Either way avvia returns at once.
void CopiaDelGiorno::avvia(QWidget* finestra) {
    if (finestra) {
        finestra->installEventFilter(this);
    } else {
        QTimer::singleShot(0, this, &CopiaDelGiorno::copia);
    }
}

// Removes itself at the first paint, so copia is queued only once. It returns false, so the paint
// itself still goes ahead.
bool CopiaDelGiorno::eventFilter(QObject* oggetto, QEvent* evento) {
    if (evento->type() == QEvent::Paint) {
        // After this paint is on the screen.
        oggetto->removeEventFilter(this);
        QTimer::singleShot(0, this, &CopiaDelGiorno::copia);
    }
    return false;
}

void CopiaDelGiorno::copia() {
    // No thread is made when copies are off or today's copy already exists; finita(true) is
    // emitted at once.
    if (!CopieAutomatiche::attive() || CopieAutomatiche(mLibro).fattaIl(QDate::currentDate())) {
        emit finita(true);
        return;
    }
    // The thread only runs fai and catches an ErroreTaccuvelo as a record. The outcome goes back
    // as a queued call in this object's thread, and the failure state and the box are handled
    // there.
    mFilo = QThread::create([this] {
        std::optional<RecordErrore> errore;
        try {
            CopieAutomatiche(mLibro).fai();
        } catch (const ErroreTaccuvelo& e) {
            errore = e.record();
        }
        QMetaObject::invokeMethod(
            this,
            [this, errore] {
                // A success resets the failure state kept by CopieAutomatiche. A failure shows its
                // box only when daDireFallimento allows it. finita is emitted in both cases, with
                // true only when there was no error.
                if (!errore) {
                    CopieAutomatiche::fallimentoSuperato();
                } else if (CopieAutomatiche::daDireFallimento()) {
                    RecordErrore r = *errore;
                    // On lines of their own: the box is as wide as its longest line.
                    r.descrizione = QStringLiteral("La copia automatica della rubrica non è "
                                                   "stata fatta:\r\n%1\r\nLa rubrica funziona "
                                                   "come sempre; il programma riproverà al "
                                                   "prossimo avvio.")
                                        .arg(r.descrizione);
                    GestisciErrore(r);
                }
                emit finita(!errore);
            },
            Qt::QueuedConnection);
    });
    // Low priority keeps the copy from competing with the interface for the processor.
    mFilo->start(QThread::LowPriority);
}
