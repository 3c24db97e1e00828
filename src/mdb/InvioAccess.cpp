// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdb/InvioAccess.h"

#include "access/FlussoAccess.h"
#include "mdb/FileAccess.h"
#include "store/Errore.h"

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace {

// Standard error caught in a file of its own while it lives: the library's lines about pages it
// could not read, and nothing else, go there.
class LamenteleLibreria {
  public:
    LamenteleLibreria() : mFile(std::tmpfile()) {
        std::fflush(stderr);
        mPrima = dup(STDERR_FILENO);
        if (mFile && mPrima >= 0) {
            dup2(fileno(mFile), STDERR_FILENO);
        }
    }
    ~LamenteleLibreria() {
        std::fflush(stderr);
        if (mPrima >= 0) {
            dup2(mPrima, STDERR_FILENO);
            close(mPrima);
        }
        if (mFile) {
            std::fclose(mFile);
        }
    }
    LamenteleLibreria(const LamenteleLibreria&) = delete;
    LamenteleLibreria& operator=(const LamenteleLibreria&) = delete;

    // True when the library said it failed to read something. Its warning about a column type
    // it does not know is no damage: that value comes empty, as for any such column.
    bool guasto() const {
        std::fflush(stderr);
        if (!mFile) {
            return false;
        }
        std::rewind(mFile);
        char riga[512];
        while (std::fgets(riga, sizeof riga, mFile)) {
            const QByteArray r = QByteArray(riga).toLower();
            if (!r.contains("unsupported data type") && !r.trimmed().isEmpty()) {
                return true;
            }
        }
        return false;
    }

  private:
    std::FILE* mFile;
    int mPrima = -1;
};

} // namespace

int InviaTabelleAccess(const QString& file, const QStringList& tabelle) {
    QFile uscita;
    if (!uscita.open(stdout, QIODevice::WriteOnly)) {
        return 1;
    }
    QDataStream flusso(&uscita);
    flusso.setVersion(VersioneFlussoAccess);
    const LamenteleLibreria lamentele;
    int esito = 0;
    try {
        const FileAccess access(file);
        flusso << quint8(VoceAccess::Tabelle) << access.Tabelle();
        for (const QString& nome : tabelle) {
            if (!access.HaTabella(nome)) {
                continue;
            }
            RigheAccess righe(access, nome);
            flusso << quint8(VoceAccess::Tabella) << righe.nome() << righe.colonne()
                   << righe.numeroRighe();
            QStringList riga;
            while (righe.prossima(riga)) {
                flusso << quint8(VoceAccess::Riga) << riga;
            }
            if (lamentele.guasto()) {
                FallisciAccessDanneggiato(file);
            }
            flusso << quint8(VoceAccess::FineTabella);
        }
        if (lamentele.guasto()) {
            FallisciAccessDanneggiato(file);
        }
        flusso << quint8(VoceAccess::Fine);
    } catch (const ErroreTaccuvelo& e) {
        flusso << quint8(VoceAccess::Errore) << e.record().numero << e.record().descrizione;
        esito = 1;
    }
    uscita.flush();
    return esito;
}
