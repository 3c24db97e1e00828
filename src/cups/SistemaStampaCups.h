// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/SistemaStampa.h"

// The system's print service through libcups: the server that cupsServer() names.
class SistemaStampaCups final : public SistemaStampa {
  public:
    StatoSistemaStampa Stato() override;
    EsitoInvio Invia(const QString& stampante, const QString& filePdf, const QString& nomeLavoro,
                     const OpzioniLavoro& opzioni) override;
};
