#pragma once

#include "printing/SuperficieStampa.h"

#include <QList>
#include <QPrinter>
#include <memory>
#include <vector>

// The surface on a real printer. The pages are kept until FineDocumento and only then painted
// and handed to the printer in one go, so a printout that fails half way sends nothing.
class SuperficieStampante final : public SuperficieStampa {
  public:
    // The system's default printer; with none installed it throws the printer's failure.
    SuperficieStampante();
    // A printer set up by the caller (not owned), e.g. one writing a PDF file.
    explicit SuperficieStampante(QPrinter* stampante);
    ~SuperficieStampante() override;
    SuperficieStampante(const SuperficieStampante&) = delete;
    SuperficieStampante& operator=(const SuperficieStampante&) = delete;

    void FineDocumento() override;
    void Annulla() override;

  protected:
    void disegna(const QString& testo) override;
    void chiudiPagina() override;
    double larghezza(const QString& testo) const override;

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
    void dipingi(const std::vector<Pagina>& pagine);

    std::unique_ptr<QPrinter> mPropria;
    QPrinter* mStampante = nullptr;
    bool mAperto = false;
    std::vector<Pagina> mPagine;
};
