// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// A word of `pdftotext -bbox`, in inches from the page's top-left corner.
struct Parola {
    QString testo;
    double x;
    double y;
    double xFine;
    double yFine;
};
struct PaginaPdf {
    double larghezza; // inches
    double altezza;
    QList<Parola> parole;
};

// The pages of a PDF file as pdftotext reads them; empty when it cannot.
QList<PaginaPdf> leggiPdf(const QString& pdf);
// The first word of the page that reads `testo`, or nullptr.
const Parola* trova(const PaginaPdf& p, const QString& testo);
