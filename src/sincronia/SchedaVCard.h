// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchivioScambio.h"
#include "vcard/SchedaInRiga.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

// Which of the book's columns a change touches.
using ColonneCambiate = std::array<bool, NumeroColonneRubrica>;

// A vCard as a server gave it: its properties kept as they were written (folded lines, order,
// parameters, groups) so that rewriting the columns the book knows changes those lines and
// nothing else. Texts of the book are in the book's form (apostrophes as backquotes).
class SchedaVCard final {
  public:
    // The largest card taken, by the import and the sync alike: no address needs more.
    static constexpr qsizetype Massima = qsizetype(4) << 20;

    // Not `valida` when the text holds no BEGIN:VCARD ... END:VCARD, or a value that is not
    // text (`errore` says which).
    static SchedaVCard leggi(const QByteArray& testo);
    // A new vCard 3.0 of `riga` with `uid`.
    static SchedaVCard nuova(const RigaRubrica& riga, const QString& uid);

    bool valida() const { return mValida; }
    // Why the card is not `valida`.
    QString errore() const;
    QByteArray testo() const;
    QByteArray versione() const { return mVersione; }
    // The card as a row, read as the import reads a card.
    RigaRubrica riga() const { return mRiga; }
    QString uid() const;
    // A group of contacts (KIND:group), no address.
    bool gruppo() const;

    // Rewrites the properties the `cambiate` columns were read from with the texts of `riga`.
    void applica(const RigaRubrica& riga, const ColonneCambiate& cambiate);

  private:
    struct Proprieta {
        QByteArray grezza; // as read: its lines, folded as they were, CRLF after each
        QByteArray nome;   // upper case, without group
        QByteArray gruppo; // "item1." or empty
        QByteArray parametri;
        QByteArray valore; // unfolded, still escaped
        QByteArray logica; // the whole property unfolded, as the reading into a row takes it
    };
    static Proprieta proprieta(const QByteArray& nomeCompleto, const QByteArray& parametri,
                               const QByteArray& valore);
    QByteArray nomeDiviso(const QString& testo) const;
    const Proprieta* prima(const char* nome) const;
    const Proprieta* in(int indice) const;
    void metti(int indice, const char* nome, const QByteArray& valore,
               const QByteArray& parametri = {});
    void leggiRiga();

    bool mValida = false;
    QString mErrore;
    QByteArray mVersione = "3.0";
    QList<Proprieta> mProprieta; // between BEGIN and END
    RigaRubrica mRiga;
    ProvenienzaRiga mDa;
};
