// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/LetturaPdf.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

QList<PaginaPdf> leggiPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A 30-second wait, a failed start or a nonzero exit all give the empty list.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return {};
    }
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<PaginaPdf> pagine;
    static const QRegularExpression pagina(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression parola(QStringLiteral(
        R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
    // Splitting on the closing tag leaves one page opening per part at most; the part after the
    // last page has none and is skipped.
    const QStringList parti = html.split(QStringLiteral("</page>"));
    for (const QString& parte : parti) {
        const auto m = pagina.match(parte);
        if (!m.hasMatch()) {
            continue;
        }
        // pdftotext gives points; dividing by 72 gives inches, so a width of 595.28 becomes about
        // 8.27.
        PaginaPdf pg{m.captured(1).toDouble() / 72, m.captured(2).toDouble() / 72, {}};
        auto it = parola.globalMatch(parte);
        while (it.hasNext()) {
            const auto w = it.next();
            pg.parole << Parola{w.captured(5), w.captured(1).toDouble() / 72,
                                w.captured(2).toDouble() / 72, w.captured(3).toDouble() / 72,
                                w.captured(4).toDouble() / 72};
        }
        pagine << pg;
    }
    return pagine;
}

// Exact match only, in the order pdftotext lists the words; the pointer lives as long as p and its
// words are unchanged.
const Parola* trova(const PaginaPdf& p, const QString& testo) {
    for (const Parola& w : p.parole) {
        if (w.testo == testo) {
            return &w;
        }
    }
    return nullptr;
}
