// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QCursor>

// The wait cursor while a step reads the book or prints, from its making to its end.
class CursoreAttesa final {
  public:
    CursoreAttesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursoreAttesa() { QApplication::restoreOverrideCursor(); }
    CursoreAttesa(const CursoreAttesa&) = delete;
    CursoreAttesa& operator=(const CursoreAttesa&) = delete;
};

// The usual pointer over a box that a step shows while it waits: the box awaits the user.
class CursoreNormale final {
  public:
    CursoreNormale() : mAttivo(QApplication::overrideCursor() != nullptr) {
        if (mAttivo) {
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        }
    }
    ~CursoreNormale() {
        if (mAttivo) {
            QApplication::restoreOverrideCursor();
        }
    }
    CursoreNormale(const CursoreNormale&) = delete;
    CursoreNormale& operator=(const CursoreNormale&) = delete;

  private:
    bool mAttivo;
};
