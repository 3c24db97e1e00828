// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

// The file or its folder made read-only for the length of a test. Root ignores permission bits,
// so the immutable attribute stands in for them; without it the check cannot be made as root.
class SolaLetturaProva {
  public:
    bool imposta(const QString& percorso, bool cartella) {
        mPercorso = percorso;
        if (geteuid() != 0) {
            mChmod = true;
            return chmod(percorso.toLocal8Bit().constData(), cartella ? 0555 : 0444) == 0;
        }
        mAttivo =
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), percorso}) == 0;
        return mAttivo;
    }
    ~SolaLetturaProva() {
        if (mChmod) {
            chmod(mPercorso.toLocal8Bit().constData(), 0700);
        } else if (mAttivo) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), mPercorso});
        }
    }

  private:
    QString mPercorso;
    bool mAttivo = false;
    bool mChmod = false;
};
