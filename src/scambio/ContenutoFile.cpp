#include "scambio/ContenutoFile.h"

#include "scambio/Lettura.h"

#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A mapped file cut short by another program while it is read: its lost pages raise SIGBUS.
// Nothing is committed before the whole file is read, so the book stays as it was (the engine
// rolls back what was begun when the book is next opened); say so and stop.
void fileAccorciato(int) {
    static const char messaggio[] =
        "taccuvelo-scambio: il file da importare è stato accorciato da un altro programma "
        "durante la lettura. La rubrica resta com'era.\n";
    [[maybe_unused]] const ssize_t scritti = write(STDERR_FILENO, messaggio, sizeof messaggio - 1);
    _exit(1);
}

} // namespace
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
            struct sigaction azione {};
            azione.sa_handler = fileAccorciato;
            sigemptyset(&azione.sa_mask);
            sigaction(SIGBUS, &azione, nullptr);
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
