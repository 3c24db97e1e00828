// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Types a text as key events, one key a character: '\n' is Enter, '\b' is Backspace, accented
// letters and other characters as the keyboard would send them.
void Digita(QWidget* w, const QString& testo);

// Runs `passo` on the modal window as soon as one is open (from the event loop of whatever
// opened it).
void QuandoModale(std::function<void(QWidget*)> passo);
