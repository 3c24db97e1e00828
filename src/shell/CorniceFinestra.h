// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <array>

class QWidget;

// An empty caption. Qt would give the window system the program's name for an empty title: the
// window's title properties are written empty on X11 (a blank elsewhere).
void SvuotaDidascalia(QWidget* finestra);

// What a window's frame offers the user, told to the window manager in full (decorations and
// functions of the Motif hints): a title and a border, the close button only where the window
// has one, never a minimise or maximise button. A window without a close button refuses every
// close request but its own (a window manager that ignores the hints, a taskbar's "close");
// a window minimised or maximised anyway is put back.
class CorniceFinestra final : public QObject {
    Q_OBJECT
  public:
    enum class Chiusura { Nessuna, PulsanteDiSistema };

    CorniceFinestra(QWidget* finestra, Chiusura chiusura);

    // The window's own closing step: the one close it takes without a close button.
    void chiudi();

    // The Motif hints (flags, functions, decorations, input mode, status) the window states.
    static std::array<quint32, 5> SuggerimentiMotif(Chiusura chiusura);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    void scriviSuggerimenti();

    QWidget* mFinestra;
    Chiusura mChiusura;
    bool mChiusuraPropria = false;
};
