// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's icon: a red desk telephone, 32 x 32 and 16 x 16 pixels, 16 colours.
QIcon IconaProgramma();
