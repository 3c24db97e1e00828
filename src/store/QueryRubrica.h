// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The queries over the address rows that the windows and the companion command share.

// The list's query: every row, by surname.
inline const QString QueryElenco = QStringLiteral("select * from Rubrica order by cognome");

// The conditions of a search, one "<column> LIKE ? ESCAPE '\'" a searched column joined by OR:
// the surname only, or surname, activity, street, city and notes in the free search.
QString CriterioPer(bool libera);
// The values bound to CriterioPer's marks: the text, with %, _ and \ made literal, between %.
QStringList ParametriPer(const QString& testo, bool libera);
// The search query for CriterioPer.
QString QueryRicerca(const QString& criterio);

// The rows a search finds, in the list's order.
QString QueryRicercaInElenco(const QString& criterio);
