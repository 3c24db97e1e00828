#include "scambio/LettoreVCard.h"

#include "scambio/Codifiche.h"
#include "scambio/FileABlocchi.h"

#include <QVarLengthArray>
#ifdef __SSE2__
#endif
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int SenzaPreferenza = std::numeric_limits<int>::max();

unsigned char minuscola(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? b | 0x20 : b;
}

// `testo` is `parola`, letters in any case.
bool uguale(QByteArrayView testo, const char* parola) {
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

bool spazio(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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
    const unsigned char iniziale = minuscola(nome.front());
    for (const auto& [parola, tipo] : noti) {
        if (minuscola(parola[0]) == iniziale && uguale(nome, parola)) {
            return tipo;
        }
    }
    return Tipo::Altro;
}

enum class Codifica { Testo, QuotedPrintable, Base64 };

struct Proprieta {
    int riga = 0;
    Tipo tipo = Tipo::Altro;
    QByteArrayView nome; // as written, group dropped
    int preferenza = SenzaPreferenza;
    Codifica codifica = Codifica::Testo;
    QByteArrayView charset;
    QByteArrayView valore;
};

// A parameter's value without the double quotes and blanks around it.
QByteArrayView senzaVirgolette(QByteArrayView testo) {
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
    if (segno < 0) {
        // vCard 2.1 writes bare parameters: "TEL;WORK;PREF;ENCODING..." or
        // "...;QUOTED-PRINTABLE".
        const bool codifica = uguale(valore, "QUOTED-PRINTABLE") || uguale(valore, "BASE64") ||
                              uguale(valore, "8BIT") || uguale(valore, "7BIT");
        nome = codifica ? "ENCODING" : "TYPE";
    }
    if (uguale(nome, "TYPE")) {
        qsizetype inizio = 0;
        while (inizio <= valore.size()) {
            qsizetype virgola = valore.indexOf(',', inizio);
            if (virgola < 0) {
                virgola = valore.size();
            }
            if (uguale(senzaVirgolette(valore.sliced(inizio, virgola - inizio)), "pref")) {
                p.preferenza = std::min(p.preferenza, 1);
            }
            inizio = virgola + 1;
        }
    } else if (uguale(nome, "PREF")) {
        bool ok = false;
        const int n = valore.toInt(&ok);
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
    if (duepunti <= 0) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 manca il segno \":\" tra il nome e il valore.")
                .arg(numeroRiga));
    }
    p.valore = t.sliced(duepunti + 1);
    const QByteArrayView prima = t.first(duepunti);
    p.nome = prima.first(fineNome < 0 ? duepunti : fineNome).sliced(punto + 1).trimmed();
    p.tipo = tipoDi(p.nome);
    if (fineNome < 0) {
        return p;
    }
    // Parameters, split at the semicolons outside double quotes.
    virgolette = false;
    qsizetype inizio = fineNome + 1;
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

bool quotedPrintable(QByteArrayView riga) {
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

// A kept property's value: its bytes as written (escapes still in, quoted-printable decoded),
// in UTF-8 or in Windows-1252.
struct Valore {
    QByteArray byte;
    bool windows1252 = false;
};

// The value of `p`, checked against its character set. `nelFile`: the value stands in the file's
// bytes, which outlive the reader's records, and is not copied.
Valore valoreDi(const Proprieta& p, bool nelFile) {
    Valore v;
    if (p.codifica == Codifica::QuotedPrintable) {
        v.byte = decodificaQp(p.valore);
    } else if (nelFile) {
        v.byte = QByteArray::fromRawData(p.valore.data(), p.valore.size());
    } else {
        v.byte = p.valore.toByteArray();
    }
    const QByteArrayView charset = p.charset;
    if (charset.isEmpty() || uguale(charset, "utf-8") || uguale(charset, "utf8") ||
        uguale(charset, "us-ascii")) {
        if (const qsizetype errore = PrimoErroreUtf8(v.byte); errore >= 0) {
            IngressoNonValido(QStringLiteral("Alla riga %1 il testo non è UTF-8 valido (byte %2).")
                                  .arg(p.riga)
                                  .arg(errore + 1));
        }
        return v;
    }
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
    return parte.contains('\\') ? decodifica(v, togliEscape(parte)) : decodifica(v, parte);
}

// `byte` of a value, its escapes already taken away, appended to `dove` in UTF-8.
void accodaByte(std::string& dove, const Valore& v, QByteArrayView byte) {
    const auto alto = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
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

// One card's properties, as far as the book has places for them.
class Scheda {
  public:
    explicit Scheda(NomiIgnorati& ignorate) : mIgnorate(ignorate) {}

    void aggiungi(const Proprieta& p, bool nelFile) {
        if (p.codifica == Codifica::Base64) {
            ignora(p.nome); // photos, keys, sounds
            return;
        }
        switch (p.tipo) {
        case Tipo::Struttura:
            return;
        case Tipo::Altro:
            ignora(p.nome);
            return;
        case Tipo::Fn:
            mFn = valoreDi(p, nelFile);
            return;
        case Tipo::N:
            mN = valoreDi(p, nelFile);
            return;
        case Tipo::Title:
        case Tipo::Role: {
            Valore v = valoreDi(p, nelFile);
            const int k = p.tipo == Tipo::Title ? 0 : 1;
            if (!mHaAttivita[k]) {
                mAttivita[k] = std::move(v);
                mHaAttivita[k] = true;
            }
            return;
        }
        case Tipo::Org:
            mOrg = valoreDi(p, nelFile);
            return;
        case Tipo::Tel:
            scegli(mTelefono, p.preferenza, valoreDi(p, nelFile));
            return;
        case Tipo::Adr:
            scegli(mIndirizzo, p.preferenza, valoreDi(p, nelFile));
            return;
        case Tipo::Note:
            mNote.append(valoreDi(p, nelFile));
            return;
        }
    }

    // The card as a row of the book, in UTF-8, into `r`, whose texts keep their memory.
    void riempi(TestiLetti& r) const {
        const Campi n = campi(mN.byte);
        const Campi org = campi(mOrg.byte);
        bool nomeDaOrg = false;
        if (pieno(mN, campo(n, 0))) {
            unisci(r[0], mN, {campo(n, 0), campo(n, 1), campo(n, 2)});
        } else if (pieno(mFn, mFn.byte)) {
            metti(r[0], mFn, mFn.byte);
        } else if (std::any_of(n.cbegin(), n.cend(),
                               [&](QByteArrayView c) { return pieno(mN, c); })) {
            unisci(r[0], mN, {campo(n, 1), campo(n, 2)});
        } else {
            unisci(r[0], mOrg, org);
            nomeDaOrg = true;
        }
        if (mHaAttivita[0] || mHaAttivita[1]) {
            const Valore& attivita = mAttivita[mHaAttivita[0] ? 0 : 1];
            metti(r[1], attivita, attivita.byte);
        } else if (!nomeDaOrg) {
            unisci(r[1], mOrg, org);
        } else {
            r[1].clear();
        }
        r[2].clear();
        if (mTelefono.scelto) {
            const Valore& v = mTelefono.valore;
            const QByteArray numero = v.byte.contains('\\') ? togliEscape(v.byte) : v.byte;
            accodaByte(r[2], v, iniziaCon(numero, "tel:") ? numero.sliced(4) : numero);
        }
        for (size_t k = 3; k <= 6; ++k) {
            r[k].clear();
        }
        if (mIndirizzo.scelto) {
            const Valore& v = mIndirizzo.valore;
            const Campi a = campi(v.byte);
            unisci(r[3], v, {campo(a, 2), campo(a, 1)});
            if (r[3].empty()) {
                metti(r[3], v, campo(a, 0));
            }
            metti(r[4], v, campo(a, 5));
            metti(r[5], v, campo(a, 3));
            metti(r[6], v, campo(a, 4));
        }
        r[7].clear();
        for (qsizetype k = 0; k < mNote.size(); ++k) {
            if (k > 0) {
                r[7] += '\n';
            }
            accoda(r[7], mNote[k], mNote[k].byte);
        }
    }

  private:
    struct Scelta {
        Valore valore;
        int preferenza = SenzaPreferenza;
        bool scelto = false;
    };

    // The first value of the most preferred kind.
    static void scegli(Scelta& s, int preferenza, Valore valore) {
        if (!s.scelto || preferenza < s.preferenza) {
            s = {std::move(valore), preferenza, true};
        }
    }

    void ignora(QByteArrayView nome) { mIgnorate.aggiungi(nome); }

    NomiIgnorati& mIgnorate;
    Valore mFn;
    Valore mN;
    Valore mAttivita[2]; // the first TITLE, the first ROLE
    bool mHaAttivita[2] = {false, false};
    Valore mOrg;
    Scelta mTelefono;
    Scelta mIndirizzo;
    QVarLengthArray<Valore, 2> mNote;
};

} // namespace

LettoreVCard::LettoreVCard(FileABlocchi& file) : mFile(file) {
    mFile.aggiungi(mDati);
    if (mDati.startsWith("\xEF\xBB\xBF")) {
        mPos = 3;
    }
    // About how many cards: "BEGIN:VCARD" as writers put it (in any case when none is written
    // so), counted in the first megabyte and in proportion beyond it.
    constexpr std::string_view inizio("BEGIN:VCARD");
    constexpr size_t Campione = size_t(1) << 20;
    const std::string_view testo(mDati.constData() + mPos,
                                 static_cast<size_t>(mDati.size() - mPos));
    const std::string_view campione = testo.substr(0, Campione);
    qint64 schede = 0;
    for (size_t i = campione.find(inizio); i != std::string_view::npos;
         i = campione.find(inizio, i + 1)) {
        ++schede;
    }
    if (schede == 0) {
        for (size_t i = 0; i + inizio.size() <= campione.size(); ++i) {
            schede += uguale(QByteArrayView(campione.substr(i, inizio.size())), inizio.data());
        }
    }
    mStima = static_cast<int>(schede * (mFile.misura() - mPos) /
                              std::max<qint64>(1, static_cast<qint64>(campione.size())));
}

double LettoreVCard::frazioneLetta() const {
    return mFile.misura() == 0 ? 1.0 : double(mBase + mPos) / double(mFile.misura());
}

// The bytes read keep the next card whole, from its BEGIN:VCARD line to the END:VCARD that
// closes it (cards inside it counted), read from the file as needed; what is before it goes.
void LettoreVCard::caricaScheda() {
    mBase += mPos;
    mDati.remove(0, mPos);
    mPos = 0;
    mProssimoLf = nullptr;
    qsizetype k = 0;
    int profondita = 0;
    bool iniziata = false;
    for (;;) {
        const char* d = mDati.constData();
        const qsizetype n = mDati.size();
        qsizetype e = k;
        while (e < n && d[e] != '\n' && d[e] != '\r') {
            ++e;
        }
        // A line is taken when its end is read (a CR with the byte after it).
        if (e + 1 >= n) {
            if (n > MassimoScheda) {
                IngressoNonValido(QStringLiteral("La scheda alla riga %1 supera i %2 MB: non è "
                                                 "la scheda di un indirizzo.")
                                      .arg(mNumero + 1)
                                      .arg(MassimoScheda >> 20));
            }
            if (mFile.aggiungi(mDati)) {
                mProssimoLf = nullptr;
                continue;
            }
            if (e >= n) {
                return;
            }
        }
        QByteArrayView riga(d + k, e - k);
        k = e + (d[e] == '\r' && e + 1 < n && d[e + 1] == '\n' ? 2 : 1);
        if (!riga.isEmpty() && (riga.front() == ' ' || riga.front() == '\t')) {
            continue; // the fold of a line before
        }
        riga = riga.trimmed();
        if (iniziaCon(riga, "BEGIN:VCARD")) {
            ++profondita;
            iniziata = true;
        } else if (iniziaCon(riga, "END:VCARD")) {
            --profondita;
        } else if (!iniziata && !riga.isEmpty()) {
            return; // not a card: the reading says where
        }
        if (iniziata && profondita <= 0) {
            return;
        }
    }
}

// The next line as written, without its end (CR LF, LF or CR).
QByteArrayView LettoreVCard::rigaFisica() {
    const char* d = mDati.constData();
    const char* inizio = d + mPos;
    const char* fineDati = d + mDati.size();
    // The line ends at its first CR or LF. The next LF is kept between lines, so that a file
    // whose lines end in CR alone is not searched to its end for each of them.
    if (mProssimoLf < inizio) {
        const auto* lf = static_cast<const char*>(std::memchr(inizio, '\n', fineDati - inizio));
        mProssimoLf = lf ? lf : fineDati;
    }
    const auto* cr = static_cast<const char*>(std::memchr(inizio, '\r', mProssimoLf - inizio));
    const char* fine = cr ? cr : mProssimoLf;
    const char* dopo = fine;
    if (dopo < d + mDati.size() && *dopo == '\r') {
        ++dopo;
    }
    if (dopo < d + mDati.size() && *dopo == '\n') {
        ++dopo;
    }
    mPos = dopo - d;
    ++mNumero;
    return QByteArrayView(inizio, fine - inizio);
}

// Physical lines to a logical one: a line starting with a blank or a tab goes on the one before,
// without that blank; a quoted-printable value ending in "=" goes on in the next line.
bool LettoreVCard::rigaLogica(RigaLogica& riga) {
    if (mPos >= mDati.size()) {
        return false;
    }
    riga.testo = rigaFisica();
    riga.riga = mNumero;
    riga.nelFile = true;
    bool qp = quotedPrintable(riga.testo);
    const auto unisci = [&](QByteArrayView seguito) {
        if (riga.nelFile) {
            mUnione.resize(0); // keeps its memory for the next line
            mUnione.append(riga.testo);
            riga.nelFile = false;
        }
        mUnione.append(seguito);
        riga.testo = mUnione;
    };
    for (;;) {
        const bool continuaQp = qp && riga.testo.endsWith('=');
        if (continuaQp) {
            riga.testo.chop(1);
            if (!riga.nelFile) {
                mUnione.chop(1);
            }
        }
        if (mPos >= mDati.size()) {
            return true;
        }
        const char prossimo = mDati.at(mPos);
        if (continuaQp) {
            unisci(rigaFisica());
        } else if (prossimo == ' ' || prossimo == '\t') {
            unisci(rigaFisica().sliced(1));
            qp = qp || quotedPrintable(riga.testo);
        } else {
            return true;
        }
    }
}

bool LettoreVCard::prossimo(RecordLetto& record) {
    caricaScheda();
    std::optional<Scheda> scheda;
    int inizioScheda = 0;
    int annidate = 0;
    RigaLogica riga;
    while (rigaLogica(riga)) {
        const QByteArrayView pulita =
            !riga.testo.isEmpty() && !spazio(riga.testo.front()) && !spazio(riga.testo.back())
                ? riga.testo
                : riga.testo.trimmed();
        if (pulita.isEmpty()) {
            continue;
        }
        const bool inizio = iniziaCon(pulita, "BEGIN:VCARD");
        const bool fine = !inizio && iniziaCon(pulita, "END:VCARD");
        if (!scheda) {
            if (!inizio) {
                IngressoNonValido(
                    QStringLiteral("Il file non è un vCard: alla riga %1 manca \"BEGIN:VCARD\".")
                        .arg(riga.riga));
            }
            scheda.emplace(mIgnorate);
            inizioScheda = riga.riga;
            continue;
        }
        if (inizio) {
            ++annidate; // a card inside a card (vCard 2.1 AGENT): not an address of the book
            continue;
        }
        if (fine) {
            if (annidate > 0) {
                --annidate;
                continue;
            }
            record.posizione = ++mSchede;
            record.inUtf8 = true;
            scheda->riempi(record.utf8);
            std::copy(record.utf8.cbegin(), record.utf8.cend(), record.testiUtf8.begin());
            return true;
        }
        if (annidate == 0) {
            scheda->aggiungi(analizza(riga.riga, riga.testo), riga.nelFile);
        }
    }
    if (scheda) {
        IngressoNonValido(
            QStringLiteral("La scheda che inizia alla riga %1 non è chiusa da \"END:VCARD\".")
                .arg(inizioScheda));
    }
    if (mSchede == 0) {
        IngressoNonValido(QStringLiteral("Il file non contiene nessuna scheda vCard."));
    }
    return false;
}

void NomiIgnorati::aggiungi(QByteArrayView nome) {
    QByteArray n =
        nome.first(std::min<qsizetype>(nome.size(), MassimoNome)).toByteArray().toUpper();
    if (mNomi.contains(n)) {
        return;
    }
    if (mNomi.size() >= Massimo) {
        mTutti = false;
        return;
    }
    mNomi.insert(std::move(n));
}

QStringList LettoreVCard::nonImportati() const {
    QStringList nomi;
    for (const QByteArray& nome : mIgnorate.nomi()) {
        nomi << QString::fromLatin1(nome);
    }
    nomi.sort();
    return nomi;
}
