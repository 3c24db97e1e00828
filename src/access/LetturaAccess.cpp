// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/LetturaAccess.h"

#include "store/Errore.h"

#include <QCoreApplication>

// Built once, on the first call, so the application object must exist by then; the returned
// reference lets callers change the command or the wait before a reader starts.
LettoreAccess& ImpostazioniLettoreAccess() {
    static LettoreAccess impostazioni{QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/taccuvelo-scambio")};
    return impostazioni;
}

// Starts the reader with the verb, the file and the tables wanted, then requires the first record
// to be the list of user tables, which fills mTabelle; anything else kills the reader and throws.
LetturaAccess::LetturaAccess(const QString& file, const QStringList& tabelle) : mFile(file) {
    const LettoreAccess& lettore = ImpostazioniLettoreAccess();
    // Its complaints are in English, and about the library: the rows and the refusals come
    // through its output.
    mProcesso.setStandardErrorFile(QProcess::nullDevice());
    mProcesso.setStandardInputFile(QProcess::nullDevice());
    mProcesso.start(lettore.comando,
                    QStringList{QString::fromLatin1(VerboLettoreAccess), file} + tabelle);
    if (!mProcesso.waitForStarted(lettore.attesaMs)) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Access"),
                 QStringLiteral("Impossibile avviare '%1', che legge i database di Access: %2. "
                                "Reinstallare il programma.")
                     .arg(lettore.comando, mProcesso.errorString()));
    }
    mFlusso.setDevice(&mProcesso);
    mFlusso.setVersion(VersioneFlussoAccess);
    if (leggiVoce() != VoceAccess::Tabelle) {
        danneggiato();
    }
}

// A reader left partway, with tables or rows unread, is killed so that no process outlives this
// object.
LetturaAccess::~LetturaAccess() {
    if (mProcesso.state() != QProcess::NotRunning) {
        mProcesso.kill();
        mProcesso.waitForFinished();
    }
}

bool LetturaAccess::haTabella(const QString& nome) const {
    for (const QString& t : mTabelle) {
        if (t.compare(nome, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Rows the caller did not read are drained first, so a table can be skipped. After Fine, the
// reader gets the usual wait to exit, and every later call returns false.
bool LetturaAccess::prossimaTabella() {
    QStringList riga;
    while (mInTabella) {
        prossima(riga);
    }
    if (mFinito) {
        return false;
    }
    switch (leggiVoce()) {
    case VoceAccess::Tabella:
        mInTabella = true;
        return true;
    case VoceAccess::Fine:
        mFinito = true;
        mProcesso.waitForFinished(ImpostazioniLettoreAccess().attesaMs);
        return false;
    default:
        danneggiato();
    }
}

bool LetturaAccess::prossima(QStringList& riga) {
    if (!mInTabella) {
        return false;
    }
    // Within a table only a row or the table's end may come; any other record counts as a broken
    // stream.
    switch (leggiVoce(&riga)) {
    case VoceAccess::Riga:
        return true;
    case VoceAccess::FineTabella:
        mInTabella = false;
        return false;
    default:
        danneggiato();
    }
}

// The next record, read whole: what the reader sent so far may end halfway through one.
VoceAccess LetturaAccess::leggiVoce(QStringList* riga) {
    // Each pass reads one record inside a transaction. If the bytes run out midway, the commit
    // fails and the stream rewinds to the record's start, and the loop waits for more output.
    for (;;) {
        mFlusso.startTransaction();
        quint8 tipo = 0;
        qint32 numero = 0;
        QString descrizione;
        mFlusso >> tipo;
        switch (VoceAccess(tipo)) {
        case VoceAccess::Tabelle:
            mFlusso >> mTabelle;
            break;
        case VoceAccess::Tabella:
            mFlusso >> mNome >> mColonne >> mNumeroRighe;
            break;
        case VoceAccess::Riga:
            if (riga) {
                mFlusso >> *riga;
            } else {
                // A row where no row is expected, as in prossimaTabella or the constructor, is a
                // broken stream.
                mFlusso.setStatus(QDataStream::ReadCorruptData);
            }
            break;
        case VoceAccess::Errore:
            mFlusso >> numero >> descrizione;
            break;
        case VoceAccess::FineTabella:
        case VoceAccess::Fine:
            break;
        default:
            // A short read of the type byte leaves the status at ReadPastEnd, so an empty buffer
            // (type 0) waits for data. Only an unknown type that was fully read counts as corrupt.
            if (mFlusso.status() == QDataStream::Ok) {
                mFlusso.setStatus(QDataStream::ReadCorruptData);
            }
        }
        if (mFlusso.commitTransaction()) {
            // The refusal becomes an error with the reader's own code and description, after the
            // reader has had time to end or been killed.
            if (VoceAccess(tipo) == VoceAccess::Errore) {
                // Nothing follows a refusal.
                if (!mProcesso.waitForFinished(ImpostazioniLettoreAccess().attesaMs)) {
                    mProcesso.kill();
                    mProcesso.waitForFinished();
                }
                Fallisci(numero, QStringLiteral("Access"), descrizione);
            }
            return VoceAccess(tipo);
        }
        if (mFlusso.status() == QDataStream::ReadCorruptData) {
            danneggiato();
        }
        mFlusso.resetStatus();
        // More is on its way, unless the reader ended or fell silent.
        if (!mProcesso.waitForReadyRead(ImpostazioniLettoreAccess().attesaMs)) {
            // Fails when the reader has exited or stays silent for attesaMs; each pass reads the
            // bytes already buffered before it waits.
            danneggiato();
        }
    }
}

// A reader that crashed, hung, or sent what is no record was stopped by the file.
void LetturaAccess::danneggiato() {
    // Killed and awaited first, so the throw leaves no reader running.
    mProcesso.kill();
    mProcesso.waitForFinished();
    FallisciAccessDanneggiato(mFile);
}
