#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>

// What the print system says about itself before a printout: whether it runs, its printers,
// the default one, that printer's state and its default paper.
struct StatoSistemaStampa {
    bool servizioAttivo = false;
    QStringList stampanti;
    QString predefinita; // empty when no printer is set as the default
    // The printer an environment variable asks for (LPDEST, else PRINTER), and which variable.
    QString richiesta;
    QString variabile;
    bool accettaLavori = true;
    bool ferma = false;
    QPageSize carta;   // invalid when the printer does not say
    QMarginsF margini; // of the portrait page, in points: outside them the printer cannot print
};

// How the print system answered a finished document.
struct EsitoInvio {
    enum Motivo { Inviato, ServizioSpento, NonAccetta, Altro };
    Motivo motivo = Inviato;
    QString messaggio; // the system's own words, when it gave some
};

// The print system: asked at the start of each printout, handed the finished document (a PDF
// file) at its end.
class SistemaStampa {
  public:
    virtual ~SistemaStampa() = default;
    virtual StatoSistemaStampa Stato() = 0;
    virtual EsitoInvio Invia(const QString& stampante, const QString& filePdf,
                             const QString& nomeLavoro) = 0;
};

// The printer a printout goes to, ready to take it.
struct StampantePronta {
    QString nome;
    QPageSize carta;
    QMarginsF margini; // points, portrait
};

// The default printer when it can take a printout now; otherwise throws the printer's failure
// naming the cause and what to do.
StampantePronta VerificaPredefinita(const StatoSistemaStampa& stato);
// Throws the printer's failure when `esito` is a refusal of the document sent to `stampante`.
void VerificaInvio(const EsitoInvio& esito, const QString& stampante);

// The system's print service, or what a test installed.
SistemaStampa& sistemaStampa();
// Installs `sistema` (not owned) in place of the real one; nullptr puts the real one back.
void impostaSistemaStampa(SistemaStampa* sistema);
