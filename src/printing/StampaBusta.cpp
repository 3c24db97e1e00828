// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/Stampe.h"

#include "printing/SuperficieStampa.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"

namespace {
// The font every envelope line is printed in.
const QString CourierNew = QStringLiteral("Courier New");

// A printout on the envelope in Courier New 10: the lines from (x, y), each one `passo` inches
// below the one before, every one at x.
void SuBusta(const QString& nomeLavoro, double x, double y, double passo,
             const QStringList& righe) {
    auto superficie = NuovaSuperficieStampa();
    SuperficieStampa& s = *superficie;
    NelDocumento(s, [&] {
        s.ImpostaNomeLavoro(nomeLavoro);
        s.ImpostaBusta();
        s.ScalaPollici();
        s.ImpostaFont(CourierNew);
        s.ImpostaGrassetto(false);
        s.ImpostaDimensione(10);
        s.Posiziona(x, y);
        // The first line goes at (x, y); each later one goes back to x and passo inches below
        // wherever Y stood after the line before, so with x 1.25 and passo 0.2 the second line
        // starts at x 1.25, 0.2 below.
        for (qsizetype i = 0; i < righe.size(); ++i) {
            if (i > 0) {
                s.ImpostaX(x);
                s.ImpostaY(s.Y() + passo);
            }
            s.StampaRiga(righe[i]);
        }
        s.FineDocumento();
    });
}
} // namespace

// Example: cap "00100", citta "Roma", provincia "RM" give the third line "00100 Roma (RM)"; empty
// fields still leave their spaces and brackets.
QStringList RigheIndirizzo(const QString& nome, const QString& via, const QString& cap,
                           const QString& citta, const QString& provincia) {
    return {nome, via,
            cap + QStringLiteral(" ") + citta + QStringLiteral(" (") + provincia +
                QStringLiteral(")")};
}

// Rubrica's fields 0, 3, 4, 5, 6 as name, street, postcode, city, province; Mittente's are 0 to 4
// in that order.
QStringList IndirizzoDellaRiga(const OrigineRecord& origine) {
    return RigheIndirizzo(origine.Campo(0), origine.Campo(3), origine.Campo(4), origine.Campo(5),
                          origine.Campo(6));
}

QStringList IndirizzoDelMittente(const OrigineRecord& origine) {
    return RigheIndirizzo(origine.Campo(0), origine.Campo(1), origine.Campo(2), origine.Campo(3),
                          origine.Campo(4));
}

void StampaBusta(OrigineRecord& origine, FormaBusta forma) {
    const QString intestazione =
        dialoghi().chiedi(TestiStampa::DomandaIntestazione, QString(), QString());
    // An empty heading stops here, before any document is opened, so nothing reaches the printer.
    if (intestazione.isEmpty()) {
        dialoghi().messaggio(QString(), Pulsanti::Ok, TestiStampa::OperazioneAnnullata);
        return;
    }
    // Counted in code points, not UTF-16 units, so a character outside the BMP counts once; 44
    // passes, 45 is refused.
    if (intestazione.toUcs4().size() > TestiStampa::LunghezzaMassimaIntestazione) {
        // The two forms pass the warning and the title to messaggio in swapped places.
        if (forma == FormaBusta::Ricerca) {
            dialoghi().messaggio(TestiStampa::IntestazioneTroppoLunga, Pulsanti::Ok,
                                 TitoloProgramma);
        } else {
            dialoghi().messaggio(QString(), Pulsanti::Ok, TestiStampa::IntestazioneTroppoLunga);
        }
        return;
    }
    // The heading, upper-cased only in the list form, is the first of four lines printed from
    // (1.25, 1.5) inches, 0.2 inches apart.
    SuBusta(NomiLavoro::Busta, 1.25, 1.5, 0.2,
            QStringList{forma == FormaBusta::Elenco ? intestazione.toUpper() : intestazione} +
                IndirizzoDellaRiga(origine));
}

void StampaMittente(OrigineRecord& origine) {
    // With no current row, the failure is raised before any document is opened.
    if (!origine.HaRecordCorrente()) {
        FallisciStampante(QStringLiteral("Non c'è un mittente da stampare: la tabella Mittente "
                                         "del database è vuota. Inserirlo con \"Inserisci "
                                         "mittente\" e ripetere la stampa."));
    }
    // Three lines from (1.75, 0.15) inches, 0.15 apart, high on the envelope.
    SuBusta(NomiLavoro::Mittente, 1.75, 0.15, 0.15, IndirizzoDelMittente(origine));
}

// False when ConGestioneErrori caught a failure.
bool EseguiStampaBusta(OrigineRecord& origine, FormaBusta forma) {
    return ConGestioneErrori([&] { StampaBusta(origine, forma); });
}

bool EseguiStampaMittente(OrigineRecord& origine) {
    return ConGestioneErrori([&] { StampaMittente(origine); });
}
