// SPDX-License-Identifier: GPL-3.0-or-later
#include "vcard/SchedaInRiga.h"

#include "vcard/Codifiche.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

using vcard::iniziaCon;
using vcard::minuscola;
using vcard::spazio;
using vcard::uguale;

namespace {

// Preferences are compared with `<`. A property without one loses to any that has PREF or
// TYPE=pref, and among equal preferences the first one read stays.
constexpr int SenzaPreferenza = std::numeric_limits<int>::max();

// The properties the book has places for; the others are named in the report.
enum class Tipo { Altro, Struttura, Fn, N, Title, Role, Org, Tel, Adr, Note };

Tipo tipoDi(QByteArrayView nome) {
    static constexpr std::pair<const char*, Tipo> noti[] = {{"FN", Tipo::Fn},
                                                            {"N", Tipo::N},
                                                            {"TITLE", Tipo::Title},
                                                            {"ROLE", Tipo::Role},
                                                            {"ORG", Tipo::Org},
                                                            {"TEL", Tipo::Tel},
                                                            {"ADR", Tipo::Adr},
                                                            {"NOTE", Tipo::Note},
                                                            {"BEGIN", Tipo::Struttura},
                                                            {"END", Tipo::Struttura},
                                                            {"VERSION", Tipo::Struttura}};
    if (nome.isEmpty()) {
        return Tipo::Struttura;
    }
    // The first letter, folded to lower case, screens the table before the full comparison by
    // uguale. An empty name, as in ";X:v", is passed over like BEGIN and END instead of being
    // reported.
    const unsigned char iniziale = minuscola(nome.front());
    for (const auto& [parola, tipo] : noti) {
        if (minuscola(parola[0]) == iniziale && uguale(nome, parola)) {
            return tipo;
        }
    }
    return Tipo::Altro;
}

enum class Codifica { Testo, QuotedPrintable, Base64 };

// The views point into the text given to analizza, so a Proprieta is valid only while that text
// lives.
struct Proprieta {
    int riga = 0;
    Tipo tipo = Tipo::Altro;
    QByteArrayView nome;         // as written, group dropped
    QByteArrayView intestazione; // name and parameters as written
    int preferenza = SenzaPreferenza;
    Codifica codifica = Codifica::Testo;
    QByteArrayView charset;
    QByteArrayView valore;
};

// A parameter's value without the double quotes and blanks around it.
QByteArrayView senzaVirgolette(QByteArrayView testo) {
    // Any number of quotes is stripped from each side, and blanks both outside and inside them.
    testo = testo.trimmed();
    while (!testo.isEmpty() && testo.front() == '"') {
        testo = testo.sliced(1);
    }
    while (!testo.isEmpty() && testo.back() == '"') {
        testo.chop(1);
    }
    return testo.trimmed();
}

void leggiParametro(QByteArrayView parametro, Proprieta& p) {
    const qsizetype segno = parametro.indexOf('=');
    QByteArrayView nome = (segno < 0 ? parametro : parametro.first(segno)).trimmed();
    const QByteArrayView valore = senzaVirgolette(segno < 0 ? nome : parametro.sliced(segno + 1));
    // A bare word stands as its own value, so "PREF" becomes TYPE=PREF and "QUOTED-PRINTABLE"
    // becomes ENCODING=QUOTED-PRINTABLE.
    if (segno < 0) {
        // vCard 2.1 writes bare parameters: "TEL;WORK;PREF;ENCODING..." or
        // "...;QUOTED-PRINTABLE".
        const bool codifica = uguale(valore, "QUOTED-PRINTABLE") || uguale(valore, "BASE64") ||
                              uguale(valore, "8BIT") || uguale(valore, "7BIT");
        nome = codifica ? "ENCODING" : "TYPE";
    }
    if (uguale(nome, "TYPE")) {
        qsizetype inizio = 0;
        // `<=` runs the loop once more for the text after the last comma, and once for an empty
        // value. For example, "work,pref" checks "work", then "pref".
        while (inizio <= valore.size()) {
            qsizetype virgola = valore.indexOf(',', inizio);
            if (virgola < 0) {
                virgola = valore.size();
            }
            if (uguale(senzaVirgolette(valore.sliced(inizio, virgola - inizio)), "pref")) {
                // TYPE=pref counts as PREF=1.
                p.preferenza = std::min(p.preferenza, 1);
            }
            inizio = virgola + 1;
        }
    } else if (uguale(nome, "PREF")) {
        bool ok = false;
        const int n = valore.toInt(&ok);
        // A PREF that is not a number counts as 1. With several preferences the smallest wins, so
        // TYPE=pref;PREF=3 gives 1.
        p.preferenza = std::min(p.preferenza, ok ? n : 1);
    } else if (uguale(nome, "ENCODING")) {
        if (uguale(valore, "QUOTED-PRINTABLE")) {
            p.codifica = Codifica::QuotedPrintable;
        } else if (uguale(valore, "BASE64") || uguale(valore, "B")) {
            p.codifica = Codifica::Base64;
        }
    } else if (uguale(nome, "CHARSET")) {
        p.charset = valore;
    }
}

Proprieta analizza(int numeroRiga, QByteArrayView t) {
    Proprieta p;
    p.riga = numeroRiga;
    // The first ":" outside double quotes ends the name and its parameters; the first ";" ends
    // the name, and a group stands before a ".".
    qsizetype duepunti = -1;
    qsizetype fineNome = -1;
    qsizetype punto = -1;
    bool virgolette = false;
    // A quote toggles the quoted state, so a ':' ';' or '.' inside quotes does not count. A '.'
    // counts only before the first ';', and the last such '.' marks the group.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            virgolette = !virgolette;
        } else if (virgolette) {
            continue;
        } else if (c == ':') {
            duepunti = i;
            break;
        } else if (c == ';' && fineNome < 0) {
            fineNome = i;
        } else if (c == '.' && fineNome < 0) {
            punto = i;
        }
    }
    // 0 means the name before the colon is empty, and -1 means there is no colon outside quotes.
    if (duepunti <= 0) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 manca il segno \":\" tra il nome e il valore.")
                .arg(numeroRiga));
    }
    p.valore = t.sliced(duepunti + 1);
    const QByteArrayView prima = t.first(duepunti);
    // With no group, `punto` is -1, so sliced(punto + 1) starts at 0. For example,
    // "item1.TEL;TYPE=cell:123" gives the name "TEL", the heading "TEL;TYPE=cell" and the value
    // "123".
    p.nome = prima.first(fineNome < 0 ? duepunti : fineNome).sliced(punto + 1).trimmed();
    p.intestazione = prima.sliced(punto + 1).trimmed();
    p.tipo = tipoDi(p.nome);
    if (fineNome < 0) {
        return p;
    }
    // Parameters, split at the semicolons outside double quotes.
    virgolette = false;
    qsizetype inizio = fineNome + 1;
    // `i == prima.size()` works as a final semicolon, so the last parameter is read too. 'X="a;b"'
    // stays one parameter.
    for (qsizetype i = inizio; i <= prima.size(); ++i) {
        if (i < prima.size() && prima[i] == '"') {
            virgolette = !virgolette;
        } else if (i == prima.size() || (prima[i] == ';' && !virgolette)) {
            leggiParametro(prima.sliced(inizio, i - inizio), p);
            inizio = i + 1;
        }
    }
    return p;
}

// An '=' followed by two hex digits becomes that byte, so "=C3=A8" gives the bytes C3 A8. Any
// other '=' stays as written.
QByteArray decodificaQp(QByteArrayView valore) {
    QByteArray esito;
    esito.reserve(valore.size());
    for (qsizetype i = 0; i < valore.size(); ++i) {
        if (valore[i] == '=' && i + 2 < valore.size()) {
            bool ok = false;
            const int byte = valore.sliced(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                esito += char(byte);
                i += 2;
                continue;
            }
        }
        esito += valore[i];
    }
    return esito;
}

using Valore = ValoreScheda;

// The value of `p`, checked against its character set. `nelFile`: the value stands in the file's
// bytes, which outlive the reader's records, and is not copied.
Valore valoreDi(const Proprieta& p, bool nelFile) {
    Valore v;
    // Quoted-printable always yields a decoded copy, whatever `nelFile` says.
    if (p.codifica == Codifica::QuotedPrintable) {
        v.byte = decodificaQp(p.valore);
    } else if (nelFile) {
        v.byte = QByteArray::fromRawData(p.valore.data(), p.valore.size());
    } else {
        v.byte = p.valore.toByteArray();
    }
    const QByteArrayView charset = p.charset;
    // A value with no charset is read as UTF-8. US-ASCII is checked the same way, so valid UTF-8
    // above 0x7F passes under it.
    if (charset.isEmpty() || uguale(charset, "utf-8") || uguale(charset, "utf8") ||
        uguale(charset, "us-ascii")) {
        if (const qsizetype errore = PrimoErroreUtf8(v.byte); errore >= 0) {
            // The byte number is counted from 1 within the value after quoted-printable decoding.
            IngressoNonValido(QStringLiteral("Alla riga %1 il testo non è UTF-8 valido (byte %2).")
                                  .arg(p.riga)
                                  .arg(errore + 1));
        }
        return v;
    }
    // Latin-1 names are decoded as Windows-1252, which agrees with Latin-1 outside 0x80 to 0x9F.
    // `v.byte` stays raw, and only the flag is set. decodifica and accodaByte convert the bytes
    // later.
    if (uguale(charset, "iso-8859-1") || uguale(charset, "iso-8859-15") ||
        uguale(charset, "latin1") || uguale(charset, "windows-1252") || uguale(charset, "cp1252")) {
        v.windows1252 = true;
        return v;
    }
    IngressoNonValido(QStringLiteral("Alla riga %1 il set di caratteri \"%2\" non è gestito.")
                          .arg(p.riga)
                          .arg(QString::fromLatin1(charset.toByteArray().toLower())));
}

// Text value escapes: \\ \, \; \: and \n or \N. Other backslashes stay as written.
QByteArray togliEscape(QByteArrayView testo) {
    QByteArray esito;
    esito.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        // A backslash at the very end has no next character and is kept. For example, "a\,b\nc"
        // gives "a,b", then a line break, then "c".
        if (testo[i] == '\\' && i + 1 < testo.size()) {
            const char c = testo[i + 1];
            if (c == 'n' || c == 'N') {
                esito += '\n';
                ++i;
                continue;
            }
            if (c == '\\' || c == ',' || c == ';' || c == ':') {
                esito += c;
                ++i;
                continue;
            }
        }
        esito += testo[i];
    }
    return esito;
}

QString decodifica(const Valore& v, QByteArrayView byte) {
    return v.windows1252 ? DaWindows1252(byte) : QString::fromUtf8(byte);
}

// `parte` of a value, its escapes taken away, as text.
QString testoDi(const Valore& v, QByteArrayView parte) {
    // Skips the copy that togliEscape would make when there is no backslash, which is the usual
    // case.
    return parte.contains('\\') ? decodifica(v, togliEscape(parte)) : decodifica(v, parte);
}

// `byte` of a value, its escapes already taken away, appended to `dove` in UTF-8.
void accodaByte(std::string& dove, const Valore& v, QByteArrayView byte) {
    const auto alto = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    // A Windows-1252 value made only of ASCII bytes is already UTF-8, so it is appended as it is
    // without converting.
    if (v.windows1252 && std::any_of(byte.begin(), byte.end(), alto)) {
        const QByteArray utf8 = DaWindows1252(byte).toUtf8();
        dove.append(utf8.constData(), static_cast<size_t>(utf8.size()));
    } else {
        dove.append(byte.data(), static_cast<size_t>(byte.size()));
    }
}

// `parte` of a value, its escapes taken away, appended to `dove` in UTF-8.
void accoda(std::string& dove, const Valore& v, QByteArrayView parte) {
    if (parte.contains('\\')) {
        accodaByte(dove, v, togliEscape(parte));
    } else {
        accodaByte(dove, v, parte);
    }
}

void metti(std::string& dove, const Valore& v, QByteArrayView parte) {
    dove.clear();
    accoda(dove, v, parte);
}

// The text of `parte` holds more than blanks. Only a part whose ASCII letters are all blanks
// and that has other characters or escapes is decoded to tell.
bool pieno(const Valore& v, QByteArrayView parte) {
    // A non-blank ASCII byte decides at once. A backslash or a byte above 0x7F only makes the
    // answer uncertain, because the decoded text may trim to nothing. A lone "\n" escape is not
    // full, but "\," is.
    bool incerto = false;
    for (qsizetype i = 0; i < parte.size(); ++i) {
        const char c = parte[i];
        if (c == '\\') {
            incerto = true;
            ++i;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            incerto = true;
        } else if (!spazio(c)) {
            return true;
        }
    }
    return incerto && !QStringView(testoDi(v, parte)).trimmed().isEmpty();
}

// The fields of a structured value (N, ADR, ORG), split at the semicolons not escaped.
using Campi = QVarLengthArray<QByteArrayView, 8>;

// An escaped semicolon stays in its field, escape included, for togliEscape to undo later. Fields
// number one more than the semicolons not escaped, so an empty value gives one empty field.
Campi campi(QByteArrayView valore) {
    Campi esito;
    qsizetype inizio = 0;
    for (qsizetype i = 0; i < valore.size(); ++i) {
        if (valore[i] == '\\') {
            ++i;
        } else if (valore[i] == ';') {
            esito.append(valore.sliced(inizio, i - inizio));
            inizio = i + 1;
        }
    }
    esito.append(valore.sliced(inizio));
    return esito;
}

// A field past the end reads as empty, so short N, ADR or ORG values act as if the missing fields
// were blank.
QByteArrayView campo(const Campi& c, qsizetype k) {
    return k < c.size() ? c[k] : QByteArrayView();
}

// The parts that hold more than blanks, one blank between them, into `dove`.
template <typename Parti> void unisci(std::string& dove, const Valore& v, const Parti& parti) {
    dove.clear();
    bool primo = true;
    for (const QByteArrayView parte : parti) {
        if (pieno(v, parte)) {
            if (!primo) {
                dove += ' ';
            }
            accoda(dove, v, parte);
            primo = false;
        }
    }
}

void unisci(std::string& dove, const Valore& v, std::initializer_list<QByteArrayView> parti) {
    unisci<std::initializer_list<QByteArrayView>>(dove, v, parti);
}

} // namespace
// Searches only between the first ';' and the first ':' after it, comparing with uguale.
// "NOTE;ENCODING=QUOTED-PRINTABLE:x" is true, while "NOTE:QUOTED-PRINTABLE" is false because its
// name ends at the colon.
bool vcard::QuotedPrintable(QByteArrayView riga) {
    qsizetype i = 0;
    while (i < riga.size() && riga[i] != ':' && riga[i] != ';') {
        ++i;
    }
    if (i == riga.size() || riga[i] == ':') {
        return false;
    }
    const qsizetype duePunti = riga.indexOf(':', i);
    const QByteArrayView parametri = riga.first(duePunti < 0 ? riga.size() : duePunti).sliced(i);
    constexpr QByteArrayView qp("QUOTED-PRINTABLE");
    for (qsizetype k = 0; k + qp.size() <= parametri.size(); ++k) {
        if (uguale(parametri.sliced(k, qp.size()), qp.data())) {
            return true;
        }
    }
    return false;
}

void SchedaInRiga::aggiungi(int riga, QByteArrayView testo, bool nelFile) {
    const Proprieta p = analizza(riga, testo);
    // mIndice counts every property given, ignored ones included, so `indice` is a property's
    // position among this card's properties.
    const int indice = mIndice++;
    // The base64 check comes before the type, so a base64 value of any kind, even a NOTE, is only
    // named in the report and never decoded.
    if (p.codifica == Codifica::Base64) {
        mIgnorate.aggiungi(p.nome); // photos, keys, sounds
        return;
    }
    // Runs only for properties the book keeps. A bad charset or invalid UTF-8 on an ignored
    // property therefore throws nothing.
    const auto valore = [&] {
        Valore v = valoreDi(p, nelFile);
        v.indice = indice;
        return v;
    };
    switch (p.tipo) {
    case Tipo::Struttura:
        return;
    case Tipo::Altro:
        mIgnorate.aggiungi(p.nome);
        return;
    case Tipo::Fn:
        // A later FN, N or ORG replaces an earlier one, while TITLE and ROLE keep the first of
        // each.
        mFn = valore();
        return;
    case Tipo::N:
        mN = valore();
        return;
    case Tipo::Title:
    case Tipo::Role: {
        const int k = p.tipo == Tipo::Title ? 0 : 1;
        if (!mHaAttivita[k]) {
            mAttivita[k] = valore();
            mHaAttivita[k] = true;
        }
        return;
    }
    case Tipo::Org:
        mOrg = valore();
        return;
    case Tipo::Tel: {
        ValoreScheda v = valore();
        // The heading is kept so the report can show which kind of phone was left out.
        v.intestazione = p.intestazione.toByteArray();
        scegli(mTelefono, p.preferenza, std::move(v), mAltriTelefoni);
        return;
    }
    case Tipo::Adr:
        scegli(mIndirizzo, p.preferenza, valore(), mAltriIndirizzi);
        return;
    case Tipo::Note:
        // Every NOTE is kept, in the card's order, and riempi joins them.
        mNote.append(valore());
        return;
    }
}

// The first value of the most preferred kind; the others into `altri`, in the card's order.
void SchedaInRiga::scegli(Scelta& s, int preferenza, ValoreScheda valore, Altri& altri) {
    // Only a strictly smaller preference displaces the chosen value. For example, TEL, then
    // TEL;PREF=1, then TEL;TYPE=pref chooses the second. The first and third go to `altri`, in
    // that order.
    if (!s.scelto || preferenza < s.preferenza) {
        if (s.scelto) {
            altri.append(std::move(s.valore));
        }
        s = {std::move(valore), preferenza, true};
    } else {
        altri.append(std::move(valore));
    }
}

namespace {

// A phone as the row keeps it: escapes undone, "tel:" taken off.
void telefono(std::string& dove, const ValoreScheda& v) {
    dove.clear();
    // Escapes are undone before the "tel:" test, and any other URI prefix stays. For example,
    // "tel:123" gives "123".
    const QByteArray numero = v.byte.contains('\\') ? togliEscape(v.byte) : v.byte;
    accodaByte(dove, v, iniziaCon(numero, "tel:") ? numero.sliced(4) : numero);
}

// The street of an address: its street with its second part, or the post box.
void via(std::string& dove, const ValoreScheda& v, const Campi& a) {
    // ADR fields are, in order, post office box, extended address, street, locality, region,
    // postal code and country. The street comes first, then the extended address. The post box is
    // used only when both are blank.
    unisci(dove, v, {campo(a, 2), campo(a, 1)});
    if (dove.empty()) {
        metti(dove, v, campo(a, 0));
    }
}

QString testo(const std::string& t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

} // namespace

// Lists the phones and addresses that scegli did not choose, so each piece of data the row drops
// is named. Entries that come out blank are skipped.
void SchedaInRiga::lasciati(QStringList& dove) const {
    std::string t;
    for (const ValoreScheda& v : mAltriTelefoni) {
        telefono(t, v);
        if (!SoloSpazi(t)) {
            dove << QStringLiteral("TELEFONO, %1: %2")
                        .arg(QString::fromUtf8(v.intestazione), testo(t).trimmed());
        }
    }
    for (const ValoreScheda& v : mAltriIndirizzi) {
        const Campi a = campi(v.byte);
        QStringList parti;
        via(t, v, a);
        parti << testo(t);
        // Postal code, locality and region, in the order riempi puts them into r[4] to r[6].
        for (const qsizetype k : {5, 3, 4}) {
            metti(t, v, campo(a, k));
            parti << testo(t);
        }
        const QString indirizzo = UnisciNonVuoti(parti);
        if (!indirizzo.trimmed().isEmpty()) {
            dove << QStringLiteral("INDIRIZZO: %1").arg(indirizzo);
        }
    }
}

// The name comes from the first of these: N with a family name, FN with text, N's other name
// parts, ORG. For example, "N:A;B;C" gives "A B C". With none of them the name stays empty and
// Nessuno is recorded.
void SchedaInRiga::riempi(TestiLetti& r, ProvenienzaRiga* da) const {
    ProvenienzaRiga p;
    p.n = mN.indice;
    p.fn = mFn.indice;
    p.org = mOrg.indice;
    const Campi n = campi(mN.byte);
    const Campi org = campi(mOrg.byte);
    if (pieno(mN, campo(n, 0))) {
        unisci(r[0], mN, {campo(n, 0), campo(n, 1), campo(n, 2)});
        p.nome = ProvenienzaRiga::Nome::N;
    } else if (pieno(mFn, mFn.byte)) {
        metti(r[0], mFn, mFn.byte);
        p.nome = ProvenienzaRiga::Nome::Fn;
    } else if (std::any_of(n.cbegin(), n.cend(), [&](QByteArrayView c) { return pieno(mN, c); })) {
        unisci(r[0], mN, {campo(n, 1), campo(n, 2)});
        p.nome = ProvenienzaRiga::Nome::NomeDato;
    } else {
        unisci(r[0], mOrg, org);
        p.nome = mOrg.indice >= 0 ? ProvenienzaRiga::Nome::Org : ProvenienzaRiga::Nome::Nessuno;
    }
    // TITLE wins over ROLE. ORG fills the activity only when it was not already used as the name.
    if (mHaAttivita[0] || mHaAttivita[1]) {
        const Valore& attivita = mAttivita[mHaAttivita[0] ? 0 : 1];
        metti(r[1], attivita, attivita.byte);
        p.attivita = attivita.indice;
    } else if (p.nome != ProvenienzaRiga::Nome::Org && mOrg.indice >= 0) {
        unisci(r[1], mOrg, org);
        p.attivita = mOrg.indice;
        // A firm's card names it twice, as the contact and as its firm: written once.
        if (QString::fromUtf8(r[1].data(), static_cast<qsizetype>(r[1].size()))
                .trimmed()
                .compare(
                    QString::fromUtf8(r[0].data(), static_cast<qsizetype>(r[0].size())).trimmed(),
                    Qt::CaseInsensitive) == 0) {
            r[1].clear();
            // No property is recorded as the activity's source once the repeated firm name is
            // dropped.
            p.attivita = -1;
        }
    } else {
        r[1].clear();
    }
    // Each column is cleared or overwritten, so a TestiLetti reused from an earlier card keeps
    // nothing of it.
    r[2].clear();
    if (mTelefono.scelto) {
        telefono(r[2], mTelefono.valore);
        p.telefono = mTelefono.valore.indice;
    }
    for (size_t k = 3; k <= 6; ++k) {
        r[k].clear();
    }
    if (mIndirizzo.scelto) {
        const Valore& v = mIndirizzo.valore;
        const Campi a = campi(v.byte);
        via(r[3], v, a);
        metti(r[4], v, campo(a, 5));
        metti(r[5], v, campo(a, 3));
        metti(r[6], v, campo(a, 4));
        p.indirizzo = v.indice;
    }
    r[7].clear();
    // Notes are joined with one "\n" each, in the order they were read.
    for (qsizetype k = 0; k < mNote.size(); ++k) {
        if (k > 0) {
            r[7] += '\n';
        }
        accoda(r[7], mNote[k], mNote[k].byte);
        p.note << mNote[k].indice;
    }
    // `da` is optional, so a caller that needs only the texts passes null.
    if (da) {
        *da = std::move(p);
    }
}

void NomiIgnorati::aggiungi(QByteArrayView nome) {
    // Names are cut to MassimoNome bytes and upper-cased before the duplicate check, so "x-foo"
    // and "X-FOO" count once.
    QByteArray n =
        nome.first(std::min<qsizetype>(nome.size(), MassimoNome)).toByteArray().toUpper();
    if (mNomi.contains(n)) {
        return;
    }
    // Once Massimo distinct names are held, a new name only clears mTutti, which marks the list as
    // incomplete.
    if (mNomi.size() >= Massimo) {
        mTutti = false;
        return;
    }
    mNomi.insert(std::move(n));
}

QByteArray vcard::ValoreInUtf8(int riga, QByteArrayView testo) {
    // nelFile is false, so the value is copied. Escapes are left in, and only the character set is
    // converted.
    const Valore v = valoreDi(analizza(riga, testo), false);
    return v.windows1252 ? DaWindows1252(v.byte).toUtf8() : v.byte;
}
