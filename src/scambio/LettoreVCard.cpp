#include "scambio/LettoreVCard.h"

#include "scambio/Codifiche.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr int SenzaPreferenza = std::numeric_limits<int>::max();

bool uguale(QByteArrayView testo, const char* parola) {
    const auto n = static_cast<qsizetype>(qstrlen(parola));
    return testo.size() == n && qstrnicmp(testo.data(), parola, static_cast<size_t>(n)) == 0;
}

bool iniziaCon(QByteArrayView testo, const char* prefisso) {
    const auto n = static_cast<qsizetype>(qstrlen(prefisso));
    return testo.size() >= n && qstrnicmp(testo.data(), prefisso, static_cast<size_t>(n)) == 0;
}

// The properties the book has places for; the others are named in the report.
enum class Tipo { Altro, Struttura, Fn, N, Title, Role, Org, Tel, Adr, Note };

Tipo tipoDi(QByteArrayView nome) {
    static constexpr std::pair<const char*, Tipo> noti[] = {
        {"FN", Tipo::Fn},          {"N", Tipo::N},         {"TITLE", Tipo::Title},
        {"ROLE", Tipo::Role},      {"ORG", Tipo::Org},     {"TEL", Tipo::Tel},
        {"ADR", Tipo::Adr},        {"NOTE", Tipo::Note},   {"BEGIN", Tipo::Struttura},
        {"END", Tipo::Struttura},  {"VERSION", Tipo::Struttura}};
    if (nome.isEmpty()) {
        return Tipo::Struttura;
    }
    for (const auto& [parola, tipo] : noti) {
        if (uguale(nome, parola)) {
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
    // The first ":" outside double quotes ends the name and its parameters.
    qsizetype duepunti = t.indexOf(':');
    if (duepunti > 0 && t.first(duepunti).contains('"')) {
        duepunti = -1;
        bool virgolette = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == '"') {
                virgolette = !virgolette;
            } else if (t[i] == ':' && !virgolette) {
                duepunti = i;
                break;
            }
        }
    }
    if (duepunti <= 0) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 manca il segno \":\" tra il nome e il valore.")
                .arg(numeroRiga));
    }
    p.valore = t.sliced(duepunti + 1);
    const QByteArrayView prima = t.first(duepunti);
    const qsizetype fineNome = prima.indexOf(';');
    p.nome = (fineNome < 0 ? prima : prima.first(fineNome)).trimmed();
    if (const qsizetype punto = p.nome.lastIndexOf('.'); punto >= 0) {
        p.nome = p.nome.sliced(punto + 1);
    }
    p.tipo = tipoDi(p.nome);
    if (fineNome < 0) {
        return p;
    }
    // Parameters, split at the semicolons outside double quotes.
    bool virgolette = false;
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
    const qsizetype duePunti = riga.indexOf(':');
    const QByteArrayView nome = duePunti < 0 ? riga : riga.first(duePunti);
    if (!nome.contains(';')) {
        return false;
    }
    constexpr QByteArrayView qp("QUOTED-PRINTABLE");
    for (qsizetype i = 0; i + qp.size() <= nome.size(); ++i) {
        if (qstrnicmp(nome.data() + i, qp.data(), static_cast<size_t>(qp.size())) == 0) {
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

// `parte` of a value, its escapes taken away, as text.
QString testoDi(const Valore& v, QByteArrayView parte) {
    if (parte.contains('\\')) {
        const QByteArray senza = togliEscape(parte);
        return v.windows1252 ? DaWindows1252(senza) : QString::fromUtf8(senza);
    }
    return v.windows1252 ? DaWindows1252(parte) : QString::fromUtf8(parte);
}

QString testoDi(const Valore& v) {
    return testoDi(v, v.byte);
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

QString campo(const Valore& v, const Campi& c, qsizetype k) {
    return k < c.size() ? testoDi(v, c[k]) : QString();
}

bool pieno(const QString& testo) {
    return !QStringView(testo).trimmed().isEmpty();
}

// One card's properties, as far as the book has places for them.
class Scheda {
  public:
    explicit Scheda(std::vector<QByteArray>& ignorate) : mIgnorate(ignorate) {}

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

    RigaRubrica riga() const {
        RigaRubrica r;
        const Campi n = campi(mN.byte);
        const QString famiglia = campo(mN, n, 0);
        bool nomeDaOrg = false;
        if (pieno(famiglia)) {
            r[0] = UnisciNonVuoti({famiglia, campo(mN, n, 1), campo(mN, n, 2)});
        } else if (QString fn = testoDi(mFn); pieno(fn)) {
            r[0] = std::move(fn);
        } else if (std::any_of(n.cbegin(), n.cend(),
                               [&](QByteArrayView c) { return pieno(testoDi(mN, c)); })) {
            r[0] = UnisciNonVuoti({campo(mN, n, 1), campo(mN, n, 2)});
        } else {
            r[0] = org();
            nomeDaOrg = true;
        }
        if (mHaAttivita[0] || mHaAttivita[1]) {
            r[1] = testoDi(mAttivita[mHaAttivita[0] ? 0 : 1]);
        } else if (!nomeDaOrg) {
            r[1] = org();
        }
        if (mTelefono.scelto) {
            const QByteArray& numero = mTelefono.valore.byte;
            QByteArray senza = numero.contains('\\') ? togliEscape(numero) : numero;
            if (iniziaCon(senza, "tel:")) {
                senza = senza.sliced(4);
            }
            r[2] = mTelefono.valore.windows1252 ? DaWindows1252(senza) : QString::fromUtf8(senza);
        }
        if (mIndirizzo.scelto) {
            const Valore& v = mIndirizzo.valore;
            const Campi a = campi(v.byte);
            r[3] = UnisciNonVuoti({campo(v, a, 2), campo(v, a, 1)});
            if (r[3].isEmpty()) {
                r[3] = campo(v, a, 0);
            }
            r[4] = campo(v, a, 5);
            r[5] = campo(v, a, 3);
            r[6] = campo(v, a, 4);
        }
        if (mNote.size() == 1) {
            r[7] = testoDi(mNote[0]);
        } else {
            QStringList note;
            for (const Valore& v : mNote) {
                note << testoDi(v);
            }
            r[7] = note.join(u'\n');
        }
        return r;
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

    QString org() const {
        const Campi c = campi(mOrg.byte);
        QStringList parti;
        for (const QByteArrayView parte : c) {
            parti << testoDi(mOrg, parte);
        }
        return UnisciNonVuoti(parti);
    }

    void ignora(QByteArrayView nome) {
        for (const QByteArray& gia : mIgnorate) {
            if (uguale(nome, gia.constData())) {
                return;
            }
        }
        mIgnorate.push_back(nome.toByteArray().toUpper());
    }

    std::vector<QByteArray>& mIgnorate;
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

LettoreVCard::LettoreVCard(const QByteArray& dati) : mDati(dati) {
    if (mDati.startsWith("\xEF\xBB\xBF")) {
        mPos = 3;
    }
    // "BEGIN:" in any case, for the progress bar.
    const char* d = mDati.constData();
    const char* fine = d + mDati.size();
    for (const char* p = d + 5; p < fine;) {
        const auto* c = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(fine - p)));
        if (!c) {
            break;
        }
        if ((c[-1] | 0x20) == 'n' && qstrnicmp(c - 5, "BEGIN", 5) == 0) {
            ++mStima;
        }
        p = c + 1;
    }
}

// The next line as written, without its end (CR LF, LF or CR).
QByteArrayView LettoreVCard::rigaFisica() {
    const char* d = mDati.constData();
    const qsizetype n = mDati.size();
    const char* inizio = d + mPos;
    const auto* lf = static_cast<const char*>(std::memchr(inizio, '\n', size_t(n - mPos)));
    const char* fine = lf ? lf : d + n;
    const auto* cr = static_cast<const char*>(std::memchr(inizio, '\r', size_t(fine - inizio)));
    qsizetype dopo = lf ? lf + 1 - d : n;
    if (cr) {
        fine = cr;
        dopo = cr + 1 == lf ? lf + 1 - d : cr + 1 - d;
    }
    mPos = dopo;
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
    std::optional<Scheda> scheda;
    int inizioScheda = 0;
    int annidate = 0;
    RigaLogica riga;
    while (rigaLogica(riga)) {
        const QByteArrayView pulita = riga.testo.trimmed();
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
            record.campi = scheda->riga();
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

QStringList LettoreVCard::nonImportati() const {
    QStringList nomi;
    for (const QByteArray& nome : mIgnorate) {
        nomi << QString::fromLatin1(nome);
    }
    nomi.sort();
    return nomi;
}
