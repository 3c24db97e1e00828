// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/Stampe.h"

#include "printing/SuperficieStampa.h"
#include "shell/Dialoghi.h"
#include "shell/Modulo1.h"
#include "store/OrigineRecord.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Set between a header's title and its date.
const QString Stelle = QStringLiteral("**********");
const QString CourierNew = QStringLiteral("Courier New");
} // namespace

// The lone "yy" becomes "yyyy", while an existing "yyyy" is left alone by the lookarounds:
// "dd/MM/yy" turns into "dd/MM/yyyy".
QString DataBreve(const QLocale& locale, const QDate& data) {
    // A system with no language set (C, POSIX) would write it in English.
    if (locale.language() == QLocale::C) {
        return data.toString(QStringLiteral("dd/MM/yyyy"));
    }
    // The short form with the year in four digits: "13/12/26" would leave the century to guess.
    static const QRegularExpression annoBreve(QStringLiteral("(?<!y)yy(?!y)"));
    QString forma = locale.dateFormat(QLocale::ShortFormat);
    forma.replace(annoBreve, QStringLiteral("yyyy"));
    return locale.toString(data, forma);
}

QString DataDiOggi() {
    return DataBreve(QLocale::system(), QDate::currentDate());
}

void SceltaStampaElenco(OrigineRecord& origine, StatoStampaElenco& stato) {
    const QString risposta = dialoghi().chiedi(TestiStampa::DomandaElenchi,
                                               TestiStampa::TitoloElenchi, QStringLiteral("1"));
    // The answer is read as a number after trimming, so " 2 " or "2.0" picks the full list; text
    // or any other number prints nothing.
    bool numero = false;
    const double scelta = risposta.trimmed().toDouble(&numero);
    if (!numero) {
        return;
    }
    if (scelta == 1.0) {
        StampaElenco(origine, stato);
    } else if (scelta == 2.0) {
        StampaElencoCompleto(origine, stato);
    }
}

// Landscape, 11 points, the header at (0.2, 0) inches.
void StampaElenco(OrigineRecord& origine, StatoStampaElenco& stato) {
    auto superficie = NuovaSuperficieStampa();
    SuperficieStampa& s = *superficie;
    NelDocumento(s, [&] {
        s.ImpostaNomeLavoro(NomiLavoro::Elenco);
        s.ScalaPollici();
        s.ImpostaFont(CourierNew);
        s.ImpostaOrizzontale();
        s.ImpostaGrassetto(false);
        s.ImpostaDimensione(11);
        s.Posiziona(0.2, 0);
        s.StampaRiga(QStringLiteral("STAMPA RUBRICA") + Stelle + DataDiOggi());
        // The source is rewound and the counters reset, so numbering starts at 1 on every
        // printout.
        origine.MuoviPrimo();
        stato.PosizioneY = 0.2;
        stato.NumeroVoce = 0;
        stato.RigheSuPagina = 0;
        while (!origine.FineRecord()) {
            const QString riga = QString::number(stato.NumeroVoce + 1) + QStringLiteral(" ") +
                                 origine.Campo(0) + QStringLiteral(",") + QStringLiteral(" Tel.") +
                                 origine.Campo(2) + QStringLiteral(" ") + origine.Campo(5) +
                                 QStringLiteral(" (") + origine.Campo(6) + QStringLiteral(")");
            // Below the entry before, and below its last piece when it went on a second line.
            const double y = std::max(stato.PosizioneY, s.Y()) + 0.18;
            // The entry's lower edge: the lines it takes when printed from x 0.2, times the line
            // height, below y.
            const double fondo = y + s.RigheDi(0.2, riga) * s.AltezzaRiga();
            // A page holds 40 entries, fewer on paper shorter than A4 or Letter.
            if (stato.RigheSuPagina < 40 &&
                (stato.RigheSuPagina == 0 || fondo <= s.AltezzaStampabile())) {
                ++stato.NumeroVoce;
                ++stato.RigheSuPagina;
                stato.PosizioneY = y;
                s.Posiziona(0.2, stato.PosizioneY);
                s.StampaRiga(riga);
                origine.MuoviSuccessivo();
            } else {
                // The record is not advanced, so the same entry is tried again on the new page,
                // from PosizioneY 0.3.
                stato.RigheSuPagina = 0;
                stato.PosizioneY = 0.3;
                s.NuovaPagina();
            }
        }
        s.FineDocumento();
    });
}

// Portrait, with the header at 11 points and the entries at 10.
void StampaElencoCompleto(OrigineRecord& origine, StatoStampaElenco& stato) {
    auto superficie = NuovaSuperficieStampa();
    SuperficieStampa& s = *superficie;
    NelDocumento(s, [&] {
        s.ImpostaNomeLavoro(NomiLavoro::ElencoCompleto);
        s.ScalaPollici();
        s.ImpostaFont(CourierNew);
        s.ImpostaGrassetto(false);
        s.ImpostaDimensione(11);
        s.Posiziona(0.2, 0.25);
        s.StampaRiga(QStringLiteral("STAMPA RUBRICA CON INDIRIZZI COMPLETI") + Stelle +
                     DataDiOggi());
        s.ImpostaDimensione(10);
        origine.MuoviPrimo();
        // PosizioneY is not reset here: each entry's y comes from the surface's own Y.
        stato.NumeroVoce = 0;
        stato.RigheSuPagina = 0;
        while (!origine.FineRecord()) {
            const QString prima = QString::number(stato.NumeroVoce + 1) + QStringLiteral(" ") +
                                  origine.Campo(0) + QStringLiteral(", ") + origine.Campo(1) +
                                  QStringLiteral(", ") + QStringLiteral(" Tel. ") +
                                  origine.Campo(2);
            const QString seconda = origine.Campo(3) + QStringLiteral(", ") + origine.Campo(4) +
                                    QStringLiteral(", ") + origine.Campo(5) + QStringLiteral(" (") +
                                    origine.Campo(6) + QStringLiteral(")");
            // Where the entry's second line would end: both lines on this page, or a new one.
            // A page holds 30 entries, fewer on paper shorter than A4 or Letter.
            const double y = s.Y() + 0.2;
            const double h = s.AltezzaRiga();
            // Each line takes RigheDi times h; the first line's last row starts 0.15 above the
            // second line. Example: both fitting on one row give fondo = y + 0.15 + h.
            const double fondo =
                y + (s.RigheDi(0.2, prima) - 1) * h + 0.15 + s.RigheDi(0.2, seconda) * h;
            // The first entry of a page is always printed; the 31st, or one whose second line
            // would pass the printable height, goes to a new page.
            if (stato.RigheSuPagina >= 30 ||
                (stato.RigheSuPagina > 0 && fondo > s.AltezzaStampabile())) {
                // A new page without advancing the record, so the same entry comes first on it.
                stato.RigheSuPagina = 0;
                s.NuovaPagina();
            } else {
                ++stato.NumeroVoce;
                ++stato.RigheSuPagina;
                stato.PosizioneY = y;
                s.Posiziona(0.2, stato.PosizioneY);
                s.StampaRiga(prima);
                s.ImpostaX(0.2);
                // The second line starts 0.15 inches below where the first left Y, back at x 0.2.
                s.ImpostaY(s.Y() + 0.15);
                s.StampaRiga(seconda);
                origine.MuoviSuccessivo();
            }
        }
        s.FineDocumento();
    });
}

// False when ConGestioneErrori caught a failure from either list.
bool EseguiSceltaStampaElenco(OrigineRecord& origine, StatoStampaElenco& stato) {
    return ConGestioneErrori([&] { SceltaStampaElenco(origine, stato); });
}
