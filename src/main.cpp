// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ConversioneAvvio.h"
#include "shell/CopiaDelGiorno.h"
#include "shell/Icona.h"
#include "shell/Modulo1.h"
#include "shell/frm_Avvio.h"
#include "store/BloccoLibro.h"
#include "store/OrigineRecord.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Taccuvelo"));
    QApplication::setWindowIcon(IconaProgramma());
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));

    // Qt's own texts (context menus, standard buttons) in Italian.
    QTranslator traduzioneQt;
    if (traduzioneQt.load(QStringLiteral("qtbase_it"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&traduzioneQt);
    }

    try {
        PreparaLibroUtente();
    } catch (const ErroreTaccuvelo& e) {
        GestisciErrore(e.record());
        return 1;
    }
    OffriConversioneAccess(PercorsoDatabase());
    // Says the book is in use, to a restore; a second window on the book goes on without it.
    QLockFile blocco(BloccoProgramma(PercorsoDatabase()));
    blocco.tryLock(0);
    frm_Avvio finestra(PercorsoDatabase());
    QObject::connect(&finestra, &frm_Avvio::fineProgramma, &app, [] { QApplication::exit(0); });
    finestra.carica();
    finestra.show();
    CopiaDelGiorno copia(PercorsoDatabase());
    copia.avvia(&finestra);
    return QApplication::exec();
}
