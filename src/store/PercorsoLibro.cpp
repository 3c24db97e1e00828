// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/PercorsoLibro.h"

#include "store/Errore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString NomeLibro = QStringLiteral("Rubrica.mdb");

QString accantoAlProgramma() {
    return QCoreApplication::applicationDirPath() + u'/' + NomeLibro;
}

QString libroIn(const QString& dati) {
    return QDir::cleanPath(dati + QStringLiteral("/taccuvelo/") + NomeLibro);
}

// The user's own: under $XDG_DATA_HOME when that is an absolute path (a relative one would
// move the book with the current folder) that does not lead to the delivered empty book, which
// every new user copies; else under ~/.local/share.
QString libroUtente(const QString& consegnato) {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(xdg)) {
        const QFileInfo libro(libroIn(xdg));
        if (!libro.exists() ||
            libro.canonicalFilePath() != QFileInfo(consegnato).canonicalFilePath()) {
            return libro.filePath();
        }
    }
    return libroIn(QDir::homePath() + QStringLiteral("/.local/share"));
}

} // namespace

QString LibroConsegnato() {
    const QString consegnato = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/taccuvelo/") + NomeLibro);
    return QFileInfo(consegnato).isFile() ? consegnato : QString();
}

QString PercorsoDatabase() {
    const QString accanto = accantoAlProgramma();
    const QString consegnato = LibroConsegnato();
    if (QFileInfo::exists(accanto) || consegnato.isEmpty()) {
        return accanto;
    }
    return libroUtente(consegnato);
}

void PreparaLibroUtente() {
    const QString libro = PercorsoDatabase();
    const QString consegnato = LibroConsegnato();
    if (libro == accantoAlProgramma() || consegnato.isEmpty() || QFileInfo::exists(libro)) {
        return;
    }
    const QString cartella = QFileInfo(libro).absolutePath();
    const QString provvisorio =
        libro + QStringLiteral(".nuovo-%1").arg(QCoreApplication::applicationPid());
    // Copied under another name and renamed: a start cut short leaves no half a book.
    const bool fatto =
        QDir().mkpath(cartella) && QFile::copy(consegnato, provvisorio) &&
        QFile::setPermissions(provvisorio, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        QFile::rename(provvisorio, libro);
    QFile::remove(provvisorio);
    // Another start of the program or the command may have made it meanwhile.
    if (!fatto && !QFileInfo::exists(libro)) {
        Fallisci(CodiceErrore::FileMancante, QStringLiteral("Rubrica"),
                 QStringLiteral("Impossibile creare la rubrica '%1' dalla rubrica vuota '%2': "
                                "la cartella non esiste o non accetta scritture.")
                     .arg(libro, consegnato));
    }
}
