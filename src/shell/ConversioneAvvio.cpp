// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ConversioneAvvio.h"

#include "access/ConversioneAccess.h"
#include "access/IntestazioneAccess.h"
#include "shell/Cursore.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"

#include <QDir>

bool OffriConversioneAccess(const QString& percorso) {
    // When FormatoAccess gives no format, nothing is asked and false is returned.
    const std::optional<QString> formato = FormatoAccess(percorso);
    if (!formato) {
        return false;
    }
    const QString nome = QDir::toNativeSeparators(percorso);
    // Any answer but Sì leaves the file as it is and returns false.
    if (dialoghi().messaggio(
            QStringLiteral("Il file '%1' è una rubrica in formato Access (%2), come la teneva la "
                           "versione precedente del programma.\nConvertirla nel nuovo formato? Il "
                           "file di Access resterà accanto alla nuova rubrica così com'è.")
                .arg(nome, *formato),
            Pulsanti::SiNo, TitoloProgramma) != Risposta::Si) {
        return false;
    }
    EsitoConversione esito;
    // The wait cursor lasts only as long as the conversion. A failure reported through
    // ConGestioneErrori returns false with no completion message.
    const bool fatto = ConGestioneErrori([&] {
        const CursoreAttesa attesa;
        esito = ConvertiLibroAccess(percorso);
    });
    if (!fatto) {
        return false;
    }
    // Example: 1 row with a sender reads "1 riga nella rubrica, e il mittente"; 3 rows without one
    // read "3 righe nella rubrica".
    dialoghi().messaggio(
        QStringLiteral("Conversione completata: %1 %2 nella rubrica%3. Il file di Access è "
                       "conservato come '%4'.")
            .arg(esito.righe)
            .arg(esito.righe == 1 ? QStringLiteral("riga") : QStringLiteral("righe"))
            .arg(esito.mittente ? QStringLiteral(", e il mittente") : QString())
            .arg(QDir::toNativeSeparators(esito.conservato)),
        Pulsanti::Ok, TitoloProgramma);
    return true;
}
