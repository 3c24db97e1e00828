#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Keeps a window centred on its screen, its frame included, as it shows. The window manager's
// frame (thin under openbox, thicker under xfwm4) is known only once the window is framed, so
// the window is centred again then; where the user moves it afterwards is the user's.
class Centratura final : public QObject {
    Q_OBJECT
  public:
    explicit Centratura(QWidget* finestra);

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

  private:
    void centra();

    QWidget* mFinestra;
    QSize mCornice; // the frame's size the window was last centred with
    bool mIncorniciata = false;
};
