// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/SistemaStampa.h"
#include "printing/SuperficieStampa.h"

#include <QList>
#include <QPdfWriter>
#include <QPointF>
#include <memory>
#include <vector>

// The surface on a real printer. The pages are kept until FineDocumento and only then painted
// and handed to the printer in one go, so a printout that fails half way sends nothing.
class SuperficieStampante final : public SuperficieStampa {
  public:
    // The default printer of the print system, on its default paper, with (0, 0) at the corner
    // of its printable area. Throws the printer's failure when it cannot take a printout now.
    SuperficieStampante();
    // A PDF file set up by the caller (not owned); (0, 0) is the corner of its page rectangle.
    explicit SuperficieStampante(QPdfWriter* documento);
    ~SuperficieStampante() override;
    SuperficieStampante(const SuperficieStampante&) = delete;
    SuperficieStampante& operator=(const SuperficieStampante&) = delete;

    void FineDocumento() override;
    void Annulla() override;

  protected:
    void disegna(const QString& testo) override;
    void chiudiPagina() override;
    double larghezza(const QString& testo) const override;
    double altezzaRiga() const override;

  private:
    struct Voce {
        QFont font;
        double x;
        double y;
        QString testo;
    };
    struct Pagina {
        bool orizzontale;
        QList<Voce> voci;
    };

    void apriSeChiuso();
    void dipingi(QPdfWriter& documento, const std::vector<Pagina>& pagine);
    // Corner of the printable area on the paper, in inches, for a page so turned.
    QPointF origine(bool orizzontale) const;

    // The printer's page, measured for the layout; the file the print system takes is written
    // only at the end, on the same page.
    std::unique_ptr<QPdfWriter> mPropria;
    QPdfWriter* mStampante = nullptr;
    std::unique_ptr<StampantePronta> mPronta; // the print system's printer, when it is that
    bool mAperto = false;
    std::vector<Pagina> mPagine;
};
