#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Key preview: the window's own handler sees every key pressed in it before the control that
// has the focus. The handler returns true when it took the key, and does nothing otherwise.
class AnteprimaTasti final : public QObject {
    Q_OBJECT
  public:
    using Gestore = std::function<bool(QKeyEvent*)>;
    // Installs on the window and every control it holds now.
    AnteprimaTasti(QWidget* finestra, Gestore gestore);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    Gestore mGestore;
};
