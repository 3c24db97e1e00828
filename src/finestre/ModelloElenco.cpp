// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/ModelloElenco.h"

#include "finestre/CampiLegati.h"
#include "shell/Dialoghi.h"
#include "shell/Testi.h"
#include "store/Errore.h"
#include "store/OrigineRecord.h"

#include <QStringBuilder>
#include <algorithm>

namespace {
constexpr int LarghezzaCognome = 32;
// Exactly LarghezzaCognome blanks, so left(blank) never asks for more than there are.
constexpr char16_t Spazi[] = u"                                ";
// Column positions of the fields a line is built from.
enum Colonna { Cognome = 0, Telefono = 2, Citta = 5, Provincia = 6 };
// More than a screenful or two of lines: older texts are dropped.
constexpr qsizetype MassimoMostrate = 1024;
} // namespace

ModelloElenco::ModelloElenco(FaiRiga faiRiga, QObject* genitore)
    : QAbstractListModel(genitore), mFaiRiga(faiRiga) {}

int ModelloElenco::rowCount(const QModelIndex& genitore) const {
    // A flat list: a valid parent has no children.
    return genitore.isValid() ? 0 : mRighe;
}

QVariant ModelloElenco::data(const QModelIndex& indice, int ruolo) const {
    // mRighe is fixed by imposta, so rows counted past it, or any invalid index, give no data.
    if (!indice.isValid() || indice.row() >= mRighe) {
        return {};
    }
    switch (ruolo) {
    case Qt::DisplayRole:
        return testo(indice.row());
    case RuoloRowid:
        try {
            // When the rowid cannot be read, an empty QVariant is returned.
            return mOrigine->RowidIn(indice.row());
        } catch (const ErroreTaccuvelo&) {
            return {};
        }
    case RuoloPosizione:
        return indice.row();
    default:
        return {};
    }
}

QModelIndexList ModelloElenco::match(const QModelIndex& da, int ruolo, const QVariant& valore,
                                     int quante, Qt::MatchFlags modo) const {
    const QString inizio = valore.toString();
    // A line starts with its surname; past the surname come blanks and '~', and a text that
    // reaches them, or holds surrogate pairs, is looked for line by line as Qt does.
    const bool soloCognome =
        !inizio.isEmpty() && !inizio.front().isSpace() && !inizio.back().isSpace() &&
        !inizio.contains(u'~') &&
        std::none_of(inizio.begin(), inizio.end(), [](QChar c) { return c.isSurrogate(); });
    // The quick path is taken only for the shape of Qt's keyboard search: display role, one match,
    // starts-with with wrap, and a plain surname prefix. Everything else goes to the base search.
    if (!mOrigine || !da.isValid() || ruolo != Qt::DisplayRole || quante != 1 ||
        modo != (Qt::MatchStartsWith | Qt::MatchWrap) || !soloCognome) {
        return QAbstractListModel::match(da, ruolo, valore, quante, modo);
    }
    try {
        // For example, with mRighe 10 and da at row 7, rows 7, 8, 9 and then 0 to 6 are tried. A
        // row must be a candidate and its line must also start with the text, ignoring case.
        const std::unordered_set<qint64> candidate = mOrigine->RowidConInizio(Cognome, inizio);
        for (int k = 0; k < mRighe && !candidate.empty(); ++k) {
            const int riga = (da.row() + k) % mRighe;
            if (candidate.count(mOrigine->RowidIn(riga)) &&
                testo(riga).startsWith(inizio, Qt::CaseInsensitive)) {
                return {index(riga)};
            }
        }
    } catch (const ErroreTaccuvelo&) {
        // A file that cannot be read shows empty lines: nothing starts with the text.
    }
    // No line matches, or the file could not be read.
    return {};
}

// A line that cannot be read (its row deleted elsewhere, the file gone) draws empty.
QString ModelloElenco::testo(int riga) const {
    try {
        // An absent row gives an empty text and is not cached, so voce still finds the text the
        // line showed last.
        if (!mOrigine->PresenteIn(riga)) {
            return {};
        }
        QString t = mFaiRiga(*mOrigine, riga);
        // The cache is emptied whole on reaching 1024 entries, which bounds its size.
        if (mMostrate.size() >= MassimoMostrate) {
            mMostrate.clear();
        }
        mMostrate.insert(riga, t);
        return t;
    } catch (const ErroreTaccuvelo&) {
        return {};
    }
}

void ModelloElenco::imposta(const OrigineRecord& origine) {
    // Every view is reset around the change of source and count.
    beginResetModel();
    mOrigine = &origine;
    mRighe = origine.Conteggio();
    mMostrate.clear();
    // squeeze also frees the memory the cleared hash held.
    mMostrate.squeeze();
    endResetModel();
}

void ModelloElenco::svuota() {
    beginResetModel();
    mOrigine = nullptr;
    mRighe = 0;
    mMostrate.clear();
    mMostrate.squeeze();
    endResetModel();
}

ModelloElenco::Voce ModelloElenco::voce(int riga) const {
    // An exception from RowidIn is not caught here and goes to the caller.
    const qint64 rowid = mOrigine->RowidIn(riga);
    QString t = testo(riga);
    if (t.isEmpty()) {
        t = mMostrate.value(riga);
    }
    return {t, rowid, riga};
}

QString RigaElenco(const QString& cognome, const QString& telefono, const QString& citta,
                   const QString& provincia) {
    // For example, "ROSSI MARIO" has 11 characters and gets 21 blanks. A surname of 32 characters
    // or more gets none.
    const int blank = std::max(0, LarghezzaCognome - LunghezzaCaratteri(cognome));
    // QStringBuilder joins the pieces in one allocation.
    return cognome % QStringView(Spazi).left(blank) % u"~Tel: " % telefono % u' ' % citta % u" (" %
           provincia % u')';
}

QString RigaElencoIn(const OrigineRecord& origine, int posizione) {
    return RigaElenco(origine.CampoIn(posizione, Cognome), origine.CampoIn(posizione, Telefono),
                      origine.CampoIn(posizione, Citta), origine.CampoIn(posizione, Provincia));
}

bool ApriRigaDellaVoce(OrigineRecord& origine, const ModelloElenco::Voce& voce) {
    // Found only when the line's place still holds the same rowid. The row is not looked for
    // anywhere else.
    bool trovata =
        voce.posizione < origine.Conteggio() && origine.RowidIn(voce.posizione) == voce.rowid;
    if (trovata) {
        origine.VaiA(voce.posizione);
        // The row is read again from the file, and a failed read also counts as not found.
        trovata = origine.RileggiCorrente();
    }
    if (!trovata) {
        // The surname is the text before '~', in upper case, without the padding blanks.
        const QString cognome =
            SenzaSpaziEsterni(voce.testo.section(QLatin1Char('~'), 0, 0).toUpper());
        dialoghi().messaggio(QString(), Pulsanti::Ok,
                             QStringLiteral("Non ho trovato nessun record per %1.").arg(cognome));
    }
    return trovata;
}
