#pragma once

#include <QObject>

class QWidget;

// Keeps a window centred on its screen, its frame included, as it shows. The window manager's
// frame (thin under openbox, thicker under xfwm4) is known only once the window is framed, and
// a busy window manager may place the first move by the inside instead of the frame: until the
// framed window is seen centred, it is centred again (a few times at most). Where the user moves
// it afterwards is the user's.
class Centratura final : public QObject {
    Q_OBJECT
  public:
    explicit Centratura(QWidget* finestra);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    void centra();
    bool centrata() const;

    QWidget* mFinestra;
    bool mSistemata = false;
    int mCorrezioni = 0;
};
