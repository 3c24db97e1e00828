// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/Cursore.h"

#include <QFont>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The print surface every printout draws on. Positions are inches from the top-left corner
// of the printable page; a printed line has its top-left corner at the current position.
// The document opens with the first line printed (or the first new page) and goes to the
// printer at FineDocumento. A failure is thrown as ErroreTaccuvelo.
class SuperficieStampa {
  public:
    virtual ~SuperficieStampa() = default;

    // Only inches are known: the printouts set them first all the same.
    void ScalaPollici() { mScalaPollici = true; }
    bool InPollici() const { return mScalaPollici; }

    void ImpostaFont(const QString& nome) {
        mFont = nome;
        dimenticaMisure();
    }
    void ImpostaDimensione(double punti) {
        mDimensione = punti;
        dimenticaMisure();
    }
    void ImpostaGrassetto(bool grassetto) {
        mGrassetto = grassetto;
        dimenticaMisure();
    }
    // Landscape pages from here on.
    void ImpostaOrizzontale() { mOrizzontale = true; }
    // An envelope or a sender label: on envelope paper it is laid out with the long side
    // across, as the envelope is fed and read.
    void ImpostaBusta() { mBusta = true; }
    // The name the document has in the printer's queue.
    void ImpostaNomeLavoro(const QString& nome) { mNomeLavoro = nome; }
    const QString& NomeLavoro() const { return mNomeLavoro; }
    const QString& Font() const { return mFont; }
    double Dimensione() const { return mDimensione; }
    bool Grassetto() const { return mGrassetto; }
    bool Orizzontale() const { return mOrizzontale || (mBusta && CartaDaBusta()); }

    // The paper the pages are laid on, upright, and the margins outside which the printer
    // cannot print (points). Without one the printable area has no bounds.
    void ImpostaCarta(const QPageSize& carta, const QMarginsF& margini) {
        mCarta = carta;
        mMargini = margini;
    }
    bool CartaDaBusta() const;
    // Width and height of the printable area of the page as it is turned now, in inches.
    double LarghezzaStampabile() const;
    double AltezzaStampabile() const;
    // How many lines `testo` takes printed at x (one too long for the printable width goes on
    // below, see StampaRiga), and the height of a line, in inches, in the current font.
    int RigheDi(double x, const QString& testo) const;
    double AltezzaRiga() const;

    double X() const { return mX; }
    double Y() const { return mY; }
    void ImpostaX(double x) { mX = x; }
    void ImpostaY(double y) { mY = y; }
    void Posiziona(double x, double y) {
        mX = x;
        mY = y;
    }

    // Prints `testo` at the current position; y stays, x moves past the text. A text that
    // would cross the printable area's right edge goes on, broken at a blank where it can, on
    // the following lines at the same x: y is then that of its last piece.
    void StampaRiga(const QString& testo);
    // Ends the page; the next one starts at (0, 0).
    void NuovaPagina();
    // Ends the last page and hands the document to the printer.
    virtual void FineDocumento() = 0;
    // Drops the open document: nothing of it reaches the printer.
    virtual void Annulla() = 0;

  protected:
    virtual void disegna(const QString& testo) = 0;
    virtual void chiudiPagina() = 0;
    // Width of `testo` and height of a line in inches in the current font.
    virtual double larghezza(const QString& testo) const;
    virtual double altezzaRiga() const;
    QFont fontCorrente() const;

  private:
    // The printable area of the page as it is turned now, in inches.
    QSizeF areaStampabile() const;
    // The pieces `testo` prints in, printed at x.
    QStringList pezzi(double x, const QString& testo) const;
    // larghezza(), remembering the last texts measured in the current font: a list measures
    // each entry's lines before it prints them.
    double misura(const QString& testo) const;
    void dimenticaMisure();

    struct Misura {
        QString testo;
        double larghezza = -1;
    };
    mutable Misura mMisure[2];
    mutable int mProssimaMisura = 0;
    mutable double mAltezzaRiga = -1;

    bool mScalaPollici = false;
    QString mFont = QStringLiteral("Courier New");
    double mDimensione = 10.0;
    bool mGrassetto = false;
    bool mOrizzontale = false;
    bool mBusta = false;
    QPageSize mCarta;
    QMarginsF mMargini;
    QString mNomeLavoro = QStringLiteral("Taccuvelo");
    double mX = 0.0;
    double mY = 0.0;
};

// The failure number of the printer.
inline constexpr qint32 ErroreStampante = 482;
inline const QString OrigineStampante = QStringLiteral("Stampante");

// Throws the printer's failure with `descrizione`.
[[noreturn]] void FallisciStampante(const QString& descrizione);

// A new surface for one printout: the default printer, or what a test installed.
std::unique_ptr<SuperficieStampa> NuovaSuperficieStampa();

using FabbricaSuperficie = std::function<std::unique_ptr<SuperficieStampa>()>;
// Installs `fabbrica` in place of the real printer; an empty one puts the printer back.
void impostaFabbricaSuperficie(FabbricaSuperficie fabbrica);

// Runs one printout's steps on `superficie`; a failure drops the open document and is thrown on.
template <typename Passi> void NelDocumento(SuperficieStampa& superficie, Passi&& passi) {
    const CursoreAttesa attesa;
    try {
        passi();
    } catch (...) {
        superficie.Annulla();
        throw;
    }
}
