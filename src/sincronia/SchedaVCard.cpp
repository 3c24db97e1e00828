#include "sincronia/SchedaVCard.h"

#include <numeric>

#include "scambio/Lettura.h"
#include "store/TestoCampi.h"

#include <algorithm>
#include <utility>

namespace {

// A value's escapes undone: \n as a line break, \, \; \\ as themselves.
QString senzaEscape(QByteArrayView valore) {
    QByteArray testo;
    testo.reserve(valore.size());
    for (qsizetype i = 0; i < valore.size(); ++i) {
        char c = valore[i];
        if (c == '\\' && i + 1 < valore.size()) {
            c = valore[++i];
            if (c == 'n' || c == 'N') {
                c = '\n';
            }
        }
        testo += c;
    }
    return QString::fromUtf8(testo);
}

QByteArray conEscape(const QString& testo) {
    QByteArray valore;
    for (const char c : testo.toUtf8()) {
        switch (c) {
        case '\\':
            valore += "\\\\";
            break;
        case '\n':
            valore += "\\n";
            break;
        case ',':
            valore += "\\,";
            break;
        case ';':
            valore += "\\;";
            break;
        case '\r':
            break;
        default:
            valore += c;
        }
    }
    return valore;
}

// The parts of a structured value (N, ADR, ORG), split at the semicolons that are no escape.
QList<QByteArray> parti(const QByteArray& valore) {
    QList<QByteArray> risultato{QByteArray()};
    for (qsizetype i = 0; i < valore.size(); ++i) {
        if (valore[i] == '\\' && i + 1 < valore.size()) {
            risultato.last() += valore[i];
            risultato.last() += valore[++i];
        } else if (valore[i] == ';') {
            risultato << QByteArray();
        } else {
            risultato.last() += valore[i];
        }
    }
    return risultato;
}

// A property line folded at 75 octets, never inside a UTF-8 character, with CRLF.
QByteArray piegata(const QByteArray& riga) {
    QByteArray uscita;
    qsizetype inizio = 0;
    qsizetype massimo = 75;
    while (riga.size() - inizio > massimo) {
        qsizetype fine = inizio + massimo;
        while (fine > inizio + 1 && (static_cast<unsigned char>(riga[fine]) & 0xC0) == 0x80) {
            --fine;
        }
        uscita += riga.mid(inizio, fine - inizio) + "\r\n ";
        inizio = fine;
        massimo = 74; // after the blank that marks the continuation
    }
    return uscita + riga.mid(inizio) + "\r\n";
}

// A text of the card in the book's form: one line, or the notes' lines; apostrophes as backquotes.
QString perLibro(const QString& testo, int colonna) {
    return StringaPerQuery(colonna == ColonnaNote ? TestoNote(testo) : TestoRiga(testo));
}

QString perScheda(const QString& testo) {
    QString t = testo;
    return t.replace(u'`', u'\'');
}

} // namespace

SchedaVCard::Proprieta SchedaVCard::proprieta(const QByteArray& nomeCompleto,
                                              const QByteArray& parametri,
                                              const QByteArray& valore) {
    Proprieta p;
    const qsizetype punto = nomeCompleto.lastIndexOf('.');
    p.gruppo = punto >= 0 ? nomeCompleto.left(punto + 1) : QByteArray();
    p.nome = nomeCompleto.mid(punto + 1).toUpper();
    p.parametri = parametri;
    p.valore = valore;
    p.grezza = piegata(nomeCompleto + parametri + ':' + valore);
    return p;
}

SchedaVCard SchedaVCard::leggi(const QByteArray& testo) {
    SchedaVCard scheda;
    const QList<QByteArray> righe = testo.split('\n');
    bool dentro = false;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        QByteArray riga = righe[i];
        if (riga.endsWith('\r')) {
            riga.chop(1);
        }
        if (riga.trimmed().isEmpty()) {
            continue;
        }
        QByteArray grezza = riga + "\r\n";
        QByteArray logica = riga;
        while (i + 1 < righe.size() && !righe[i + 1].isEmpty() &&
               (righe[i + 1][0] == ' ' || righe[i + 1][0] == '\t')) {
            QByteArray seguito = righe[++i];
            if (seguito.endsWith('\r')) {
                seguito.chop(1);
            }
            grezza += seguito + "\r\n";
            logica += seguito.mid(1);
        }
        // The colon that ends name and parameters is the first outside quotes.
        qsizetype duepunti = -1;
        bool virgolette = false;
        for (qsizetype k = 0; k < logica.size(); ++k) {
            if (logica[k] == '"') {
                virgolette = !virgolette;
            } else if (logica[k] == ':' && !virgolette) {
                duepunti = k;
                break;
            }
        }
        if (duepunti < 0) {
            continue; // no property: left out
        }
        const QByteArray testa = logica.left(duepunti);
        const qsizetype puntoEVirgola = testa.indexOf(';');
        const QByteArray nomeCompleto = puntoEVirgola < 0 ? testa : testa.left(puntoEVirgola);
        const QByteArray valore = logica.mid(duepunti + 1);
        const QByteArray nome = nomeCompleto.mid(nomeCompleto.lastIndexOf('.') + 1).toUpper();
        if (!dentro) {
            dentro = nome == "BEGIN" && valore.trimmed().toUpper() == "VCARD";
            continue;
        }
        if (nome == "END" && valore.trimmed().toUpper() == "VCARD") {
            scheda.mValida = true;
            return scheda;
        }
        Proprieta p = proprieta(
            nomeCompleto, puntoEVirgola < 0 ? QByteArray() : testa.mid(puntoEVirgola), valore);
        p.grezza = grezza; // as written
        if (p.nome == "VERSION") {
            scheda.mVersione = valore.trimmed();
        }
        scheda.mProprieta << p;
    }
    return SchedaVCard();
}

SchedaVCard SchedaVCard::nuova(const RigaRubrica& riga, const QString& uid) {
    SchedaVCard scheda;
    scheda.mValida = true;
    scheda.mProprieta << proprieta("VERSION", {}, "3.0") << proprieta("UID", {}, conEscape(uid));
    ColonneCambiate tutte;
    tutte.fill(true);
    scheda.applica(riga, tutte);
    return scheda;
}

QByteArray SchedaVCard::testo() const {
    QByteArray t = "BEGIN:VCARD\r\n";
    for (const Proprieta& p : mProprieta) {
        t += p.grezza;
    }
    return t + "END:VCARD\r\n";
}

const SchedaVCard::Proprieta* SchedaVCard::prima(const char* nome) const {
    for (const Proprieta& p : mProprieta) {
        if (p.nome == nome) {
            return &p;
        }
    }
    return nullptr;
}

SchedaVCard::Proprieta* SchedaVCard::prima(const char* nome) {
    return const_cast<Proprieta*>(std::as_const(*this).prima(nome));
}

QString SchedaVCard::uid() const {
    const Proprieta* p = prima("UID");
    return p ? senzaEscape(p->valore.trimmed()) : QString();
}

bool SchedaVCard::gruppo() const {
    for (const char* nome : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        if (const Proprieta* p = prima(nome); p && p->valore.trimmed().toLower() == "group") {
            return true;
        }
    }
    return false;
}

RigaRubrica SchedaVCard::riga() const {
    RigaRubrica r;
    const auto testoDi = [this](const char* nome) {
        const Proprieta* p = prima(nome);
        return p ? senzaEscape(p->valore) : QString();
    };
    const auto partiDi = [this](const char* nome) {
        QStringList risultato;
        if (const Proprieta* p = prima(nome)) {
            for (const QByteArray& parte : parti(p->valore)) {
                risultato << senzaEscape(parte);
            }
        }
        return risultato;
    };
    const QStringList n = partiDi("N");
    const QStringList org = partiDi("ORG");
    bool nomeDaOrg = false;
    r[0] = UnisciNonVuoti({n.value(0), n.value(1), n.value(2)});
    if (r[0].trimmed().isEmpty()) {
        r[0] = testoDi("FN");
    }
    if (r[0].trimmed().isEmpty()) {
        r[0] = UnisciNonVuoti(org);
        nomeDaOrg = true;
    }
    r[1] = testoDi("TITLE");
    if (!prima("TITLE") && !nomeDaOrg) {
        r[1] = UnisciNonVuoti(org);
    }
    r[2] = testoDi("TEL");
    if (r[2].startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        r[2] = r[2].mid(4);
    }
    const QStringList adr = partiDi("ADR");
    r[3] = adr.value(2);
    r[4] = adr.value(5);
    r[5] = adr.value(3);
    r[6] = adr.value(4);
    r[7] = testoDi("NOTE");
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = perLibro(r[c], c);
    }
    return r;
}

void SchedaVCard::metti(const char* nome, const QByteArray& valore, const QByteArray& parametri) {
    if (Proprieta* p = prima(nome)) {
        *p = proprieta(p->gruppo + nome, p->parametri, valore);
    } else {
        mProprieta << proprieta(nome, parametri, valore);
    }
}

void SchedaVCard::togli(const char* nome) {
    for (qsizetype i = 0; i < mProprieta.size(); ++i) {
        if (mProprieta[i].nome == nome) {
            mProprieta.removeAt(i);
            return;
        }
    }
}

namespace {

// Letters that differ between two short texts, case aside (edit distance); more than `oltre`
// is told as oltre + 1.
int lettereDiverse(const QString& a, const QString& b, int oltre) {
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    if (std::abs(x.size() - y.size()) > oltre || x.size() > 200 || y.size() > 200) {
        return oltre + 1;
    }
    QList<int> riga(y.size() + 1);
    std::iota(riga.begin(), riga.end(), 0);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonale = riga[0];
        riga[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int sopra = riga[j];
            riga[j] = std::min(
                {riga[j] + 1, riga[j - 1] + 1, diagonale + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonale = sopra;
        }
    }
    return riga[y.size()];
}

} // namespace

// The book keeps surname and name in one text. Where that text still reads as the card's family
// name followed by its given name (case changed, a letter mended), the card keeps its split;
// otherwise all of it is the family name.
QByteArray SchedaVCard::nomeDiviso(const QString& testo) const {
    if (const Proprieta* n = prima("N")) {
        const QList<QByteArray> campi = parti(n->valore);
        const QString famiglia = senzaEscape(campi.value(0));
        const QString nome = senzaEscape(campi.value(1));
        const QStringList vecchie = famiglia.split(u' ', Qt::SkipEmptyParts);
        const QStringList nuove = testo.split(u' ', Qt::SkipEmptyParts);
        const qsizetype k = vecchie.size();
        if (!nome.isEmpty() && k > 0 &&
            nuove.size() == k + nome.split(u' ', Qt::SkipEmptyParts).size()) {
            const QString nuovaFamiglia = nuove.mid(0, k).join(u' ');
            const QString nuovoNome = nuove.mid(k).join(u' ');
            if (lettereDiverse(nuovaFamiglia, famiglia, 1) + lettereDiverse(nuovoNome, nome, 1) <=
                1) {
                return conEscape(nuovaFamiglia) + ';' + conEscape(nuovoNome) + ";;;";
            }
        }
    }
    return conEscape(testo) + ";;;;";
}

void SchedaVCard::applica(const RigaRubrica& libro, const ColonneCambiate& cambiate) {
    RigaRubrica r;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = perScheda(libro[c]);
    }
    // A property of one text: rewritten, added when missing, taken away when emptied.
    const auto testo = [this](const char* nome, const QString& t, const QByteArray& parametri) {
        if (t.isEmpty()) {
            togli(nome);
        } else {
            metti(nome, conEscape(t), parametri);
        }
    };
    if (cambiate[0]) {
        metti("FN", conEscape(r[0]));
        metti("N", nomeDiviso(r[0]));
    }
    if (cambiate[1]) {
        if (!prima("TITLE") && prima("ORG") && !r[1].isEmpty()) {
            metti("ORG", conEscape(r[1]));
        } else {
            if (!prima("TITLE")) {
                togli("ORG"); // the activity was read from it, and is now empty
            }
            testo("TITLE", r[1], {});
        }
    }
    if (cambiate[2]) {
        const Proprieta* tel = prima("TEL");
        if (tel && !r[2].isEmpty() && tel->valore.toLower().startsWith("tel:")) {
            // Kept a URI where the card had one: a URI has no blanks, hyphens stand for them.
            metti("TEL", "tel:" + QString(r[2]).simplified().replace(u' ', u'-').toUtf8());
        } else {
            testo("TEL", r[2],
                  mVersione.startsWith('4') ? ";VALUE=text;TYPE=voice" : ";TYPE=VOICE");
        }
    }
    if (cambiate[3] || cambiate[4] || cambiate[5] || cambiate[6]) {
        QList<QByteArray> adr = prima("ADR") ? parti(prima("ADR")->valore) : QList<QByteArray>();
        while (adr.size() < 7) {
            adr << QByteArray();
        }
        const std::pair<int, int> posti[] = {{3, 2}, {4, 5}, {5, 3}, {6, 4}};
        for (const auto& [colonna, parte] : posti) {
            if (cambiate[colonna]) {
                adr[parte] = conEscape(r[colonna]);
            }
        }
        if (std::all_of(adr.cbegin(), adr.cend(),
                        [](const QByteArray& p) { return p.isEmpty(); })) {
            togli("ADR");
        } else {
            metti("ADR", adr.join(';'));
        }
    }
    if (cambiate[ColonnaNote]) {
        testo("NOTE", r[ColonnaNote], {});
    }
}
