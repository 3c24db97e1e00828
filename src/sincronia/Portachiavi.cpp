// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/Portachiavi.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString Servizio = QStringLiteral("taccuvelo");

// Runs a job to its end.
bool esegui(QKeychain::Job& lavoro, QString& errore) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    lavoro.setAutoDelete(false);
    lavoro.setInsecureFallback(false);
    // finished is connected before start, so a job that ends at once still stops the loop. While
    // it waits, the local loop goes on handling other events.
    QEventLoop attesa;
    QObject::connect(&lavoro, &QKeychain::Job::finished, &attesa, &QEventLoop::quit);
    lavoro.start();
    attesa.exec();
    if (lavoro.error() != QKeychain::NoError) {
        errore = lavoro.errorString();
        return false;
    }
    return true;
}

} // namespace

namespace Portachiavi {

bool scrivi(const QString& chiave, const QString& password, QString& errore) {
    QKeychain::WritePasswordJob lavoro(Servizio);
    lavoro.setKey(chiave);
    lavoro.setTextData(password);
    return esegui(lavoro, errore);
}

// Any failure gives nullopt, including a key that is not stored, and errore says why.
std::optional<QString> leggi(const QString& chiave, QString& errore) {
    QKeychain::ReadPasswordJob lavoro(Servizio);
    lavoro.setKey(chiave);
    if (!esegui(lavoro, errore)) {
        return std::nullopt;
    }
    return lavoro.textData();
}

// The outcome is ignored, so removing a key that was never stored reports nothing.
void togli(const QString& chiave) {
    QKeychain::DeletePasswordJob lavoro(Servizio);
    lavoro.setKey(chiave);
    QString errore;
    esegui(lavoro, errore);
}

} // namespace Portachiavi
