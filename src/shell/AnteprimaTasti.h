// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Key preview: the window's own handler sees every key pressed in it before the control that
// has the focus. The handler returns true when it took the key, and does nothing otherwise.
// A key pressed with Alt, Ctrl or Meta that no button took never types its letter into a field,
// and the window that takes a key or a click is the one whose boxes the step shows.
class AnteprimaTasti final : public QObject {
    Q_OBJECT
  public:
    using Gestore = std::function<bool(QKeyEvent*)>;
    // Installs on the window and every control it holds now.
    AnteprimaTasti(QWidget* finestra, Gestore gestore);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    QWidget* mFinestra;
    Gestore mGestore;
};

// True for a key pressed with Alt, Ctrl or Meta that a text field would type as a character
// (Alt+X types "x"); editing shortcuts (Ctrl+C, Ctrl+V...) are not such keys.
bool ScriveConModificatore(const QKeyEvent& e);

// An event filter that drops the keys ScriveConModificatore tells, for fields outside the
// windows (the input box).
class SenzaLettereConModificatori final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
};
