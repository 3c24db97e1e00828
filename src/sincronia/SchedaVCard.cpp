// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/SchedaVCard.h"

#include "store/TestoCampi.h"
#include "vcard/Piegatura.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// A value's escapes undone: \n as a line break, \, \; \\ as themselves.
QString senzaEscape(QByteArrayView valore) {
    // The bytes are unescaped before UTF-8 decoding, so "a\,b\nc" becomes "a,b", a line break,
    // then "c". A backslash before any other character is simply dropped; a lone backslash at the
    // end is kept.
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

// The reverse of senzaEscape, except that carriage returns are dropped: "a\r\nb" becomes a,
// backslash, n, b. Bytes of multi-byte UTF-8 characters go to the default branch and pass through
// unchanged.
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
    // The list starts with one empty part, so a value without a semicolon gives one part, and
    // "A;B;" gives "A", "B" and "". Escapes stay in the parts, so "a\;b" is a single part that the
    // caller unescapes later.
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

QByteArray piegata(const QByteArray& riga) {
    std::string uscita;
    PiegaRiga(std::string_view(riga.constData(), static_cast<size_t>(riga.size())), uscita);
    return QByteArray::fromStdString(uscita);
}

// A text of the card in the book's form: one line, or the notes' lines; apostrophes as backquotes.
QString perLibro(const QString& testo, int colonna) {
    return StringaPerQuery(colonna == ColonnaNote ? TestoNote(testo) : TestoRiga(testo));
}

// The reverse of the apostrophe rule in perLibro: "D`Angelo" becomes "D'Angelo".
QString perScheda(const QString& testo) {
    QString t = testo;
    return t.replace(u'`', u'\'');
}

} // namespace

// Everything up to and including the last dot is the group, so "item1.tel" gives group "item1."
// and name "TEL". parametri keeps its leading ';'. logica is the unfolded line, and grezza is its
// folded form for writing.
SchedaVCard::Proprieta SchedaVCard::proprieta(const QByteArray& nomeCompleto,
                                              const QByteArray& parametri,
                                              const QByteArray& valore) {
    Proprieta p;
    const qsizetype punto = nomeCompleto.lastIndexOf('.');
    p.gruppo = punto >= 0 ? nomeCompleto.left(punto + 1) : QByteArray();
    p.nome = nomeCompleto.mid(punto + 1).toUpper();
    p.parametri = parametri;
    p.valore = valore;
    p.logica = nomeCompleto + parametri + ':' + valore;
    p.grezza = piegata(p.logica);
    return p;
}

// Lines are split at LF and a trailing CR is dropped. Blank lines and every property before
// BEGIN:VCARD are skipped. The first END:VCARD ends the read, so only the first card in the text
// is taken.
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
        // grezza keeps the physical lines, with CRLF endings, so a property that is never changed
        // is written back byte for byte.
        QByteArray grezza = riga + "\r\n";
        QByteArray logica = riga;
        // Folded lines go on after a blank; a quoted-printable value after its "=".
        for (;;) {
            // A folded line loses its leading blank when it is joined on. A quoted-printable soft
            // break loses its trailing '=' and takes the next line whole. When both apply, folding
            // wins.
            const bool qp = logica.endsWith('=') && vcard::QuotedPrintable(logica);
            const bool piega = i + 1 < righe.size() && !righe[i + 1].isEmpty() &&
                               (righe[i + 1][0] == ' ' || righe[i + 1][0] == '\t');
            if (!(qp && i + 1 < righe.size()) && !piega) {
                break;
            }
            QByteArray seguito = righe[++i];
            if (seguito.endsWith('\r')) {
                seguito.chop(1);
            }
            grezza += seguito + "\r\n";
            if (piega) {
                logica += seguito.mid(1);
            } else {
                logica.chop(1);
                logica += seguito;
            }
        }
        // The colon that ends name and parameters is the first outside quotes.
        qsizetype duepunti = -1;
        bool virgolette = false;
        // In `X;P="a:b":v` the colon inside the quotes is skipped, and the value is "v".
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
        // dentro turns true only on BEGIN:VCARD, case and outer blanks aside. Every line before it
        // is dropped.
        if (!dentro) {
            dentro = nome == "BEGIN" && valore.trimmed().toUpper() == "VCARD";
            continue;
        }
        if (nome == "END" && valore.trimmed().toUpper() == "VCARD") {
            scheda.mValida = true;
            scheda.leggiRiga();
            return scheda;
        }
        Proprieta p = proprieta(
            nomeCompleto, puntoEVirgola < 0 ? QByteArray() : testa.mid(puntoEVirgola), valore);
        // What was read replaces what proprieta built, so an untouched property keeps its own
        // folding.
        p.grezza = grezza; // as written
        p.logica = logica;
        // metti and applica choose parameters by this version text.
        if (p.nome == "VERSION") {
            scheda.mVersione = valore.trimmed();
        }
        scheda.mProprieta << p;
    }
    // A card whose END:VCARD never comes is returned as a default-made card; nothing that was read
    // is kept.
    return SchedaVCard();
}

// VERSION 3.0 and UID come first. leggiRiga then finds where each column's property stands in the
// card, and applica, with every column flagged, adds a property for each column that is not empty.
SchedaVCard SchedaVCard::nuova(const RigaRubrica& riga, const QString& uid) {
    SchedaVCard scheda;
    scheda.mValida = true;
    scheda.mProprieta << proprieta("VERSION", {}, "3.0") << proprieta("UID", {}, conEscape(uid));
    scheda.leggiRiga();
    ColonneCambiate tutte;
    tutte.fill(true);
    scheda.applica(riga, tutte);
    return scheda;
}

// BEGIN and END are not in mProprieta; they are written around the properties' raw lines.
QByteArray SchedaVCard::testo() const {
    QByteArray t = "BEGIN:VCARD\r\n";
    for (const Proprieta& p : mProprieta) {
        t += p.grezza;
    }
    return t + "END:VCARD\r\n";
}

// Names are stored in upper case, so nome must be given in upper case to match.
const SchedaVCard::Proprieta* SchedaVCard::prima(const char* nome) const {
    for (const Proprieta& p : mProprieta) {
        if (p.nome == nome) {
            return &p;
        }
    }
    return nullptr;
}

QString SchedaVCard::uid() const {
    const Proprieta* p = prima("UID");
    return p ? senzaEscape(p->valore.trimmed()) : QString();
}

// A group card has KIND, or its X-ADDRESSBOOKSERVER variant, equal to "group", case aside.
bool SchedaVCard::gruppo() const {
    for (const char* nome : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        if (const Proprieta* p = prima(nome); p && p->valore.trimmed().toLower() == "group") {
            return true;
        }
    }
    return false;
}

QString SchedaVCard::errore() const {
    return mErrore.isEmpty() ? QStringLiteral("non è una vCard") : mErrore;
}

// Null for any out-of-range index, -1 included.
const SchedaVCard::Proprieta* SchedaVCard::in(int indice) const {
    return indice >= 0 && indice < mProprieta.size() ? &mProprieta[indice] : nullptr;
}

// Each property's unfolded line goes to SchedaInRiga, and riempi fills the column texts and the
// places in mDa. If it throws, the card is marked invalid with the error's description, and mRiga
// keeps its earlier texts.
void SchedaVCard::leggiRiga() {
    NomiIgnorati altre; // the card keeps them as they are
    SchedaInRiga lettura(altre);
    TestiLetti testi;
    try {
        for (qsizetype i = 0; i < mProprieta.size(); ++i) {
            lettura.aggiungi(static_cast<int>(i) + 2, mProprieta[i].logica, false);
        }
        lettura.riempi(testi, &mDa);
    } catch (const ErroreTaccuvelo& e) {
        mValida = false;
        mErrore = e.record().descrizione;
        return;
    }
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const std::string& t = testi[static_cast<size_t>(c)];
        mRiga[c] = perLibro(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())), c);
    }
}

// The value of the property at `indice` in the card's place, or added as `nome` with
// `parametri` when there is none. Its encoding and character set go: it is written in UTF-8 now.
void SchedaVCard::metti(int indice, const char* nome, const QByteArray& valore,
                        const QByteArray& parametri) {
    // The property keeps its group, its name and its other parameters. ENCODING, CHARSET and a
    // bare QUOTED-PRINTABLE are dropped: ";ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1;HOME"
    // becomes ";HOME".
    if (const Proprieta* p = in(indice)) {
        QByteArray tenuti;
        for (const QByteArray& parametro : p->parametri.split(';')) {
            const QByteArray n = parametro.trimmed().toUpper();
            if (!n.isEmpty() && !n.startsWith("ENCODING=") && !n.startsWith("CHARSET=") &&
                n != "QUOTED-PRINTABLE") {
                tenuti += ';' + parametro;
            }
        }
        // A byte outside 1 to 126 counts as not ASCII. Only a 2.x card then gets CHARSET=UTF-8.
        const bool ascii =
            std::all_of(valore.cbegin(), valore.cend(), [](char c) { return c > 0 && c < 0x7F; });
        if (mVersione.startsWith("2.") && !ascii) {
            tenuti += ";CHARSET=UTF-8";
        }
        // Replaced in place, so the card's property order holds.
        mProprieta[indice] = proprieta(p->gruppo + p->nome, tenuti, valore);
    } else {
        // When there is no property at indice, a new one is appended, with the given name and
        // parameters.
        mProprieta << proprieta(nome, parametri, valore);
    }
}

namespace {

// Letters that differ between two short texts, case aside (edit distance); more than `oltre`
// is told as oltre + 1.
int lettereDiverse(const QString& a, const QString& b, int oltre) {
    // This is a one-row Levenshtein distance: "Rosi" against "rossi" gives 1. A length gap above
    // oltre, or a text longer than 200, returns oltre + 1 without the table, which bounds the
    // cost.
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    if (std::abs(x.size() - y.size()) > oltre || x.size() > 200 || y.size() > 200) {
        return oltre + 1;
    }
    QList<int> riga(y.size() + 1);
    std::iota(riga.begin(), riga.end(), 0);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        // diagonale holds the previous row's value at j - 1, before riga[j - 1] is overwritten.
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
    // N "Rossi;Mario" and the text "Rosi Mario": k is 1, two words equal 1 + 1, and the distances
    // add to 1 + 0, so the result is "Rosi;Mario;;;". The text "Rossi Maria Luisa" has three
    // words, not two, so the fallback gives "Rossi Maria Luisa;;;;".
    if (const Proprieta* n = in(mDa.n)) {
        const QList<QByteArray> campi = parti(vcard::ValoreInUtf8(0, n->logica));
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
    // The whole text becomes the family name, followed by the four empty parts that make five.
    return conEscape(testo) + ";;;;";
}

// Only flagged columns are written, after backquotes go back to apostrophes. Emptied properties
// are removed only at the end, so the indices in mDa stay valid while the columns are written.
// leggiRiga then re-reads the card so that mRiga and mDa match it.
void SchedaVCard::applica(const RigaRubrica& libro, const ColonneCambiate& cambiate) {
    RigaRubrica r;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = perScheda(libro[c]);
    }
    const ProvenienzaRiga& da = mDa;
    QList<int> via; // properties emptied: taken away at the end, so that the places hold
    // A property of one text: rewritten, added when missing, taken away when emptied.
    const auto testo = [&](int indice, const char* nome, const QString& t,
                           const QByteArray& parametri) {
        if (t.isEmpty()) {
            via << indice;
        } else {
            metti(indice, nome, conEscape(t), parametri);
        }
    };
    const auto partiDi = [this](int indice) {
        const Proprieta* p = in(indice);
        return p ? parti(vcard::ValoreInUtf8(0, p->logica)) : QList<QByteArray>();
    };
    // Where the name was read from decides where it goes: ORG, FN, or FN with N split by
    // nomeDiviso.
    if (cambiate[0]) {
        if (da.nome == ProvenienzaRiga::Nome::Org) {
            metti(da.org, "ORG", conEscape(r[0])); // a firm's card: its name is its ORG
        } else if (da.nome == ProvenienzaRiga::Nome::Fn) {
            metti(da.fn, "FN", conEscape(r[0]));
        } else {
            const QByteArray n = nomeDiviso(r[0]);
            metti(da.fn, "FN", conEscape(r[0]));
            metti(da.n, "N", n);
        }
    }
    if (cambiate[1]) {
        // When the activity was read from the same property as the firm's name, it is written back
        // to ORG; otherwise it goes to TITLE. An empty text removes the property.
        testo(da.attivita, da.attivita >= 0 && da.attivita == da.org ? "ORG" : "TITLE", r[1], {});
    }
    if (cambiate[2]) {
        const Proprieta* tel = in(da.telefono);
        // For "06 123 4567" this gives "tel:06-123-4567"; simplified first collapses runs of
        // whitespace.
        if (tel && !r[2].isEmpty() && tel->valore.toLower().startsWith("tel:")) {
            // Kept a URI where the card had one: a URI has no blanks, hyphens stand for them.
            metti(da.telefono, "TEL",
                  "tel:" + QString(r[2]).simplified().replace(u' ', u'-').toUtf8());
        } else {
            // These parameters are used only when a TEL is added; an existing TEL keeps its own,
            // less encoding and character set.
            testo(da.telefono, "TEL", r[2],
                  mVersione.startsWith('4') ? ";VALUE=text;TYPE=voice" : ";TYPE=VOICE");
        }
    }
    if (cambiate[3] || cambiate[4] || cambiate[5] || cambiate[6]) {
        // ADR is padded to seven parts: post box, extended address, street, locality, region,
        // postal code and country.
        QList<QByteArray> adr = partiDi(da.indirizzo);
        while (adr.size() < 7) {
            adr << QByteArray();
        }
        if (cambiate[3]) {
            // The street was read with its second part after it, or from the post box alone.
            const QString seconda = senzaEscape(adr[1]);
            // When only the post box held text, the street goes back there. For "Via Roma 1 int.
            // 3" with part 1 "int. 3", the street becomes "Via Roma 1" and part 1 is kept.
            // Otherwise the whole text is the street, and part 1 is cleared.
            if (adr[2].isEmpty() && adr[1].isEmpty() && !adr[0].isEmpty()) {
                adr[0] = conEscape(r[3]);
            } else if (!seconda.isEmpty() && r[3].endsWith(u' ' + seconda)) {
                adr[2] = conEscape(r[3].chopped(seconda.size() + 1));
            } else {
                adr[2] = conEscape(r[3]);
                adr[1].clear();
            }
        }
        // Column 4 goes to part 5 (postal code), column 5 to part 3 (locality), and column 6 to
        // part 4 (region).
        const std::pair<int, int> posti[] = {{4, 5}, {5, 3}, {6, 4}};
        for (const auto& [colonna, parte] : posti) {
            if (cambiate[colonna]) {
                adr[parte] = conEscape(r[colonna]);
            }
        }
        // An address with every part empty is removed rather than written.
        if (std::all_of(adr.cbegin(), adr.cend(),
                        [](const QByteArray& p) { return p.isEmpty(); })) {
            via << da.indirizzo;
        } else {
            metti(da.indirizzo, "ADR", adr.join(';'));
        }
    }
    if (cambiate[ColonnaNote]) {
        // The notes are read one under the other: they go back as one.
        testo(da.note.value(0, -1), "NOTE", r[ColonnaNote], {});
        via << da.note.mid(1);
    }
    // Removing from the highest index down keeps the indices still to remove valid. unique stops a
    // duplicate index from removing a second property, and -1 is skipped.
    std::sort(via.begin(), via.end(), std::greater<>());
    via.erase(std::unique(via.begin(), via.end()), via.end());
    for (const int indice : via) {
        if (indice >= 0) {
            mProprieta.removeAt(indice);
        }
    }
    leggiRiga();
}
