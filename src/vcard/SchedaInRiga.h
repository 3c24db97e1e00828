// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vcard/Ingresso.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>
#include <limits>

namespace vcard {

inline unsigned char minuscola(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? b | 0x20 : b;
}

// `testo` is `parola`, letters in any case.
inline bool uguale(QByteArrayView testo, const char* parola) {
    qsizetype i = 0;
    for (; i < testo.size() && parola[i] != '\0'; ++i) {
        if (minuscola(testo[i]) != minuscola(parola[i])) {
            return false;
        }
    }
    return i == testo.size() && parola[i] == '\0';
}

template <size_t N> bool iniziaCon(QByteArrayView testo, const char (&prefisso)[N]) {
    constexpr auto n = static_cast<qsizetype>(N - 1);
    return testo.size() >= n && minuscola(testo.front()) == minuscola(prefisso[0]) &&
           uguale(testo.first(n), prefisso);
}

inline bool spazio(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The property on this line has a quoted-printable value, whose lines end in "=" when it goes on.
bool QuotedPrintable(QByteArrayView riga);
// The value of the property on this line in UTF-8, its escapes kept: quoted-printable decoded,
// Windows-1252 turned. Throws ErroreTaccuvelo as SchedaInRiga does.
QByteArray ValoreInUtf8(int riga, QByteArrayView testo);

} // namespace vcard

// The names of the properties the book has no place for, upper case, each once: the first
// thousand, each by its first hundred bytes, so that a file of endless names takes little memory.
class NomiIgnorati final {
  public:
    void aggiungi(QByteArrayView nome);
    const QSet<QByteArray>& nomi() const { return mNomi; }
    // False when there were more than could be kept.
    bool tutti() const { return mTutti; }

  private:
    static constexpr qsizetype Massimo = 1000;
    static constexpr qsizetype MassimoNome = 100;
    QSet<QByteArray> mNomi;
    bool mTutti = true;
};

// A kept property's value: its bytes as written (escapes still in, quoted-printable decoded),
// in UTF-8 or in Windows-1252, and the place of its property in the card.
struct ValoreScheda {
    QByteArray byte;
    bool windows1252 = false;
    int indice = -1;
    QByteArray intestazione; // of a phone: its name and parameters, for the report
};

// Which property of the card each of the row's texts was read from, by its place among the
// properties given (from 0); -1 for none.
struct ProvenienzaRiga {
    enum class Nome { Nessuno, N, Fn, NomeDato, Org };
    Nome nome = Nome::Nessuno; // the surname: N, FN, N's given names, or ORG
    int n = -1;
    int fn = -1;
    int org = -1;
    int attivita = -1; // TITLE, ROLE or ORG
    int telefono = -1;
    int indirizzo = -1;
    QList<int> note;
};

// One card read into a row of the book, the one way the import and the sync both read it: the
// surname from N (family, given, additional), else FN, else ORG; the activity from the first
// TITLE, else the first ROLE, else ORG; the first TEL and ADR of the most preferred kind (the
// street with its second part, or the post box); every NOTE, one under the other. Values are
// decoded from quoted-printable and their character set; escapes \\ \, \; \: \n are undone,
// other backslashes stay. Throws ErroreTaccuvelo naming the line of a value that is not text.
class SchedaInRiga final {
  public:
    explicit SchedaInRiga(NomiIgnorati& ignorate) : mIgnorate(ignorate) {}

    // The next property, its folded lines joined, written at `riga`. `nelFile`: its bytes
    // outlive the row read, and are not copied.
    void aggiungi(int riga, QByteArrayView testo, bool nelFile);
    // The row in UTF-8, into `r`, whose texts keep their memory; where each text came from.
    void riempi(TestiLetti& r, ProvenienzaRiga* da = nullptr) const;
    // The phones and addresses the row has no room for, as the report names them:
    // "TELEFONO, TEL;TYPE=WORK: 06 2", "INDIRIZZO: Via Po 3 10100 Torino TO".
    void lasciati(QStringList& dove) const;

  private:
    struct Scelta {
        ValoreScheda valore;
        int preferenza = std::numeric_limits<int>::max();
        bool scelto = false;
    };
    using Altri = QVarLengthArray<ValoreScheda, 1>;
    static void scegli(Scelta& s, int preferenza, ValoreScheda valore, Altri& altri);

    NomiIgnorati& mIgnorate;
    int mIndice = 0;
    ValoreScheda mFn;
    ValoreScheda mN;
    ValoreScheda mAttivita[2]; // the first TITLE, the first ROLE
    bool mHaAttivita[2] = {false, false};
    ValoreScheda mOrg;
    Scelta mTelefono;
    Scelta mIndirizzo;
    Altri mAltriTelefoni;
    Altri mAltriIndirizzi;
    QVarLengthArray<ValoreScheda, 2> mNote;
};
