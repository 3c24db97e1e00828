// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Places a window as it shows: its frame (the window manager's border and title bar, whatever
// their size) centred on its screen, or centred across it at the top edge. The frame is asked of
// the window manager before the window is mapped, so that the window first appears where it
// belongs. Until the framed window is seen in place on the X server it is put there again, a few
// times at most: a window manager under load may answer late, or place the window by its inside.
// Once seen in place, where the user moves it is the user's.
class Centratura final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    enum class Posto { Centro, InAlto };

    explicit Centratura(QWidget* finestra, Posto posto = Posto::Centro);
    ~Centratura() override;

  signals:
    // The framed window was seen in place: from here on it is the user's.
    void vistaInPosto();

  protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    bool nativeEventFilter(const QByteArray& tipo, void* messaggio, qintptr* esito) override;

  private:
    QPoint internoAtteso(const QMargins& cornice) const;
    void colloca(const QMargins& cornice);
    void verifica();
    void smetti();

    QWidget* mFinestra;
    Posto mPosto;
    bool mInAttesa = false; // watching the X server until the window is seen in place
    bool mVerificaChiesta = false;
    int mCorrezioni = 0;
    quint32 mAtomoCornice = 0;
};
