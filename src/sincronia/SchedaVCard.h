#pragma once

#include "store/ArchivioScambio.h"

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

    // Empty when the text holds no BEGIN:VCARD ... END:VCARD.
    static SchedaVCard leggi(const QByteArray& testo);
    // A new vCard 3.0 of `riga` with `uid`.
    static SchedaVCard nuova(const RigaRubrica& riga, const QString& uid);

    bool valida() const { return mValida; }
    QByteArray testo() const;
    // The card as a row: FN or N for the surname, TITLE or ORG for the activity, the first TEL,
    // the first ADR's street, postcode, city and region, NOTE.
    RigaRubrica riga() const;
    QString uid() const;
    // A group of contacts (KIND:group), no address.
    bool gruppo() const;

    // Rewrites the properties of the `cambiate` columns with the texts of `riga`.
    void applica(const RigaRubrica& riga, const ColonneCambiate& cambiate);

  private:
    struct Proprieta {
        QByteArray grezza; // as read: its lines, folded as they were, CRLF after each
        QByteArray nome;   // upper case, without group
        QByteArray gruppo; // "item1." or empty
        QByteArray parametri;
        QByteArray valore; // unfolded, still escaped
    };
    static Proprieta proprieta(const QByteArray& nomeCompleto, const QByteArray& parametri,
                               const QByteArray& valore);
    QByteArray nomeDiviso(const QString& testo) const;
    const Proprieta* prima(const char* nome) const;
    Proprieta* prima(const char* nome);
    void metti(const char* nome, const QByteArray& valore, const QByteArray& parametri = {});
    void togli(const char* nome);

    bool mValida = false;
    QByteArray mVersione = "3.0";
    QList<Proprieta> mProprieta; // between BEGIN and END
};
