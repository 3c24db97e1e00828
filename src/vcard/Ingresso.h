#pragma once

#include "store/ArchivioScambio.h"
#include "store/Errore.h"

#include <QString>
#include <array>
#include <string>

// A row's texts as read from another program's file, in UTF-8, before the book's rules.
using TestiLetti = std::array<std::string, NumeroColonneRubrica>;

// A file that cannot be read as the format says: the message names the line.
[[noreturn]] inline void IngressoNonValido(const QString& descrizione) {
    Fallisci(CodiceErrore::Generico, QStringLiteral("Importazione"), descrizione);
}
