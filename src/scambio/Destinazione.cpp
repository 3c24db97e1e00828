// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/Destinazione.h"

#include "vcard/Ingresso.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// The file as its folder's real path and its name: the same for every way of writing it.
QString percorsoReale(const QString& file) {
    const QFileInfo info(file);
    const QString cartella = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (cartella.isEmpty() ? info.absolutePath() : cartella) + u'/' + info.fileName();
}

// Where writing `file` goes once its symbolic links are followed, even to a file not there yet.
QString bersaglio(const QString& file) {
    QFileInfo info(file);
    for (int i = 0; i < 40 && info.isSymLink(); ++i) {
        info.setFile(info.symLinkTarget());
    }
    return percorsoReale(info.filePath());
}

// True when writing `file` would replace the book, by any of its names, or a file the database
// engine keeps beside it.
bool sovrascriveRubrica(const QString& file, const QString& archivio) {
    struct stat uscita {};
    struct stat rubrica {};
    if (stat(QFile::encodeName(file).constData(), &uscita) == 0 &&
        stat(QFile::encodeName(archivio).constData(), &rubrica) == 0 &&
        uscita.st_dev == rubrica.st_dev && uscita.st_ino == rubrica.st_ino) {
        return true;
    }
    const QString reale = bersaglio(file);
    const QString realeRubrica = QFileInfo(archivio).exists()
                                     ? QFileInfo(archivio).canonicalFilePath()
                                     : percorsoReale(archivio);
    for (const char* accanto : {"", "-journal", "-wal", "-shm"}) {
        if (reale == realeRubrica + QLatin1String(accanto)) {
            return true;
        }
    }
    return false;
}

} // namespace

void ControllaDestinazione(const QString& file, const QString& archivio, const QString& cosa) {
    if (sovrascriveRubrica(file, archivio)) {
        IngressoNonValido(QStringLiteral("Il file '%1' è il database della rubrica: %2 lo "
                                         "cancellerebbe. Scegliere un altro file.")
                              .arg(file, cosa));
    }
    if (const QFileInfo bersaglio(file); bersaglio.exists() && !bersaglio.isFile()) {
        IngressoNonValido(QStringLiteral("'%1' non è un file normale (è una cartella, un "
                                         "dispositivo o una coda): scegliere un file.")
                              .arg(file));
    }
}
