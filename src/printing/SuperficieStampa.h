#pragma once

#include "shell/Cursore.h"

#include <QFont>
#include <QString>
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

    void ImpostaFont(const QString& nome) { mFont = nome; }
    void ImpostaDimensione(double punti) { mDimensione = punti; }
    void ImpostaGrassetto(bool grassetto) { mGrassetto = grassetto; }
    // Landscape pages from here on.
    void ImpostaOrizzontale() { mOrizzontale = true; }
    // The name the document has in the printer's queue.
    void ImpostaNomeLavoro(const QString& nome) { mNomeLavoro = nome; }
    const QString& NomeLavoro() const { return mNomeLavoro; }
    const QString& Font() const { return mFont; }
    double Dimensione() const { return mDimensione; }
    bool Grassetto() const { return mGrassetto; }
    bool Orizzontale() const { return mOrizzontale; }

    double X() const { return mX; }
    double Y() const { return mY; }
    void ImpostaX(double x) { mX = x; }
    void ImpostaY(double y) { mY = y; }
    void Posiziona(double x, double y) {
        mX = x;
        mY = y;
    }

    // Prints `testo` at the current position; y stays, x moves past the text.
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
    // Width of `testo` in inches in the current font.
    virtual double larghezza(const QString& testo) const;
    QFont fontCorrente() const;

  private:
    bool mScalaPollici = false;
    QString mFont = QStringLiteral("Courier New");
    double mDimensione = 10.0;
    bool mGrassetto = false;
    bool mOrizzontale = false;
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
