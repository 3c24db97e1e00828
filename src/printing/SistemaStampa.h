// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// What the print system says about itself before a printout: whether it runs, its printers,
// the default one, that printer's state and its default paper.
struct StatoSistemaStampa {
    bool servizioAttivo = false;
    bool servizioInstallato = true; // false: no print server on this machine, none named elsewhere
    bool nonRisponde = false;       // it runs but did not answer in time
    QStringList stampanti;
    QString predefinita; // empty when no printer is set as the default
    // The printer an environment variable asks for (LPDEST, else PRINTER), and which variable.
    QString richiesta;
    QString variabile;
    bool accettaLavori = true;
    bool ferma = false;
    QPageSize carta;   // invalid when the printer does not say
    QMarginsF margini; // of the portrait page, in points: outside them the printer cannot print
    // The printer turns a landscape page onto its paper clockwise, not anticlockwise.
    bool orizzontaleOrario = false;
    // The printer's margins on A4 paper (points), whatever its default paper; none when it
    // does not say.
    std::optional<QMarginsF> marginiA4;
};

// Options of one job (IPP names and values), over the user's own choices for the printer.
using OpzioniLavoro = QList<std::pair<QByteArray, QByteArray>>;

// How the print system answered a finished document.
struct EsitoInvio {
    enum Motivo {
        Inviato,
        ServizioSpento,
        NonRisponde,
        NonAccetta,
        Altro,
        Fermo,     // taken, then stopped or held at the printer
        Annullato, // taken, then aborted at the printer
    };
    Motivo motivo = Inviato;
    QString messaggio; // the system's or the printer's own words, when it gave some
};

// The print system: asked at the start of each printout, handed the finished document (a PDF
// file) at its end.
class SistemaStampa {
  public:
    virtual ~SistemaStampa() = default;
    virtual StatoSistemaStampa Stato() = 0;
    virtual EsitoInvio Invia(const QString& stampante, const QString& filePdf,
                             const QString& nomeLavoro, const OpzioniLavoro& opzioni) = 0;
};

// The print system's state and its answer to a document, asked off the window's thread: a
// service that takes too long is told as one that does not answer.
StatoSistemaStampa ChiediStato();
EsitoInvio ConsegnaDocumento(const QString& stampante, const QString& filePdf,
                             const QString& nomeLavoro, const OpzioniLavoro& opzioni = {});

// The printer a printout goes to, ready to take it.
struct StampantePronta {
    QString nome;
    QPageSize carta;
    QMarginsF margini; // points, portrait
    bool orizzontaleOrario = false;
    std::optional<QMarginsF> marginiA4;
};

// The default printer when it can take a printout now; otherwise throws the printer's failure
// naming the cause and what to do.
StampantePronta VerificaPredefinita(const StatoSistemaStampa& stato);
// Throws the printer's failure when `esito` is a refusal of the document sent to `stampante`.
void VerificaInvio(const EsitoInvio& esito, const QString& stampante);

// The system's print service, or what a test installed. The real one lives in a module of its
// own, loaded at the first printout; throws the printer's failure when it cannot be loaded.
SistemaStampa& sistemaStampa();
// Where the module is looked for instead of beside the program; empty puts that back.
void impostaCartellaModuli(const QString& cartella);
// Installs `sistema` (not owned) in place of the real one; nullptr puts the real one back.
void impostaSistemaStampa(SistemaStampa* sistema);
// How long the windows wait for the print system: `fattore` times the usual; 1 puts it back.
void impostaAttesaServizio(double fattore);
