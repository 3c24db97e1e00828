// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CampiFinestra.h"

#include "shell/Aspetto.h"
#include "shell/Geometria.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <algorithm>

QString NomeIndicizzato(const char* nome, int n) {
    // Example: "txtMitt" and 2 give "txtMitt(2)", the name frmMittente gives its third editor.
    return QStringLiteral("%1(%2)").arg(QLatin1String(nome)).arg(n);
}

QLabel* EtichettaCampo(QWidget* genitore, int n, const QString& testo, const QRect& postoTwip) {
    auto* etichetta = new EtichettaInAlto(testo, genitore);
    etichetta->setObjectName(NomeIndicizzato("Label1", n));
    PosizionaTwip(etichetta, postoTwip);
    etichetta->setFont(Carattere(QStringLiteral("Courier New"), 12, true));
    return etichetta;
}

// One pixel below the box's top edge the capitals' ink begins, the same in every label.
int EtichettaInAlto::lineaDiBase() const {
    const QFontMetrics fm(font());
    // The ink height of the capitals "CO" gives every label the same baseline. A text reaching
    // higher, such as an accented capital, pushes its own baseline down so its top stays inside
    // the box.
    const int maiuscole = -fm.tightBoundingRect(QStringLiteral("CO")).top();
    return 1 + std::max(maiuscole, -fm.tightBoundingRect(text()).top());
}

QRect EtichettaInAlto::rettangoloTesto() const {
    // The tight box is measured from a baseline at y 0, so moving it down by lineaDiBase puts it
    // where paintEvent draws.
    return QFontMetrics(font()).tightBoundingRect(text()).translated(0, lineaDiBase());
}

void EtichettaInAlto::paintEvent(QPaintEvent*) {
    QPainter pittore(this);
    pittore.setFont(font());
    pittore.setPen(palette().color(foregroundRole()));
    // Drawn at x 0 on the computed baseline, whatever QLabel's alignment and margins say.
    pittore.drawText(0, lineaDiBase(), text());
}
