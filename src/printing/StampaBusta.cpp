#include "printing/Stampe.h"

#include "printing/SuperficieStampa.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"

namespace {
const QString CourierNew = QStringLiteral("Courier New");
} // namespace

void StampaBusta(OrigineRecord& origine, FormaBusta forma) {
    const QString intestazione =
        dialoghi().chiedi(TestiStampa::DomandaIntestazione, QString(), QString());
    if (intestazione.isEmpty()) {
        dialoghi().messaggio(QString(), Pulsanti::Ok, TestiStampa::OperazioneAnnullata);
        return;
    }
    if (intestazione.toUcs4().size() > TestiStampa::LunghezzaMassimaIntestazione) {
        if (forma == FormaBusta::Ricerca) {
            dialoghi().messaggio(TestiStampa::IntestazioneTroppoLunga, Pulsanti::Ok,
                                 TitoloProgramma);
        } else {
            dialoghi().messaggio(QString(), Pulsanti::Ok, TestiStampa::IntestazioneTroppoLunga);
        }
        return;
    }
    auto superficie = NuovaSuperficieStampa();
    SuperficieStampa& s = *superficie;
    NelDocumento(s, [&] {
        s.ImpostaNomeLavoro(NomiLavoro::Busta);
        s.ImpostaBusta();
        s.ScalaPollici();
        s.ImpostaFont(CourierNew);
        s.ImpostaGrassetto(false);
        s.ImpostaDimensione(10);
        s.Posiziona(1.25, 1.5);
        s.StampaRiga(forma == FormaBusta::Elenco ? intestazione.toUpper() : intestazione);
        s.ImpostaX(1.25);
        s.ImpostaY(s.Y() + 0.2);
        s.StampaRiga(origine.Campo(0));
        s.ImpostaX(1.25);
        s.ImpostaY(s.Y() + 0.2);
        s.StampaRiga(origine.Campo(3));
        s.ImpostaX(1.25);
        s.ImpostaY(s.Y() + 0.2);
        s.StampaRiga(origine.Campo(4) + QStringLiteral(" ") + origine.Campo(5) +
                     QStringLiteral(" (") + origine.Campo(6) + QStringLiteral(")"));
        s.FineDocumento();
    });
}

void StampaMittente(OrigineRecord& origine) {
    if (!origine.HaRecordCorrente()) {
        FallisciStampante(QStringLiteral("Non c'è un mittente da stampare: la tabella Mittente "
                                         "del database è vuota. Inserirlo con \"Inserisci "
                                         "mittente\" e ripetere la stampa."));
    }
    auto superficie = NuovaSuperficieStampa();
    SuperficieStampa& s = *superficie;
    NelDocumento(s, [&] {
        s.ImpostaNomeLavoro(NomiLavoro::Mittente);
        s.ImpostaBusta();
        s.ScalaPollici();
        s.ImpostaFont(CourierNew);
        s.ImpostaGrassetto(false);
        s.ImpostaDimensione(10);
        s.Posiziona(1.75, 0.15);
        s.StampaRiga(origine.Campo(0));
        s.ImpostaX(1.75);
        s.ImpostaY(s.Y() + 0.15);
        s.StampaRiga(origine.Campo(1));
        s.ImpostaX(1.75);
        s.ImpostaY(s.Y() + 0.15);
        s.StampaRiga(origine.Campo(2) + QStringLiteral(" ") + origine.Campo(3) +
                     QStringLiteral(" (") + origine.Campo(4) + QStringLiteral(")"));
        s.FineDocumento();
    });
}

bool EseguiStampaBusta(OrigineRecord& origine, FormaBusta forma) {
    return ConGestioneErrori([&] { StampaBusta(origine, forma); });
}

bool EseguiStampaMittente(OrigineRecord& origine) {
    return ConGestioneErrori([&] { StampaMittente(origine); });
}
