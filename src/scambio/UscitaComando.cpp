// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/UscitaComando.h"

#include <QByteArray>

void Scrivi(std::FILE* dove, const QString& testo) {
    // The byte count comes from the QByteArray itself, so the whole encoded text is written,
    // whatever it contains.
    const QByteArray utf8 = testo.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), dove);
    std::fflush(dove);
}

int UsoSbagliatoDetto(const QString& messaggio) {
    // The message is followed by a line pointing to --help. The caller returns the result as the
    // exit code 2.
    Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\nPer l'aiuto: taccuvelo-scambio --help\n")
                       .arg(messaggio));
    return UsoErrato;
}

QString Indirizzi(qint64 n) {
    // Only exactly 1 takes the singular, so 0 gives "0 indirizzi".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("indirizzo")
                                                     : QStringLiteral("indirizzi"));
}
