// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"
#include "store/Errore.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

// A row's texts as read from another program's file, in UTF-8, before the book's rules.
using TestiLetti = std::array<std::string, NumeroColonneRubrica>;

// A file that cannot be read as the format says: the message names the line.
[[noreturn]] inline void IngressoNonValido(const QString& descrizione) {
    Fallisci(CodiceErrore::Generico, QStringLiteral("Importazione"), descrizione);
}

// The parts that hold more than blanks, one blank between them: name parts into one name.
template <typename Parti> QString UnisciNonVuoti(const Parti& parti) {
    const auto pieno = [](const QString& p) { return !QStringView(p).trimmed().isEmpty(); };
    const auto n = std::count_if(std::cbegin(parti), std::cend(parti), pieno);
    if (n == 1) {
        return *std::find_if(std::cbegin(parti), std::cend(parti), pieno); // the usual case
    }
    QStringList piene;
    for (const QString& p : parti) {
        if (pieno(p)) {
            piene << p;
        }
    }
    return piene.join(u' ');
}

inline QString UnisciNonVuoti(std::initializer_list<QString> parti) {
    return UnisciNonVuoti<std::initializer_list<QString>>(parti);
}

// Blanks only, as QString::trimmed() tells them, in a UTF-8 text.
inline bool SoloSpazi(std::string_view testo) {
    for (const char c : testo) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromUtf8(testo.data(), static_cast<qsizetype>(testo.size()))
                .trimmed()
                .isEmpty();
        }
        if (c != ' ' && (c < '\t' || c > '\r')) {
            return false;
        }
    }
    return true;
}
