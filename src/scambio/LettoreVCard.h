#pragma once

#include "scambio/Lettura.h"

#include <QByteArray>

// Reads vCard 4.0, 3.0 and 2.1 as phones and mail programs write them: folded lines,
// QUOTED-PRINTABLE values with soft line breaks, CHARSET parameters, groups, several TEL or ADR
// (the first of the preferred kind is taken). Throws ErroreTaccuvelo naming the line when the
// file is not a vCard.
class LettoreVCard final {
  public:
    static Lettura leggi(const QByteArray& dati);
};
