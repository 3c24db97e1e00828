// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/SistemaStampa.h"

#include <QFile>

// A print system with one A4 printer, keeping the last document.
class SistemaCheConserva final : public SistemaStampa {
  public:
    // mCopia is the path that receives a copy of each sent PDF.
    explicit SistemaCheConserva(QString copia) : mCopia(std::move(copia)) {}
    StatoSistemaStampa Stato() override {
        StatoSistemaStampa s;
        s.servizioAttivo = true;
        s.stampanti = {QStringLiteral("Ufficio")};
        s.predefinita = s.stampanti.first();
        s.carta = QPageSize(QPageSize::A4);
        return s;
    }
    EsitoInvio Invia(const QString&, const QString& filePdf, const QString&,
                     const OpzioniLavoro&) override {
        // QFile::copy does not overwrite an existing file, so the previous copy is removed first.
        QFile::remove(mCopia);
        QFile::copy(filePdf, mCopia);
        // The printer, title and options are ignored, and a default EsitoInvio is returned.
        return {};
    }

  private:
    QString mCopia;
};
