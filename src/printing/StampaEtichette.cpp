// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/StampaEtichette.h"

#include "printing/SistemaStampa.h"
#include "printing/SuperficieStampa.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {
// 72 points make 25.4 mm, one inch.
constexpr double MmPerPunto = 25.4 / 72.0;
// Labels named in a message; the rest are counted.
constexpr int EtichetteNominate = 5;

// Italian style, one decimal: 14.17 points gives "5,0 mm".
QString mm(double punti) {
    return QLocale(QLocale::Italian).toString(punti * MmPerPunto, 'f', 1) + QStringLiteral(" mm");
}

// A4 at actual size: the paper the layout is for, no scaling to the printable area, upright.
const OpzioniLavoro SuA4{
    {"media", "iso_a4_210x297mm"},  {"PageSize", "A4"},
    {"print-scaling", "none"},      {"fit-to-page", "false"},
    {"orientation-requested", "3"}, {"number-up", "1"},
};

// Names at most five labels and counts the rest: with 8 cut, five are named followed by "e altre
// 3". Never returns.
[[noreturn]] void margineTaglia(const QString& stampante, const QMarginsF& m,
                                const QList<EtichettaStampata>& tagliate) {
    QStringList nomi;
    for (qsizetype i = 0; i < tagliate.size() && i < EtichetteNominate; ++i) {
        const EtichettaStampata& e = tagliate[i];
        nomi << QStringLiteral("foglio %1, etichetta %2 (%3)")
                    .arg(e.foglio)
                    .arg(e.numero)
                    .arg(e.chi);
    }
    if (tagliate.size() > EtichetteNominate) {
        nomi << QStringLiteral("e altre %1").arg(tagliate.size() - EtichetteNominate);
    }
    FallisciStampante(
        QStringLiteral("La stampante \"%1\" non stampa vicino ai bordi del foglio A4 (margini: "
                       "sinistro %2, superiore %3, destro %4, inferiore %5): taglierebbe il "
                       "testo di %6 %7: %8. La stampa non è stata inviata. Scegliere un foglio "
                       "di etichette con i bordi più ampi, oppure scrivere le etichette in un "
                       "PDF (--pdf) e guardarle prima di stamparle da un altro programma.")
            .arg(stampante, mm(m.left()), mm(m.top()), mm(m.right()), mm(m.bottom()))
            .arg(tagliate.size())
            .arg(tagliate.size() == 1 ? QStringLiteral("etichetta") : QStringLiteral("etichette"),
                 nomi.join(QStringLiteral("; "))));
}
} // namespace

QList<EtichettaStampata> EtichetteTagliateDaiMargini(const QList<EtichettaStampata>& stampate,
                                                     const QMarginsF& margini) {
    // The free area is built in millimetres, so the labels' text rectangles and
    // LarghezzaA4/AltezzaA4 are read in millimetres too; with 5 mm margins all round and a 210 mm
    // width it runs from 5 to 205 mm across.
    const QRectF libera(margini.left() * MmPerPunto, margini.top() * MmPerPunto,
                        LarghezzaA4 - (margini.left() + margini.right()) * MmPerPunto,
                        AltezzaA4 - (margini.top() + margini.bottom()) * MmPerPunto);
    QList<EtichettaStampata> tagliate;
    for (const EtichettaStampata& e : stampate) {
        // contains asks for the whole rectangle inside, so a text that only touches a margin
        // counts as cut.
        if (!libera.contains(e.testo)) {
            tagliate << e;
        }
    }
    return tagliate;
}

QList<EtichettaStampata> StampaEtichette(const FoglioInPdf& fogli,
                                         const QList<QStringList>& etichette,
                                         const QString& titolo) {
    // The printer is checked before anything is written, so a printer that cannot print now fails
    // with no file made.
    const StampantePronta pronta = VerificaPredefinita(ChiediStato());
    // The folder and the PDF in it go away when the function returns, after ConsegnaDocumento has
    // had the file.
    QTemporaryDir cartella;
    QFile file(cartella.filePath(QStringLiteral("etichette.pdf")));
    if (!cartella.isValid() || !file.open(QIODevice::WriteOnly)) {
        FallisciStampante(QStringLiteral("Impossibile preparare la stampa: la cartella dei file "
                                         "temporanei non è scrivibile."));
    }
    const QList<EtichettaStampata> stampate = fogli.scrivi(etichette, file, titolo);
    // A write that failed inside scrivi shows up here, through flush or the file's error.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        FallisciStampante(QStringLiteral("Impossibile preparare la stampa: il documento non è "
                                         "stato scritto (%1).")
                              .arg(file.errorString()));
    }
    // Closed before its name is handed over, so the PDF on disk is complete.
    file.close();
    // A printer that does not say its margins on A4 is taken at its margins on its own paper
    // when that is A4 too; otherwise nothing is known to check.
    std::optional<QMarginsF> margini = pronta.marginiA4;
    if (!margini && pronta.carta.isEquivalentTo(QPageSize(QPageSize::A4))) {
        margini = pronta.margini;
    }
    // With no margins known the document goes out unchecked.
    if (margini) {
        if (const auto tagliate = EtichetteTagliateDaiMargini(stampate, *margini);
            !tagliate.isEmpty()) {
            margineTaglia(pronta.nome, *margini, tagliate);
        }
    }
    // SuA4 asks for A4 at actual size; a refusal throws through VerificaInvio, so the labels are
    // returned only once the printer took them.
    VerificaInvio(ConsegnaDocumento(pronta.nome, file.fileName(), titolo, SuA4), pronta.nome);
    return stampate;
}
