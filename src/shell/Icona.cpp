// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Icona.h"

#include <QPixmap>

#include "shell/telefono16.xpm"
#include "shell/telefono32.xpm"

// The 32-pixel image is added before the 16-pixel one; QIcon picks the size that best fits each
// request.
QIcon IconaProgramma() {
    QIcon icona;
    icona.addPixmap(QPixmap(telefono32_xpm));
    icona.addPixmap(QPixmap(telefono16_xpm));
    return icona;
}
