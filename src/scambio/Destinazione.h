// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Refuses a file to write that is the book `archivio` itself (by any name, or a file the engine
// keeps beside it) or no regular file (a device, a pipe or a folder would be replaced); `cosa`
// is what writing it would be called.
void ControllaDestinazione(const QString& file, const QString& archivio, const QString& cosa);
