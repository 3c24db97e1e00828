// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A notification on the user's desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), from "Taccuvelo" with its icon. False,
// and nothing else, when there is no session bus or no service answers within a few seconds.
bool AvvisaDesktop(const QString& titolo, const QString& testo);
