// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/FileABlocchi.h"

#include "scambio/Lettura.h"

#include <QFileInfo>

// The size is read once, here. Later reads stop at it even if the file grows, and a file that
// shrinks is refused.
FileABlocchi::FileABlocchi(const QString& percorso, std::function<void()> traBlocchi)
    : mPercorso(percorso), mFile(percorso), mTraBlocchi(std::move(traBlocchi)) {
    if (!QFileInfo(percorso).isFile()) {
        IngressoNonValido(QStringLiteral("Impossibile trovare il file '%1'.").arg(percorso));
    }
    if (!mFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(percorso));
    }
    mMisura = mFile.size();
}

bool FileABlocchi::aggiungi(QByteArray& buffer) {
    if (mLetti >= mMisura) {
        return false;
    }
    // At most Blocco, 256 KiB. For example, a 600 KiB file gives 256, 256 and 88 KiB, and then
    // false.
    const qint64 voluti = std::min(Blocco, mMisura - mLetti);
    const qsizetype prima = buffer.size();
    // The buffer is grown before reading, and the bytes go into its new tail. If a read fails, the
    // buffer keeps that larger size.
    buffer.resize(prima + voluti);
    qint64 letti = 0;
    while (letti < voluti) {
        const qint64 n = mFile.read(buffer.data() + prima + letti, voluti - letti);
        if (n < 0) {
            IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(mPercorso));
        }
        if (n == 0) {
            IngressoNonValido(QStringLiteral("Il file da importare è stato accorciato da un "
                                             "altro programma durante la lettura. La rubrica "
                                             "resta com'era."));
        }
        letti += n;
    }
    mLetti += voluti;
    if (mTraBlocchi) {
        mTraBlocchi();
    }
    return true;
}

void FileABlocchi::riavvolgi() {
    if (!mFile.seek(0)) {
        IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(mPercorso));
    }
    // Only the count of bytes read is reset. The size taken at opening still bounds the second
    // reading.
    mLetti = 0;
}
