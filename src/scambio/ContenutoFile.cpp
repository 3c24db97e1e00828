/*
 * Reads a whole file into memory in one pass, 4 MiB at a time, before anything else is done with
 * it. The size is taken once, at opening: a path that is no regular file, a file that cannot be
 * opened or read, or one that ends before that size all stop it through IngressoNonValido.
 */
#include "scambio/ContenutoFile.h"

#include "scambio/Lettura.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 Blocco = qint64(1) << 22;
}

ContenutoFile::ContenutoFile(const QString& percorso, const std::function<void()>& traBlocchi) {
    QFile file(percorso);
    if (!QFileInfo(percorso).isFile()) {
        IngressoNonValido(QStringLiteral("Impossibile trovare il file '%1'.").arg(percorso));
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(percorso));
    }
    const qint64 misura = file.size();
    // Left uninitialized because the loop either fills every byte up to `misura` or stops with an
    // error.
    mDati = QByteArray(misura, Qt::Uninitialized);
    for (qint64 letti = 0; letti < misura;) {
        const qint64 n = file.read(mDati.data() + letti, std::min(Blocco, misura - letti));
        if (n < 0) {
            IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(percorso));
        }
        // A read of 0 before `misura` means the file shrank after its size was taken; without this
        // check the loop would never end.
        if (n == 0) {
            IngressoNonValido(QStringLiteral("Il file da importare è stato accorciato da un "
                                             "altro programma durante la lettura. La rubrica "
                                             "resta com'era."));
        }
        letti += n;
        if (traBlocchi) {
            traBlocchi();
        }
    }
}
