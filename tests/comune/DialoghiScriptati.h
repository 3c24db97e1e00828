// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/Dialoghi.h"

#include <QList>
#include <QString>
#include <QStringList>

// Dialogs for tests: answers come from a queue, every box shown is recorded.
// Installed on construction, the real ones put back on destruction.
class DialoghiScriptati final : public Dialoghi {
  public:
    struct Box {
        enum Tipo { Messaggio, Domanda } tipo;
        QString testo;
        QString titolo;
        Pulsanti pulsanti = Pulsanti::Ok;
        QString rispostaProposta;
        // objectName of the window the box belongs to (empty: none).
        QString finestra;
    };

    DialoghiScriptati();
    ~DialoghiScriptati() override;

    void rispondi(Risposta r) { mRisposte << r; }
    void rispondiTesto(const QString& t) { mTesti << t; }

    Risposta messaggio(const QString& testo, Pulsanti pulsanti, const QString& titolo) override;
    QString chiedi(const QString& domanda, const QString& titolo, const QString& risposta) override;

    QList<Box> boxes;
    // Boxes shown with no scripted answer left (answered with the last button).
    int senzaRisposta = 0;
    int risposteRimaste() const { return static_cast<int>(mRisposte.size() + mTesti.size()); }

    // Titles of the boxes shown, in order (most messages stand in the title).
    QStringList titoli() const;

  private:
    QList<Risposta> mRisposte;
    QStringList mTesti;
};
