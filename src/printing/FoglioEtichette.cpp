// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/FoglioEtichette.h"

#include "store/Errore.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <optional>

namespace {

// A sheet's description is a few lines: anything bigger is not one.
constexpr qint64 MisuraMassimaFile = 64 * 1024;

// Millimetres as the makers print them on the box and in their data sheets.
const QList<FoglioEtichette> Conosciuti{
    {QStringLiteral("L7160"), QStringLiteral("Avery L7160 (J8160), 21 per foglio"), 63.5, 38.1, 3,
     7, 7.25, 15.15, 66.04, 38.1},
    {QStringLiteral("L7163"), QStringLiteral("Avery L7163 (J8163), 14 per foglio"), 99.1, 38.1, 2,
     7, 4.65, 15.15, 101.6, 38.1},
    {QStringLiteral("L7159"), QStringLiteral("Avery L7159 (J8159), 24 per foglio"), 63.5, 33.9, 3,
     8, 7.25, 12.9, 66.04, 33.9},
    {QStringLiteral("3475"), QStringLiteral("Avery Zweckform 3475, 24 per foglio"), 70.0, 36.0, 3,
     8, 0.0, 4.5, 70.0, 36.0},
    {QStringLiteral("3474"), QStringLiteral("Avery Zweckform 3474, 24 per foglio"), 70.0, 37.0, 3,
     8, 0.0, 0.5, 70.0, 37.0},
    {QStringLiteral("3484"), QStringLiteral("Avery Zweckform 3484, 16 per foglio"), 105.0, 37.0, 2,
     8, 0.0, 0.5, 105.0, 37.0},
    {QStringLiteral("3424"), QStringLiteral("Avery Zweckform 3424, 12 per foglio"), 105.0, 48.0, 2,
     6, 0.0, 4.5, 105.0, 48.0},
};

// Error number given to Fallisci for every sheet failure in this file, with "Etichette" as the
// source.
constexpr qint32 ErroreFoglio = 483;

[[noreturn]] void fogliNonValido(const QString& descrizione) {
    Fallisci(ErroreFoglio, QStringLiteral("Etichette"), descrizione);
}

// Two decimals, Italian style, with trailing zeros and a bare comma dropped: 38.10 gives "38,1
// mm", 210.00 gives "210 mm", 66.04 stays "66,04 mm".
QString mm(double valore) {
    return QLocale(QLocale::Italian)
               .toString(valore, 'f', 2)
               .remove(QRegularExpression(QStringLiteral(",?0+$"))) +
           QStringLiteral(" mm");
}

// The fields of a sheet file, by the words a user writes before "=".
enum Campo {
    // The order must match NomiCampi: the position of a key found there is used as a Campo to
    // index `letti`. NumeroCampi comes last and counts the fields.
    Nome,
    Larghezza,
    Altezza,
    Colonne,
    Righe,
    MargineSinistro,
    MargineSuperiore,
    PassoOrizzontale,
    PassoVerticale,
    NumeroCampi
};
// Compared with a key already passed through simplified() and toLower(), so "Margine   Sinistro"
// matches "margine sinistro".
const std::array<QString, NumeroCampi> NomiCampi{
    QStringLiteral("nome"),
    QStringLiteral("larghezza"),
    QStringLiteral("altezza"),
    QStringLiteral("colonne"),
    QStringLiteral("righe"),
    QStringLiteral("margine sinistro"),
    QStringLiteral("margine superiore"),
    QStringLiteral("passo orizzontale"),
    QStringLiteral("passo verticale"),
};

// Keeps the line a value came from, for the messages about a bad value and about a field written
// twice.
struct Letto {
    QString valore;
    int riga = 0;
};

} // namespace

// Labels are counted from 1: label n sits in column (n-1) % colonne and row (n-1) / colonne. For
// L7160, label 5 is column 1, row 1, at 7.25 + 66.04 = 73.29 mm across and 15.15 + 38.1 = 53.25 mm
// down.
QRectF FoglioEtichette::etichetta(int n) const {
    const int i = n - 1;
    return {margineSinistro + (i % colonne) * passoOrizzontale,
            margineSuperiore + (i / colonne) * passoVerticale, larghezza, altezza};
}

const QList<FoglioEtichette>& FogliConosciuti() {
    return Conosciuti;
}

FoglioEtichette FoglioDiNome(const QString& nome) {
    for (const FoglioEtichette& f : Conosciuti) {
        // Surrounding spaces and letter case are ignored, so " l7160 " finds L7160.
        if (f.nome.compare(nome.trimmed(), Qt::CaseInsensitive) == 0) {
            return f;
        }
    }
    QStringList nomi;
    for (const FoglioEtichette& f : Conosciuti) {
        nomi << f.nome;
    }
    fogliNonValido(QStringLiteral("Foglio di etichette \"%1\" sconosciuto: quelli noti sono %2 "
                                  "(--fogli li descrive); per un altro foglio usare "
                                  "--foglio-file.")
                       .arg(nome, nomi.join(QStringLiteral(", "))));
}

FoglioEtichette FoglioDaFile(const QString& percorso) {
    // A pipe or a device would keep the command waiting, or reading, for ever.
    if (const QFileInfo info(percorso); info.exists() && !info.isFile()) {
        fogliNonValido(QStringLiteral("'%1' non è un file normale (è una cartella, un "
                                      "dispositivo o una coda): il foglio va descritto in un "
                                      "file di testo.")
                           .arg(percorso));
    }
    QFile file(percorso);
    if (!file.open(QIODevice::ReadOnly)) {
        fogliNonValido(QStringLiteral("Impossibile leggere il foglio '%1'.").arg(percorso));
    }
    // The size is checked before reading, and the read is capped one byte past the limit as well.
    if (file.size() > MisuraMassimaFile) {
        fogliNonValido(QStringLiteral("Il file '%1' è troppo grande per descrivere un foglio di "
                                      "etichette (oltre 64 KB).")
                           .arg(percorso));
    }
    const QByteArray dati = file.read(MisuraMassimaFile + 1);
    return FoglioDaTesto(QString::fromUtf8(dati), percorso);
}

// Lines are "campo = valore"; blank lines and lines starting with '#' are skipped. Each field must
// appear once, all nine are required, numbers are then checked, and finally the labels must not
// overlap and must fit on A4. Every failure throws through fogliNonValido, naming the file and,
// where there is one, the line.
FoglioEtichette FoglioDaTesto(const QString& testo, const QString& file) {
    std::array<std::optional<Letto>, NumeroCampi> letti;
    auto errore = [&file](int riga, const QString& cosa) -> void {
        fogliNonValido(QStringLiteral("%1, riga %2: %3").arg(file, QString::number(riga), cosa));
    };
    // Windows' Notepad begins a UTF-8 file with a byte-order mark and ends lines with CR LF.
    const QStringList righe = (testo.startsWith(QChar(0xFEFF)) ? testo.mid(1) : testo).split(u'\n');
    for (qsizetype i = 0; i < righe.size(); ++i) {
        const QString riga = righe[i].trimmed();
        const int numero = static_cast<int>(i + 1);
        if (riga.isEmpty() || riga.startsWith(u'#')) {
            continue;
        }
        const qsizetype uguale = riga.indexOf(u'=');
        if (uguale < 0) {
            errore(numero, QStringLiteral("manca \"=\" (si scrive: campo = valore)."));
        }
        // The key is the text before the first '=', so a value may contain '='. "Margine
        // Superiore = 15,15" gives key "margine superiore" and value "15,15".
        const QString chiave = riga.left(uguale).simplified().toLower();
        const QString valore = riga.mid(uguale + 1).trimmed();
        const auto campo = std::find(NomiCampi.begin(), NomiCampi.end(), chiave);
        if (campo == NomiCampi.end()) {
            errore(numero, QStringLiteral("campo \"%1\" sconosciuto; i campi sono: %2.")
                               .arg(chiave, QStringList(NomiCampi.begin(), NomiCampi.end())
                                                .join(QStringLiteral(", "))));
        }
        auto& letto = letti[static_cast<std::size_t>(campo - NomiCampi.begin())];
        // A field written twice is refused, naming the line where it first appeared.
        if (letto) {
            errore(
                numero,
                QStringLiteral("\"%1\" è già scritto alla riga %2.").arg(chiave).arg(letto->riga));
        }
        letto = Letto{valore, numero};
    }
    for (std::size_t c = 0; c < NumeroCampi; ++c) {
        if (!letti[c]) {
            fogliNonValido(QStringLiteral("%1: manca il campo \"%2\".").arg(file, NomiCampi[c]));
        }
    }
    // A comma is read as a decimal point and a trailing lowercase "mm" is dropped: "15,15 mm"
    // becomes 15.15. Measures must lie from 0 to 1000; integer fields must be whole and from 1 to
    // 1000, so "3.5" columns is refused.
    auto numero = [&](Campo c, bool intero) {
        const Letto& l = *letti[c];
        QString v = l.valore;
        v.replace(u',', u'.');
        if (v.endsWith(QLatin1String("mm"))) {
            v.chop(2);
        }
        bool ok = false;
        const double n = v.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(n) || n < 0 || (intero && (n < 1 || n != std::floor(n))) ||
            n > 1000) {
            errore(l.riga, QStringLiteral("\"%1\" vuole %2, non \"%3\".")
                               .arg(NomiCampi[c],
                                    intero ? QStringLiteral("un numero intero da 1 in su")
                                           : QStringLiteral("una misura in millimetri"),
                                    l.valore));
        }
        return n;
    };
    FoglioEtichette f;
    f.nome = letti[Nome]->valore;
    f.descrizione = QStringLiteral("dal file %1").arg(file);
    f.larghezza = numero(Larghezza, false);
    f.altezza = numero(Altezza, false);
    f.colonne = static_cast<int>(numero(Colonne, true));
    f.righe = static_cast<int>(numero(Righe, true));
    f.margineSinistro = numero(MargineSinistro, false);
    f.margineSuperiore = numero(MargineSuperiore, false);
    f.passoOrizzontale = numero(PassoOrizzontale, false);
    f.passoVerticale = numero(PassoVerticale, false);
    if (f.nome.isEmpty()) {
        errore(letti[Nome]->riga, QStringLiteral("il nome è vuoto."));
    }
    // The number check lets a measure be 0, so a label's size needs this further test; the line
    // reported is that of the width when the width is at fault, else that of the height.
    if (f.larghezza <= 0 || f.altezza <= 0) {
        errore(letti[f.larghezza <= 0 ? Larghezza : Altezza]->riga,
               QStringLiteral("un'etichetta vuole larghezza e altezza maggiori di zero."));
    }
    // A pitch shorter than the label would lay labels over each other.
    if (f.colonne > 1 && f.passoOrizzontale < f.larghezza) {
        errore(letti[PassoOrizzontale]->riga,
               QStringLiteral("il passo orizzontale (%1) è minore della larghezza (%2): le "
                              "etichette si sovrapporrebbero.")
                   .arg(mm(f.passoOrizzontale), mm(f.larghezza)));
    }
    // With a single row the vertical pitch is never used, so any value passes; the same holds for
    // a single column and the horizontal pitch.
    if (f.righe > 1 && f.passoVerticale < f.altezza) {
        errore(letti[PassoVerticale]->riga,
               QStringLiteral("il passo verticale (%1) è minore dell'altezza (%2): le etichette "
                              "si sovrapporrebbero.")
                   .arg(mm(f.passoVerticale), mm(f.altezza)));
    }
    // Half a hundredth of a millimetre: the makers round their figures to it.
    constexpr double Tolleranza = 0.005;
    // Right edge of the last column. For L7160: 7.25 + 2 × 66.04 + 63.5 = 202.83 mm, within 210.
    const double destra = f.margineSinistro + (f.colonne - 1) * f.passoOrizzontale + f.larghezza;
    // A sheet that overruns by up to 0.005 mm still passes.
    if (destra > LarghezzaA4 + Tolleranza) {
        errore(
            letti[Colonne]->riga,
            QStringLiteral("%1 colonne di etichette larghe %2, a passo %3 dal margine di %4, "
                           "arrivano a %5 dal bordo sinistro: il foglio A4 è largo 210 mm.")
                .arg(f.colonne)
                .arg(mm(f.larghezza), mm(f.passoOrizzontale), mm(f.margineSinistro), mm(destra)));
    }
    // Bottom edge of the last row. For L7160: 15.15 + 6 × 38.1 + 38.1 = 281.85 mm, within 297.
    const double sotto = f.margineSuperiore + (f.righe - 1) * f.passoVerticale + f.altezza;
    if (sotto > AltezzaA4 + Tolleranza) {
        errore(letti[Righe]->riga,
               QStringLiteral("%1 righe di etichette alte %2, a passo %3 dal margine di %4, "
                              "arrivano a %5 dal bordo superiore: il foglio A4 è alto 297 mm.")
                   .arg(f.righe)
                   .arg(mm(f.altezza), mm(f.passoVerticale), mm(f.margineSuperiore), mm(sotto)));
    }
    return f;
}
