#include "scambio/LettoreVCard.h"

#include "scambio/Codifiche.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace {

struct Proprieta {
    int riga = 0;
    QByteArray nome; // upper case, group dropped
    int preferenza = std::numeric_limits<int>::max();
    QByteArray codifica;
    QByteArray charset;
    QByteArrayView valore; // in the line read, which outlives the property
};

bool iniziaCon(QByteArrayView testo, const char* prefisso) {
    const auto n = static_cast<qsizetype>(qstrlen(prefisso));
    return testo.size() >= n && qstrnicmp(testo.data(), prefisso, static_cast<uint>(n)) == 0;
}

bool quotedPrintable(const QByteArray& riga) {
    const qsizetype duePunti = riga.indexOf(':');
    const QByteArrayView nome = QByteArrayView(riga).first(duePunti < 0 ? riga.size() : duePunti);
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

// Splits at `separatore` outside double quotes.
QList<QByteArray> dividiFuoriVirgolette(const QByteArray& testo, char separatore) {
    QList<QByteArray> parti;
    QByteArray corrente;
    bool virgolette = false;
    for (const char c : testo) {
        if (c == '"') {
            virgolette = !virgolette;
        } else if (c == separatore && !virgolette) {
            parti << corrente;
            corrente.clear();
            continue;
        }
        corrente += c;
    }
    parti << corrente;
    return parti;
}

Proprieta analizza(int numeroRiga, const QByteArray& t) {
    Proprieta p;
    p.riga = numeroRiga;
    qsizetype duepunti = -1;
    bool virgolette = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == '"') {
            virgolette = !virgolette;
        } else if (t[i] == ':' && !virgolette) {
            duepunti = i;
            break;
        }
    }
    if (duepunti <= 0) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 manca il segno \":\" tra il nome e il valore.")
                .arg(numeroRiga));
    }
    p.valore = QByteArrayView(t).sliced(duepunti + 1);
    const QByteArrayView prima = QByteArrayView(t).first(duepunti);
    const bool conParametri = prima.contains(';');
    const QList<QByteArray> parti =
        conParametri ? dividiFuoriVirgolette(prima.toByteArray(), ';') : QList<QByteArray>{};
    QByteArrayView nome = (conParametri ? QByteArrayView(parti[0]) : prima).trimmed();
    if (const qsizetype punto = nome.lastIndexOf('.'); punto >= 0) {
        nome = nome.sliced(punto + 1);
    }
    // A name already in capitals, the usual case, is read in place in the line.
    const bool maiuscolo =
        std::none_of(nome.begin(), nome.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    p.nome = !conParametri && maiuscolo ? QByteArray::fromRawData(nome.data(), nome.size())
                                        : nome.toByteArray().toUpper();
    for (qsizetype k = 1; k < parti.size(); ++k) {
        const qsizetype uguale = parti[k].indexOf('=');
        QByteArray nome = (uguale < 0 ? parti[k] : parti[k].left(uguale)).trimmed().toUpper();
        QByteArray valore = uguale < 0 ? QByteArray() : parti[k].mid(uguale + 1).trimmed();
        if (uguale < 0) {
            // vCard 2.1 writes bare parameters: "TEL;WORK;PREF;ENCODING..." or
            // "...;QUOTED-PRINTABLE".
            valore = nome;
            nome = (valore == "QUOTED-PRINTABLE" || valore == "BASE64" || valore == "8BIT" ||
                    valore == "7BIT")
                       ? "ENCODING"
                       : "TYPE";
        }
        valore.replace('"', QByteArray());
        if (nome == "TYPE") {
            for (const QByteArray& tipo : valore.split(',')) {
                if (tipo.trimmed().compare("pref", Qt::CaseInsensitive) == 0) {
                    p.preferenza = std::min(p.preferenza, 1);
                }
            }
        } else if (nome == "PREF") {
            bool ok = false;
            const int n = valore.toInt(&ok);
            p.preferenza = std::min(p.preferenza, ok ? n : 1);
        } else if (nome == "ENCODING") {
            p.codifica = valore.toUpper();
        } else if (nome == "CHARSET") {
            p.charset = valore.toLower();
        }
    }
    return p;
}

QString testoDi(const Proprieta& p) {
    QByteArray decodificato;
    QByteArrayView byte = p.valore;
    if (p.codifica == "QUOTED-PRINTABLE") {
        decodificato = decodificaQp(p.valore);
        byte = decodificato;
    }
    if (p.charset.isEmpty() || p.charset == "utf-8" || p.charset == "utf8" ||
        p.charset == "us-ascii") {
        if (const qsizetype errore = PrimoErroreUtf8(byte); errore >= 0) {
            IngressoNonValido(QStringLiteral("Alla riga %1 il testo non è UTF-8 valido (byte %2).")
                                  .arg(p.riga)
                                  .arg(errore + 1));
        }
        return QString::fromUtf8(byte);
    }
    if (p.charset == "iso-8859-1" || p.charset == "iso-8859-15" || p.charset == "latin1" ||
        p.charset == "windows-1252" || p.charset == "cp1252") {
        return DaWindows1252(byte);
    }
    IngressoNonValido(QStringLiteral("Alla riga %1 il set di caratteri \"%2\" non è gestito.")
                          .arg(p.riga)
                          .arg(QString::fromLatin1(p.charset)));
}

// Text value escapes: \\ \, \; \: and \n or \N. Other backslashes stay as written.
QString togliEscape(QStringView testo) {
    QString esito;
    esito.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        if (testo[i] == u'\\' && i + 1 < testo.size()) {
            const QChar c = testo[i + 1];
            if (c == u'n' || c == u'N') {
                esito += u'\n';
                ++i;
                continue;
            }
            if (c == u'\\' || c == u',' || c == u';' || c == u':') {
                esito += c;
                ++i;
                continue;
            }
        }
        esito += testo[i];
    }
    return esito;
}

QString togliEscape(const QString& testo) {
    return testo.contains(u'\\') ? togliEscape(QStringView(testo)) : testo;
}

// One field of a structured value, its escapes taken away.
QString campo(QStringView testo) {
    return testo.contains(u'\\') ? togliEscape(testo) : testo.toString();
}

// The fields of a structured value (N, ADR, ORG), split at the semicolons not escaped.
QStringList campi(const QString& valore) {
    QStringList esito;
    qsizetype inizio = 0;
    for (qsizetype i = 0; i < valore.size(); ++i) {
        if (valore[i] == u'\\') {
            ++i;
        } else if (valore[i] == u';') {
            esito << campo(QStringView(valore).mid(inizio, i - inizio));
            inizio = i + 1;
        }
    }
    esito << campo(QStringView(valore).mid(inizio));
    return esito;
}

// One card's properties, as far as the book has places for them.
class Scheda {
  public:
    void aggiungi(const Proprieta& p) {
        if (p.codifica == "BASE64" || p.codifica == "B") {
            mIgnorate.insert(QString::fromLatin1(p.nome)); // photos, keys, sounds
            return;
        }
        if (p.nome == "FN") {
            mFn = togliEscape(testoDi(p));
        } else if (p.nome == "N") {
            mN = campi(testoDi(p));
        } else if (p.nome == "TITLE" || p.nome == "ROLE") {
            mAttivita.emplace(p.nome == "TITLE" ? 0 : 1, togliEscape(testoDi(p)));
        } else if (p.nome == "ORG") {
            mOrg = UnisciNonVuoti(campi(testoDi(p)));
        } else if (p.nome == "TEL") {
            QString numero = togliEscape(testoDi(p));
            if (numero.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
                numero = numero.mid(4);
            }
            scegli(mTelefono, mPrefTelefono, p.preferenza, numero);
        } else if (p.nome == "ADR") {
            scegli(mIndirizzo, mPrefIndirizzo, p.preferenza, testoDi(p));
        } else if (p.nome == "NOTE") {
            mNote << togliEscape(testoDi(p));
        } else if (p.nome != "BEGIN" && p.nome != "END" && p.nome != "VERSION" &&
                   !p.nome.isEmpty()) {
            mIgnorate.insert(QString::fromLatin1(p.nome));
        }
    }

    RigaRubrica riga() const {
        RigaRubrica r;
        const QString family = mN.value(0);
        bool nomeDaOrg = false;
        if (!family.trimmed().isEmpty()) {
            r[0] = UnisciNonVuoti({family, mN.value(1), mN.value(2)});
        } else if (!mFn.trimmed().isEmpty()) {
            r[0] = mFn;
        } else if (!UnisciNonVuoti(mN).isEmpty()) {
            r[0] = UnisciNonVuoti({mN.value(1), mN.value(2)});
        } else {
            r[0] = mOrg;
            nomeDaOrg = true;
        }
        r[1] = !mAttivita.empty() ? mAttivita.begin()->second : (nomeDaOrg ? QString() : mOrg);
        r[2] = mTelefono;
        if (!mIndirizzo.isNull()) {
            const QStringList a = campi(mIndirizzo);
            r[3] = UnisciNonVuoti({a.value(2), a.value(1)});
            if (r[3].isEmpty()) {
                r[3] = a.value(0);
            }
            r[4] = a.value(5);
            r[5] = a.value(3);
            r[6] = a.value(4);
        }
        r[7] = mNote.join(u'\n');
        return r;
    }

    const QSet<QString>& ignorate() const { return mIgnorate; }

  private:
    static void scegli(QString& scelto, int& preferenzaScelta, int preferenza,
                       const QString& valore) {
        if (scelto.isNull() || preferenza < preferenzaScelta) {
            scelto = valore.isNull() ? QStringLiteral("") : valore;
            preferenzaScelta = preferenza;
        }
    }

    QString mFn;
    QStringList mN;
    std::multimap<int, QString> mAttivita;
    QString mOrg;
    QString mTelefono;
    int mPrefTelefono = std::numeric_limits<int>::max();
    QString mIndirizzo;
    int mPrefIndirizzo = std::numeric_limits<int>::max();
    QStringList mNote;
    QSet<QString> mIgnorate;
};

} // namespace

LettoreVCard::LettoreVCard(const QByteArray& dati) : mDati(dati) {
    if (mDati.startsWith("\xEF\xBB\xBF")) {
        mPos = 3;
    }
    const char* d = mDati.constData();
    for (qsizetype i = 5; i < mDati.size(); ++i) {
        if (d[i] == ':' && (d[i - 1] | 0x20) == 'n' && qstrnicmp(d + i - 5, "BEGIN", 5) == 0) {
            ++mStima;
        }
    }
}

bool LettoreVCard::rigaFisica(QByteArrayView& riga) {
    if (mHaSospesa) {
        mHaSospesa = false;
        riga = mSospesa;
        return true;
    }
    const qsizetype n = mDati.size();
    if (mPos >= n) {
        return false;
    }
    const char* d = mDati.constData();
    qsizetype fine = mPos;
    while (fine < n && d[fine] != '\n' && d[fine] != '\r') {
        ++fine;
    }
    riga = QByteArrayView(mDati).sliced(mPos, fine - mPos);
    mPos = fine;
    if (mPos < n && d[mPos] == '\r') {
        ++mPos;
    }
    if (mPos < n && d[mPos] == '\n') {
        ++mPos;
    }
    ++mNumero;
    return true;
}

// Physical lines to a logical one: a line starting with a blank or a tab goes on the one before,
// without that blank; a quoted-printable value ending in "=" goes on in the next line.
bool LettoreVCard::rigaLogica(RigaLogica& riga) {
    QByteArrayView fisica;
    if (!rigaFisica(fisica)) {
        return false;
    }
    riga.riga = mNumero;
    riga.testo.resize(0); // keeps its memory for the next line
    riga.testo.append(fisica);
    bool qp = quotedPrintable(riga.testo);
    for (;;) {
        const bool continuaQp = qp && riga.testo.endsWith('=');
        QByteArrayView dopo;
        if (!rigaFisica(dopo)) {
            if (continuaQp) {
                riga.testo.chop(1);
            }
            return true;
        }
        if (continuaQp) {
            riga.testo.chop(1);
            riga.testo += dopo;
        } else if (!dopo.isEmpty() && (dopo[0] == ' ' || dopo[0] == '\t')) {
            riga.testo += dopo.sliced(1);
            qp = qp || quotedPrintable(riga.testo);
        } else {
            mHaSospesa = true;
            mSospesa = dopo;
            return true;
        }
    }
}

bool LettoreVCard::prossimo(RecordLetto& record) {
    std::optional<Scheda> scheda;
    int inizioScheda = 0;
    int annidate = 0;
    RigaLogica& riga = mRiga;
    while (rigaLogica(riga)) {
        const QByteArrayView pulita = QByteArrayView(riga.testo).trimmed();
        if (pulita.isEmpty()) {
            continue;
        }
        const bool inizio = iniziaCon(pulita, "BEGIN:VCARD");
        const bool fine = iniziaCon(pulita, "END:VCARD");
        if (!scheda) {
            if (!inizio) {
                IngressoNonValido(
                    QStringLiteral("Il file non è un vCard: alla riga %1 manca \"BEGIN:VCARD\".")
                        .arg(riga.riga));
            }
            scheda.emplace();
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
            mIgnorate.unite(scheda->ignorate());
            return true;
        }
        if (annidate == 0) {
            scheda->aggiungi(analizza(riga.riga, riga.testo));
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
    QStringList nomi(mIgnorate.begin(), mIgnorate.end());
    nomi.sort();
    return nomi;
}
