// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/SuperficieStampa.h"

#include "printing/SuperficieStampante.h"
#include "store/Errore.h"

#include <QFontMetricsF>
#include <QImage>
#include <limits>

namespace {
// Shared by the whole process and empty until a factory is installed. NuovaSuperficieStampa checks
// it on every call.
FabbricaSuperficie installata;
} // namespace

// Envelope paper is recognised by a page-size key starting with "Env". Without valid paper the
// answer is false, so ImpostaBusta alone never turns the page.
bool SuperficieStampa::CartaDaBusta() const {
    return mCarta.isValid() && mCarta.key().startsWith(QLatin1String("Env"));
}

QSizeF SuperficieStampa::areaStampabile() const {
    // With no paper both sides are infinite, so pezzi never breaks a line.
    if (!mCarta.isValid()) {
        return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }
    // Paper size in points minus the margins, divided by 72, gives inches. For example, A4
    // (595×842 pt) with 36 pt margins all round is 523×770 pt, about 7.26×10.69 in. Landscape
    // swaps the two sides.
    const QSizeF area = mCarta.size(QPageSize::Point).shrunkBy(mMargini) / 72.0;
    return Orizzontale() ? area.transposed() : area;
}

double SuperficieStampa::LarghezzaStampabile() const {
    return areaStampabile().width();
}

double SuperficieStampa::AltezzaStampabile() const {
    return areaStampabile().height();
}

// Two-slot cache filled alternately. A hit needs a non-negative width and the same text. A miss
// overwrites the slot at mProssimaMisura and advances it, so after measuring A, B and C the cache
// holds C and B.
double SuperficieStampa::misura(const QString& testo) const {
    for (const Misura& m : mMisure) {
        if (m.larghezza >= 0 && m.testo == testo) {
            return m.larghezza;
        }
    }
    Misura& nuova = mMisure[mProssimaMisura];
    mProssimaMisura = (mProssimaMisura + 1) % 2;
    nuova = Misura{testo, larghezza(testo)};
    return nuova.larghezza;
}

// Widths set to -1 never match in misura, so the kept texts are ignored. The line height is
// recomputed on the next AltezzaRiga call.
void SuperficieStampa::dimenticaMisure() {
    for (Misura& m : mMisure) {
        m.larghezza = -1;
    }
    mAltezzaRiga = -1;
}

double SuperficieStampa::AltezzaRiga() const {
    if (mAltezzaRiga < 0) {
        mAltezzaRiga = altezzaRiga();
    }
    return mAltezzaRiga;
}

QStringList SuperficieStampa::pezzi(double x, const QString& testo) const {
    // x is subtracted from the printable width, so a text printed further right breaks sooner.
    const double spazio = LarghezzaStampabile() - x;
    if (misura(testo) <= spazio) {
        return {testo};
    }
    QStringList r;
    QString resto = testo;
    // Each round takes the longest prefix that fits, at least one character even if that alone is
    // too wide. The cut then moves to just after the last blank in the first n+1 characters. For
    // example, if "ab cd" fits in "ab cdef", the blank is at index 2, the piece is "ab " and
    // "cdef" goes on. A blank at index 0 is ignored so no piece is empty. A last one-character
    // remainder is kept even when too wide.
    while (larghezza(resto) > spazio && resto.size() > 1) {
        // The longest beginning that fits, at least one character.
        qsizetype n = 1;
        while (n < resto.size() && larghezza(resto.left(n + 1)) <= spazio) {
            ++n;
        }
        // Broken after a blank when the piece holds one, and not at its start.
        const qsizetype blank = resto.left(n + 1).lastIndexOf(QLatin1Char(' '));
        if (blank > 0) {
            n = blank + 1;
        }
        r << resto.left(n);
        resto = resto.mid(n);
    }
    r << resto;
    return r;
}

int SuperficieStampa::RigheDi(double x, const QString& testo) const {
    return static_cast<int>(pezzi(x, testo).size());
}

void SuperficieStampa::StampaRiga(const QString& testo) {
    // Every piece starts at the x where the call began, and pieces after the first move y down one
    // line height. Widths come from misura, so the whole-text check in pezzi and the first advance
    // share the cache.
    const double x = mX;
    const QStringList parti = pezzi(x, testo);
    for (qsizetype i = 0; i < parti.size(); ++i) {
        if (i > 0) {
            mX = x;
            mY += AltezzaRiga();
        }
        disegna(parti[i]);
        mX += misura(parti[i]);
    }
}

void SuperficieStampa::NuovaPagina() {
    // The page is closed before the position resets to the corner.
    chiudiPagina();
    mX = 0.0;
    mY = 0.0;
}

QFont SuperficieStampa::fontCorrente() const {
    QFont f(mFont);
    f.setPointSizeF(mDimensione);
    f.setBold(mGrassetto);
    return f;
}

namespace {
// Texts are measured at a printer's resolution, so that they match paper.
constexpr int DpiCampione = 1200;
QImage& campione() {
    // A 1×1 image at 1200 dpi (about 47244 dots per metre) serves only as the device for font
    // metrics. It is built once, on first use.
    static QImage i = [] {
        QImage c(1, 1, QImage::Format_Mono);
        c.setDotsPerMeterX(qRound(DpiCampione / 0.0254));
        c.setDotsPerMeterY(qRound(DpiCampione / 0.0254));
        return c;
    }();
    return i;
}
} // namespace

double SuperficieStampa::larghezza(const QString& testo) const {
    // The advance in 1200-dpi device pixels divided by 1200 gives inches: 600 pixels is 0.5 in.
    return QFontMetricsF(fontCorrente(), &campione()).horizontalAdvance(testo) / DpiCampione;
}

double SuperficieStampa::altezzaRiga() const {
    return QFontMetricsF(fontCorrente(), &campione()).lineSpacing() / DpiCampione;
}

void FallisciStampante(const QString& descrizione) {
    Fallisci(ErroreStampante, OrigineStampante, descrizione);
}

std::unique_ptr<SuperficieStampa> NuovaSuperficieStampa() {
    // An installed factory's surface is returned as is. Otherwise the real printer's surface is
    // built, whose constructor throws when the printer cannot print.
    if (installata) {
        return installata();
    }
    return std::make_unique<SuperficieStampante>();
}

void impostaFabbricaSuperficie(FabbricaSuperficie fabbrica) {
    installata = std::move(fabbrica);
}
