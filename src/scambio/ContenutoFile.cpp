#include "scambio/ContenutoFile.h"

#include "scambio/Lettura.h"

#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

ContenutoFile::ContenutoFile(const QString& percorso) : mFile(percorso) {
    if (!QFileInfo(percorso).isFile()) {
        IngressoNonValido(QStringLiteral("Impossibile trovare il file '%1'.").arg(percorso));
    }
    if (!mFile.open(QIODevice::ReadOnly)) {
        IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(percorso));
    }
#ifdef Q_OS_LINUX
    if (const qint64 misura = mFile.size(); misura > 0) {
        void* mappa = mmap(nullptr, static_cast<size_t>(misura), PROT_READ,
                           MAP_PRIVATE | MAP_POPULATE, mFile.handle(), 0);
        if (mappa != MAP_FAILED) {
            mMappa = mappa;
            mMisura = misura;
            mDati = QByteArray::fromRawData(static_cast<const char*>(mappa), misura);
            return;
        }
    }
#endif
    mDati = mFile.readAll();
    if (mFile.error() != QFileDevice::NoError) {
        IngressoNonValido(QStringLiteral("Impossibile leggere il file '%1'.").arg(percorso));
    }
}

ContenutoFile::~ContenutoFile() {
    mDati.clear();
#ifdef Q_OS_LINUX
    if (mMappa) {
        munmap(mMappa, static_cast<size_t>(mMisura));
    }
#endif
}
