// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

enum class Pulsanti { Ok, OkAnnulla, SiNo };
enum class Risposta { Ok, Annulla, Si, No };

// Message boxes and input boxes, the only way windows talk to the user in a box.
// The program uses the real ones; tests install scripted ones.
class Dialoghi {
  public:
    virtual ~Dialoghi() = default;
    // A message box; an empty title shows the program's title.
    virtual Risposta messaggio(const QString& testo, Pulsanti pulsanti, const QString& titolo) = 0;
    // An input box; Cancel gives an empty answer.
    virtual QString chiedi(const QString& domanda, const QString& titolo,
                           const QString& risposta) = 0;
};

// The dialogs in use. Until one is installed, the real ones.
Dialoghi& dialoghi();
// Installs `d` (not owned) in place of the real dialogs; nullptr puts the real ones back.
void impostaDialoghi(Dialoghi* d);

// The window whose step is running: the one that took the user's last key or click. Every box
// belongs to it and opens centred over it; while it is hidden (closed, or not yet shown), the
// window that opened it.
void ImpostaFinestraDelPasso(QWidget* finestra);
QWidget* FinestraDelPasso();

// Boxes that bring no title of their own show this.
inline const QString TitoloProgramma = QStringLiteral("Taccuvelo");

class DialoghiVeri final : public Dialoghi {
  public:
    Risposta messaggio(const QString& testo, Pulsanti pulsanti, const QString& titolo) override;
    QString chiedi(const QString& domanda, const QString& titolo, const QString& risposta) override;
};
