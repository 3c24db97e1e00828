// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/SuperficieStampa.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A line as the recording surface saw it printed.
struct TestoStampato {
    QString testo;
    QString font;
    double dimensione = 0.0;
    bool grassetto = false;
    bool orizzontale = false;
    double x = 0.0;
    double y = 0.0;
    int pagina = 1;
    // The wait cursor was shown while it printed.
    bool inAttesa = false;
    // Its width and the height of its line, in inches.
    double larghezza = 0.0;
    double altezza = 0.0;
};

// One document: its lines, its pages, and how it ended.
struct DocumentoStampato {
    QList<TestoStampato> testi;
    int pagine = 1;
    bool inPollici = false;
    QString nomeLavoro;
    bool consegnato = false; // reached the end of document
    bool annullato = false;  // dropped by a failure
    QStringList righe() const;
    QList<TestoStampato> diPagina(int pagina) const;
};

// Documents printed while it lives; tests look at them after a printout.
class RegistroStampe;

// A surface that prints nothing and records every line into a register.
class SuperficieRegistrata final : public SuperficieStampa {
  public:
    explicit SuperficieRegistrata(RegistroStampe& registro) : mRegistro(registro) {}
    ~SuperficieRegistrata() override;

    void FineDocumento() override;
    void Annulla() override;

  protected:
    void disegna(const QString& testo) override;
    void chiudiPagina() override;

  private:
    DocumentoStampato& documento();

    RegistroStampe& mRegistro;
    int mIndice = -1; // the open document in the register, -1 when none is open
};

// For its lifetime every printout gets a recording surface writing here; the real printer
// comes back when it goes.
class RegistroStampe final {
  public:
    RegistroStampe();
    ~RegistroStampe();
    RegistroStampe(const RegistroStampe&) = delete;
    RegistroStampe& operator=(const RegistroStampe&) = delete;

    QList<DocumentoStampato> documenti;
    // When above 0, the line numbered so (from 1, over the register's life) fails to print.
    int fallisciAllaRiga = 0;
    int righeTentate = 0;
    // The paper every printout is laid on, upright, with its margins in points; none by
    // default, and then the pages have no bounds.
    QPageSize carta;
    QMarginsF margini;

    // Documents that reached the printer.
    QList<DocumentoStampato> consegnati() const;
};
