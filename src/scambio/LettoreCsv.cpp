#include "scambio/LettoreCsv.h"

#include "scambio/Blocchi.h"
#include "scambio/Codifiche.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The header names this reader knows, by what they fill. Compared in a normal form: lower case,
// no accents, every run of other characters one blank.
enum Destinazione {
    Cognome,
    Nome,
    SecondoNome,
    NomeIntero,
    Ditta,
    Attivita,
    Telefono,
    Note,
    Indirizzo, // + gruppo * 4 + parte (via, città, cap, provincia)
};

struct Intestazione {
    const char* nome;
    int destinazione;
};

constexpr int Via = 0, Citta = 1, Cap = 2, Provincia = 3, Paese = 4;
constexpr int PartiIndirizzo = 5;
constexpr int indirizzo(int gruppo, int parte) {
    return Indirizzo + gruppo * PartiIndirizzo + parte;
}
constexpr int GruppiIndirizzo = 4;

// In each list, the earlier name wins when a row has both filled.
const Intestazione Intestazioni[] = {
    // The program's own, and Italian ones
    {"cognome", Cognome},
    {"prov", indirizzo(0, Provincia)},
    {"paese", indirizzo(0, Paese)},
    {"nazione", indirizzo(0, Paese)},
    {"stato", indirizzo(0, Paese)},
    {"cognome e nome", Cognome},
    {"nome", Nome},
    {"secondo nome", SecondoNome},
    {"nome completo", NomeIntero},
    {"nome visualizzato", NomeIntero},
    {"societa", Ditta},
    {"azienda", Ditta},
    {"attivita", Attivita},
    {"posizione", Attivita},
    {"professione", Attivita},
    {"qualifica", Attivita},
    {"telefono", Telefono},
    {"cellulare", Telefono},
    {"telefono cellulare", Telefono},
    {"telefono abitazione", Telefono},
    {"telefono ufficio", Telefono},
    {"altro telefono", Telefono},
    {"note", Note},
    {"indirizzo", indirizzo(0, Via)},
    {"via", indirizzo(0, Via)},
    {"citta", indirizzo(0, Citta)},
    {"cap", indirizzo(0, Cap)},
    {"provincia", indirizzo(0, Provincia)},
    // Thunderbird in Italian
    {"telefono lavoro", Telefono},
    {"telefono casa", Telefono},
    {"numero cellulare", Telefono},
    {"organizzazione", Ditta},
    {"indirizzo di casa", indirizzo(1, Via)},
    {"citta di residenza", indirizzo(1, Citta)},
    {"provincia di residenza", indirizzo(1, Provincia)},
    {"cap di residenza", indirizzo(1, Cap)},
    {"paese di residenza", indirizzo(1, Paese)},
    {"indirizzo di lavoro", indirizzo(2, Via)},
    {"citta di lavoro", indirizzo(2, Citta)},
    {"provincia di lavoro", indirizzo(2, Provincia)},
    {"cap di lavoro", indirizzo(2, Cap)},
    {"paese di lavoro", indirizzo(2, Paese)},
    // Outlook in Italian: phones by where they ring, addresses "(ab.)", "(uff.)" and "altra"
    {"telefono principale", Telefono},
    {"ufficio", Telefono},
    {"abitazione", Telefono},
    {"telefono principale societa", Telefono},
    {"altra via", indirizzo(3, Via)},
    {"altra citta", indirizzo(3, Citta)},
    {"altra provincia", indirizzo(3, Provincia)},
    {"altro cap", indirizzo(3, Cap)},
    {"altro paese", indirizzo(3, Paese)},
    {"paese ab", indirizzo(1, Paese)},
    {"paese uff", indirizzo(2, Paese)},
    {"via ab", indirizzo(1, Via)},
    {"citta ab", indirizzo(1, Citta)},
    {"cap ab", indirizzo(1, Cap)},
    {"provincia ab", indirizzo(1, Provincia)},
    {"via uff", indirizzo(2, Via)},
    {"citta uff", indirizzo(2, Citta)},
    {"cap uff", indirizzo(2, Cap)},
    {"provincia uff", indirizzo(2, Provincia)},
    // Mail and phone address books in English (Google, Outlook, Thunderbird)
    {"last name", Cognome},
    {"family name", Cognome},
    {"surname", Cognome},
    {"first name", Nome},
    {"given name", Nome},
    {"middle name", SecondoNome},
    {"additional name", SecondoNome},
    {"name", NomeIntero},
    {"display name", NomeIntero},
    {"contact name", NomeIntero},
    {"full name", NomeIntero},
    {"company", Ditta},
    {"company name", Ditta},
    {"organization", Ditta},
    {"organization name", Ditta},
    {"organization 1 name", Ditta},
    {"job title", Attivita},
    {"contact title", Attivita},
    // Outlook's "Title" is a courtesy title ("Dott.", "Sig.ra"): not an activity.
    {"organization title", Attivita},
    {"organization 1 title", Attivita},
    {"primary phone", Telefono},
    {"company main phone", Telefono},
    {"phone 1 value", Telefono},
    {"mobile phone", Telefono},
    {"mobile number", Telefono},
    {"home phone", Telefono},
    {"business phone", Telefono},
    {"work phone", Telefono},
    {"phone", Telefono},
    {"telephone", Telefono},
    {"other phone", Telefono},
    {"phone 2 value", Telefono},
    {"notes", Note},
    {"street", indirizzo(0, Via)},
    {"address", indirizzo(0, Via)},
    {"city", indirizzo(0, Citta)},
    {"postal code", indirizzo(0, Cap)},
    {"postcode", indirizzo(0, Cap)},
    {"zip", indirizzo(0, Cap)},
    {"zip code", indirizzo(0, Cap)},
    {"region", indirizzo(0, Provincia)},
    {"state", indirizzo(0, Provincia)},
    {"province", indirizzo(0, Provincia)},
    {"country", indirizzo(0, Paese)},
    {"country region", indirizzo(0, Paese)},
    {"address 1 country", indirizzo(1, Paese)},
    {"home country", indirizzo(1, Paese)},
    {"home country region", indirizzo(1, Paese)},
    {"business country", indirizzo(2, Paese)},
    {"business country region", indirizzo(2, Paese)},
    {"work country", indirizzo(2, Paese)},
    {"address 2 country", indirizzo(3, Paese)},
    {"other country", indirizzo(3, Paese)},
    {"other country region", indirizzo(3, Paese)},
    {"address 1 street", indirizzo(1, Via)},
    {"address 1 city", indirizzo(1, Citta)},
    {"address 1 postal code", indirizzo(1, Cap)},
    {"address 1 region", indirizzo(1, Provincia)},
    {"home street", indirizzo(1, Via)},
    {"home address", indirizzo(1, Via)},
    {"home city", indirizzo(1, Citta)},
    {"home postal code", indirizzo(1, Cap)},
    {"home zipcode", indirizzo(1, Cap)},
    {"home state", indirizzo(1, Provincia)},
    {"business street", indirizzo(2, Via)},
    {"work address", indirizzo(2, Via)},
    {"business city", indirizzo(2, Citta)},
    {"work city", indirizzo(2, Citta)},
    {"business postal code", indirizzo(2, Cap)},
    {"work zipcode", indirizzo(2, Cap)},
    {"business state", indirizzo(2, Provincia)},
    {"work state", indirizzo(2, Provincia)},
    {"address 2 street", indirizzo(3, Via)},
    {"address 2 city", indirizzo(3, Citta)},
    {"address 2 postal code", indirizzo(3, Cap)},
    {"address 2 region", indirizzo(3, Provincia)},
    {"other street", indirizzo(3, Via)},
    {"other city", indirizzo(3, Citta)},
    {"other postal code", indirizzo(3, Cap)},
    {"other state", indirizzo(3, Provincia)},
    // Thunderbird in German
    {"vorname", Nome},
    {"nachname", Cognome},
    {"anzeigename", NomeIntero},
    {"tel dienstlich", Telefono},
    {"tel privat", Telefono},
    {"mobil tel nr", Telefono},
    {"privat adresse", indirizzo(1, Via)},
    {"privat ort", indirizzo(1, Citta)},
    {"privat bundesland", indirizzo(1, Provincia)},
    {"privat plz", indirizzo(1, Cap)},
    {"privat land", indirizzo(1, Paese)},
    {"dienstlich adresse", indirizzo(2, Via)},
    {"dienstlich ort", indirizzo(2, Citta)},
    {"dienstlich bundesland", indirizzo(2, Provincia)},
    {"dienstlich plz", indirizzo(2, Cap)},
    {"dienstlich land", indirizzo(2, Paese)},
    {"arbeitstitel", Attivita},
    {"organisation", Ditta},
    {"notizen", Note},
    // Outlook in German
    {"weitere vornamen", SecondoNome},
    {"firma", Ditta},
    {"position", Attivita},
    {"beruf", Attivita},
    {"haupttelefon", Telefono},
    {"telefon geschaftlich", Telefono},
    {"telefon firma", Telefono},
    {"telefon privat", Telefono},
    {"mobiltelefon", Telefono},
    {"weiteres telefon", Telefono},
    {"straße geschaftlich", indirizzo(2, Via)},
    {"strasse geschaftlich", indirizzo(2, Via)},
    {"ort geschaftlich", indirizzo(2, Citta)},
    {"region geschaftlich", indirizzo(2, Provincia)},
    {"postleitzahl geschaftlich", indirizzo(2, Cap)},
    {"land region geschaftlich", indirizzo(2, Paese)},
    {"straße privat", indirizzo(1, Via)},
    {"strasse privat", indirizzo(1, Via)},
    {"ort privat", indirizzo(1, Citta)},
    {"bundesland kanton privat", indirizzo(1, Provincia)},
    {"postleitzahl privat", indirizzo(1, Cap)},
    {"land region privat", indirizzo(1, Paese)},
    {"weitere straße", indirizzo(3, Via)},
    {"weitere strasse", indirizzo(3, Via)},
    {"weiterer ort", indirizzo(3, Citta)},
    {"weiteres r bundesland kanton", indirizzo(3, Provincia)},
    {"weitere postleitzahl", indirizzo(3, Cap)},
    {"weiteres e land region", indirizzo(3, Paese)},
    {"straße", indirizzo(0, Via)},
    {"strasse", indirizzo(0, Via)},
    {"plz", indirizzo(0, Cap)},
    {"postleitzahl", indirizzo(0, Cap)},
    {"ort", indirizzo(0, Citta)},
    {"land", indirizzo(0, Paese)},
    // Thunderbird in French: its city, state and postcode are named alike for home and work
    {"prenom", Nome},
    {"nom de famille", Cognome},
    {"nom a afficher", NomeIntero},
    {"tel professionnel", Telefono},
    {"tel personnel", Telefono},
    {"portable", Telefono},
    {"adresse privee", indirizzo(1, Via)},
    {"adresse professionnelle", indirizzo(2, Via)},
    {"ville", indirizzo(0, Citta)},
    {"pays etat", indirizzo(0, Provincia)},
    {"code postal", indirizzo(0, Cap)},
    {"profession", Attivita},
    {"societe", Ditta},
    // Outlook in French
    {"nom", Cognome},
    {"deuxieme prenom", SecondoNome},
    {"fonction", Attivita},
    {"telephone principal", Telefono},
    {"telephone bureau", Telefono},
    {"telephone societe", Telefono},
    {"telephone domicile", Telefono},
    {"tel mobile", Telefono},
    {"telephone mobile", Telefono},
    {"telephone autre", Telefono},
    {"telephone", Telefono},
    {"rue bureau", indirizzo(2, Via)},
    {"ville bureau", indirizzo(2, Citta)},
    {"dep region bureau", indirizzo(2, Provincia)},
    {"code postal bureau", indirizzo(2, Cap)},
    {"pays region bureau", indirizzo(2, Paese)},
    {"rue domicile", indirizzo(1, Via)},
    {"ville domicile", indirizzo(1, Citta)},
    {"dep region domicile", indirizzo(1, Provincia)},
    {"code postal domicile", indirizzo(1, Cap)},
    {"pays region domicile", indirizzo(1, Paese)},
    {"rue autre", indirizzo(3, Via)},
    {"ville autre", indirizzo(3, Citta)},
    {"dep region autre", indirizzo(3, Provincia)},
    {"code postal autre", indirizzo(3, Cap)},
    {"pays region autre", indirizzo(3, Paese)},
    {"rue", indirizzo(0, Via)},
    {"pays", indirizzo(0, Paese)},
    // Thunderbird in Spanish
    {"apellidos", Cognome},
    {"nombre", Nome},
    {"nombre mostrado", NomeIntero},
    {"telefono trabajo", Telefono},
    {"telefono particular", Telefono},
    {"telefono movil", Telefono},
    {"direccion personal", indirizzo(1, Via)},
    {"ciudad donde vive", indirizzo(1, Citta)},
    {"pais de residencia", indirizzo(1, Paese)},
    {"direccion de trabajo", indirizzo(2, Via)},
    {"ciudad trabajo", indirizzo(2, Citta)},
    {"provincia trabajo", indirizzo(2, Provincia)},
    {"codigo postal trabajo", indirizzo(2, Cap)},
    {"pais trabajo", indirizzo(2, Paese)},
    {"puesto", Attivita},
    {"organizacion", Ditta},
    {"notas", Note},
    {"codigo postal", indirizzo(0, Cap)},
    // Outlook in Spanish
    {"segundo nombre", SecondoNome},
    {"compania", Ditta},
    {"telefono principal", Telefono},
    {"telefono del trabajo", Telefono},
    {"numero de centralita de la organizacion", Telefono},
    {"particular", Telefono},
    {"movil", Telefono},
    {"otro telefono", Telefono},
    {"calle del trabajo", indirizzo(2, Via)},
    {"ciudad de trabajo", indirizzo(2, Citta)},
    {"ciudad del trabajo", indirizzo(2, Citta)},
    {"provincia o estado de trabajo", indirizzo(2, Provincia)},
    {"estado provincia del trabajo", indirizzo(2, Provincia)},
    {"codigo postal del trabajo", indirizzo(2, Cap)},
    {"pais o region del trabajo", indirizzo(2, Paese)},
    {"pais region del trabajo", indirizzo(2, Paese)},
    {"calle del domicilio", indirizzo(1, Via)},
    {"ciudad del domicilio", indirizzo(1, Citta)},
    {"estado provincia del domicilio", indirizzo(1, Provincia)},
    {"codigo postal del domicilio", indirizzo(1, Cap)},
    {"pais o region del domicilio", indirizzo(1, Paese)},
    {"pais region del domicilio", indirizzo(1, Paese)},
    {"otra calle", indirizzo(3, Via)},
    {"otra ciudad", indirizzo(3, Citta)},
    {"otra provincia o estado", indirizzo(3, Provincia)},
    {"otro codigo postal", indirizzo(3, Cap)},
    {"otro pais o region", indirizzo(3, Paese)},
    {"calle", indirizzo(0, Via)},
    {"ciudad", indirizzo(0, Citta)},
    {"pais", indirizzo(0, Paese)},
};
constexpr int NumeroDestinazioni = Indirizzo + GruppiIndirizzo * PartiIndirizzo;

// Names that mean something else than others of the same normal form: compared as written.
const Intestazione IntestazioniEsatte[] = {
    // French Thunderbird's "Région" is the country, where other files' "Region" is the province.
    {"Région", indirizzo(0, Paese)},
};

// Each name of a table, with its destination and its place in the table (the earlier wins).
struct Nota {
    int destinazione;
    int rango;
};
template <size_t N> QHash<QString, Nota> tabellaNomi(const Intestazione (&nomi)[N]) {
    QHash<QString, Nota> h;
    for (size_t i = 0; i < N; ++i) {
        h.insert(QString::fromUtf8(nomi[i].nome), {nomi[i].destinazione, static_cast<int>(i)});
    }
    return h;
}

QString formaNormale(const QString& nome) {
    const QString scomposto = nome.normalized(QString::NormalizationForm_D);
    QString esito;
    bool spazio = false;
    bool minuscola = false;
    for (const QChar c : scomposto) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        // Names written as one word in CamelCase ("PostalCode") are the same words apart.
        if (c.isUpper() && minuscola) {
            spazio = true;
        }
        minuscola = c.isLower();
        if (c.isLetterOrNumber()) {
            if (spazio && !esito.isEmpty()) {
                esito += u' ';
            }
            esito += c.toLower();
            spazio = false;
        } else {
            spazio = true;
        }
    }
    return esito;
}

// The end of the last whole UTF-8 sequence, and of the text before a final CR: the rest waits
// for the next block.
qsizetype fineSequenze(const QByteArray& t) {
    qsizetype n = t.size();
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        const auto c = static_cast<unsigned char>(t[n - k]);
        if (c < 0x80) {
            break;
        }
        if (c >= 0xC0) {
            const int lunghezza = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (lunghezza > k) {
                n -= k;
            }
            break;
        }
    }
    if (n > 0 && t[n - 1] == '\r') {
        --n;
    }
    return n;
}

// What a first reading of the whole file tells, a block at a time: whether it starts with a
// BOM, whether it is UTF-8 (else Windows-1252), whether it holds only blanks, how many lines.
struct PrimaLettura {
    bool bom = false;
    bool utf8 = true;
    bool soloSpazi = true;
    qint64 righe = 0;
};

PrimaLettura primaLettura(Blocchi& file) {
    PrimaLettura p;
    QByteArray testo;
    bool inizio = true;
    int riga = 1;
    qsizetype valide = 0;
    qsizetype errori = 0;
    QStringList righeErrate; // the lines of the first bad bytes, each once
    qsizetype elencati = 0;
    for (bool fine = false; !fine;) {
        fine = !file.aggiungi(testo);
        if (inizio) {
            inizio = false;
            p.bom = testo.startsWith("\xEF\xBB\xBF");
            if (p.bom) {
                testo.remove(0, 3);
            }
        }
        const QByteArrayView parte =
            QByteArrayView(testo).first(fine ? testo.size() : fineSequenze(testo));
        const EsameUtf8 esame = EsaminaUtf8(parte, 5);
        if (p.bom && esame.erroriTotali > 0) {
            IngressoNonValido(
                QStringLiteral("Il file dichiara UTF-8 ma alla riga %1 il testo non è UTF-8 "
                               "valido.")
                    .arg(RigaDi(parte, esame.errori.first(), riga)));
        }
        valide += esame.sequenzeValide;
        errori += esame.erroriTotali;
        for (const qsizetype e : esame.errori) {
            if (elencati < 5) {
                ++elencati;
                const QString r = QString::number(RigaDi(parte, e, riga));
                if (!righeErrate.contains(r)) {
                    righeErrate << r;
                }
            }
        }
        p.righe += parte.count('\n');
        p.soloSpazi = p.soloSpazi && parte.trimmed().isEmpty();
        riga = RigaDi(parte, parte.size(), riga);
        testo.remove(0, parte.size());
    }
    p.utf8 = errori == 0;
    // Text in UTF-8 but for a few bytes: read as Windows-1252 every accented letter would come
    // in garbled, so the file is refused naming where.
    if (errori > 0 && valide > 0) {
        const QString dove =
            (errori == 1 ? QStringLiteral("un byte non lo è (riga ")
                         : QStringLiteral("%1 byte non lo sono (%2 ")
                               .arg(errori)
                               .arg(righeErrate.size() == 1 ? QStringLiteral("riga")
                                                            : QStringLiteral("righe"))) +
            righeErrate.join(QStringLiteral(", ")) +
            (errori > elencati ? QStringLiteral(" e altre)") : QStringLiteral(")"));
        IngressoNonValido(QStringLiteral("Il file è in UTF-8, ma ") + dove +
                          QStringLiteral(": letto così darebbe lettere sbagliate. Correggere "
                                         "quelle righe, o salvare il file di nuovo in UTF-8, e "
                                         "ripetere l'importazione."));
    }
    return p;
}

// A piece of the text to Unicode. Only the text's beginning loses a byte order mark: further on
// one is a character of the text.
QString decodifica(QByteArrayView byte, bool utf8, bool inizio = true) {
    if (!utf8) {
        return DaWindows1252(byte);
    }
    if (inizio) {
        return QString::fromUtf8(byte);
    }
    QStringDecoder decodificatore(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decodificatore(byte);
}

// Where the first piece of about `misura` bytes ends with a line outside quotes, so that no
// record is split between pieces (-1 if the data hold none); and where the longest record up to
// there, or in all the data when they hold no such end, begins and how long it is.
struct Pezzo {
    qsizetype fine = -1;
    qsizetype inizioPiuLungo = 0;
    qsizetype piuLungo = 0;
};

Pezzo finePezzo(const QByteArray& dati, qsizetype misura) {
    const char* d = dati.constData();
    const qsizetype n = dati.size();
    bool virgolette = false;
    Pezzo p;
    qsizetype inizioRecord = 0;
    const auto record = [&](qsizetype fine) {
        if (fine - inizioRecord > p.piuLungo) {
            p.piuLungo = fine - inizioRecord;
            p.inizioPiuLungo = inizioRecord;
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == '"') {
            virgolette = !virgolette;
        } else if (d[i] == '\n' && !virgolette) {
            record(i + 1);
            inizioRecord = i + 1;
            if (i >= misura) {
                p.fine = i + 1;
                return p;
            }
        }
    }
    record(n);
    return p;
}

// The separator the header uses: the more frequent of ";" and "," outside quotes.
QChar separatore(const QString& testo) {
    int puntoVirgola = 0;
    int virgola = 0;
    bool virgolette = false;
    for (const QChar c : testo) {
        if (c == u'"') {
            virgolette = !virgolette;
        } else if (!virgolette && (c == u'\n' || c == u'\r')) {
            break;
        } else if (!virgolette && c == u';') {
            ++puntoVirgola;
        } else if (!virgolette && c == u',') {
            ++virgola;
        }
    }
    return virgola > puntoVirgola ? u',' : u';';
}

// Blanks only from field `da` on.
bool vuoto(const QStringList& campi, qsizetype da = 0) {
    for (qsizetype k = da; k < campi.size(); ++k) {
        if (!QStringView(campi[k]).trimmed().isEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString CapConGliZeri(const QString& cap, const QString& paese) {
    static const QStringList italia{"italia", "italy", "it", "ita", "italien", "italie"};
    const QString c = cap.trimmed();
    const bool cifre = c.size() >= 3 && c.size() <= 4 &&
                       std::all_of(c.cbegin(), c.cend(), [](QChar k) { return k.isDigit(); });
    if (!cifre || !(paese.trimmed().isEmpty() || italia.contains(formaNormale(paese)))) {
        return cap;
    }
    return c.rightJustified(5, u'0');
}

LettoreCsv::LettoreCsv(Blocchi& file, std::optional<qint64> righeUtf8) : mFile(file) {
    PrimaLettura prima;
    if (righeUtf8) {
        prima.righe = *righeUtf8;
    } else {
        prima = primaLettura(mFile);
        if (prima.soloSpazi) {
            IngressoNonValido(QStringLiteral("Il file è vuoto."));
        }
        mFile.riavvolgi();
    }
    mBom = prima.bom;
    mUtf8 = prima.utf8;
    mStima = static_cast<int>(std::min<qint64>(prima.righe, std::numeric_limits<int>::max()));
    prossimoPezzo();
    mSeparatore = separatore(mTesto);

    static const QHash<QString, Nota> noti = tabellaNomi(Intestazioni);
    static const QHash<QString, Nota> esatti = tabellaNomi(IntestazioniEsatte);
    RecordCsv intestazione;
    leggiRecord(intestazione);
    mCampiIntestazione = static_cast<int>(intestazione.campi.size());
    for (const QString& nome : intestazione.campi) {
        mIntestazione << nome.trimmed();
    }
    std::vector<QList<std::pair<int, int>>> colonne(NumeroDestinazioni); // (rank, column)
    int riconosciute = 0;
    // A city, postcode, province or country named for no address in particular belongs to the
    // street before it: "Adresse privée, Ville, ..., Adresse professionnelle, Ville".
    int gruppoVia = 0;
    for (int c = 0; c < intestazione.campi.size(); ++c) {
        const QString scritto = intestazione.campi[c].trimmed();
        std::optional<Nota> nota;
        if (const auto e = esatti.constFind(scritto); e != esatti.cend()) {
            nota = *e;
        } else if (const auto n = noti.constFind(formaNormale(scritto)); n != noti.cend()) {
            nota = *n;
        }
        if (!nota) {
            if (!scritto.isEmpty()) {
                mNonImportati << scritto;
            }
            continue;
        }
        int destinazione = nota->destinazione;
        if (destinazione >= Indirizzo) {
            const int gruppo = (destinazione - Indirizzo) / PartiIndirizzo;
            const int parte = (destinazione - Indirizzo) % PartiIndirizzo;
            if (parte == Via) {
                gruppoVia = gruppo;
            } else if (gruppo == 0) {
                destinazione = indirizzo(gruppoVia, parte);
            }
        }
        colonne[static_cast<size_t>(destinazione)].append({nota->rango, c});
        ++riconosciute;
    }
    if (riconosciute == 0) {
        IngressoNonValido(
            righeUtf8 ? QStringLiteral("Nessuna colonna della tabella ha un nome riconosciuto "
                                       "(come Cognome, Nome, Indirizzo, Telefono): non è una "
                                       "rubrica.")
                      : QStringLiteral("Il file non è un CSV di indirizzi: nessuna colonna "
                                       "dell'intestazione (riga 1) è riconosciuta."));
    }
    for (auto& l : colonne) {
        std::sort(l.begin(), l.end());
        QList<int> soloColonne;
        for (const auto& [rango, c] : l) {
            soloColonne << c;
        }
        mColonne.push_back(soloColonne);
    }
}

double LettoreCsv::frazioneLetta() const {
    if (mFile.misura() == 0) {
        return 1.0;
    }
    // Within the piece, in proportion to the characters read.
    const double pezzo =
        double(mByte) * double(mPos) / double(std::max<qsizetype>(1, mTesto.size()));
    return std::min(1.0, (double(mInizioPezzo) + pezzo) / double(mFile.misura()));
}

// The text is read from the file and decoded a piece at a time, each piece whole records: the
// file's bytes and their UTF-16 copy would weigh three times the file.
bool LettoreCsv::prossimoPezzo() {
    mInizioPezzo += mByte;
    mDati.remove(0, mByte);
    mByte = 0;
    qsizetype fine = -1;
    for (;;) {
        const Pezzo pezzo = finePezzo(mDati, MisuraPezzo);
        if (pezzo.piuLungo > MassimoRecord) {
            IngressoNonValido(
                QStringLiteral("Dalla riga %1 il file non ha una fine di riga fuori dalle "
                               "virgolette per più di %2 MB: non è un CSV di indirizzi, o ha "
                               "virgolette aperte e mai chiuse.")
                    .arg(RigaDi(mDati, pezzo.inizioPiuLungo, mRiga))
                    .arg(MassimoRecord >> 20));
        }
        if (pezzo.fine >= 0) {
            fine = pezzo.fine;
            break;
        }
        const bool primo = mInizioPezzo == 0 && mDati.isEmpty();
        if (!mFile.aggiungi(mDati)) {
            fine = mDati.size();
            break;
        }
        if (primo && mBom) {
            mDati.remove(0, 3);
            mInizioPezzo = 3;
        }
    }
    if (fine == 0) {
        return false;
    }
    mTesto = decodifica(QByteArrayView(mDati).first(fine), mUtf8, mTesto.isNull());
    mByte = fine;
    mPos = 0;
    return true;
}

// One record of the text from the current place: false at the end of the text. The record's
// texts are filled in place, so a text not shared elsewhere keeps its memory from the last one.
bool LettoreCsv::leggiRecord(RecordCsv& record) {
    const QString& testo = mTesto;
    const QChar* d = testo.constData();
    const QChar sep = mSeparatore;
    const qsizetype n = testo.size();
    qsizetype& i = mPos;
    if (i >= n) {
        return prossimoPezzo() && leggiRecord(record);
    }
    record.riga = mRiga;
    qsizetype campi = 0;
    auto fineRiga = [&](qsizetype& k) {
        if (d[k] == u'\r' && k + 1 < n && d[k + 1] == u'\n') {
            ++k;
        }
        ++k;
        ++mRiga;
    };
    for (;;) {
        if (campi == MassimoCampi) {
            IngressoNonValido(QStringLiteral("Alla riga %1 ci sono più di %2 campi: non è un CSV "
                                             "di indirizzi.")
                                  .arg(record.riga)
                                  .arg(MassimoCampi));
        }
        if (campi == record.campi.size()) {
            record.campi.emplace_back();
        }
        QString& campo = record.campi[campi++];
        campo.resize(0);
        if (i < n && d[i] == u'"') {
            const int inizio = mRiga;
            ++i;
            for (;;) {
                if (i >= n) {
                    IngressoNonValido(
                        QStringLiteral("Le virgolette aperte alla riga %1 non sono mai chiuse.")
                            .arg(inizio));
                }
                const QChar c = d[i];
                if (c == u'"') {
                    if (i + 1 < n && d[i + 1] == u'"') {
                        campo += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (c == u'\n' || c == u'\r') {
                    campo += u'\n';
                    fineRiga(i);
                    continue;
                }
                // The run of plain characters up to the next quote or line end, in one go.
                const qsizetype inizioTesto = i;
                while (i < n && d[i] != u'"' && d[i] != u'\n' && d[i] != u'\r') {
                    ++i;
                }
                campo.append(d + inizioTesto, i - inizioTesto);
            }
            // The apostrophe an export put before a text a spreadsheet would take for a
            // formula.
            if (campo.size() > 1 && campo[0] == u'\'' &&
                QStringView(u"=+-@\t\n").contains(campo[1])) {
                campo.remove(0, 1);
            }
            if (i < n && d[i] != sep && d[i] != u'\n' && d[i] != u'\r') {
                IngressoNonValido(
                    QStringLiteral("Alla riga %1 un campo tra virgolette è seguito da altro testo "
                                   "prima del separatore \"%2\".")
                        .arg(mRiga)
                        .arg(sep));
            }
        } else {
            const qsizetype inizio = i;
            while (i < n && d[i] != sep && d[i] != u'\n' && d[i] != u'\r') {
                if (d[i] == u'"') {
                    IngressoNonValido(
                        QStringLiteral("Alla riga %1 un campo senza virgolette iniziali contiene "
                                       "virgolette.")
                            .arg(mRiga));
                }
                if (d[i] == QChar(0)) {
                    IngressoNonValido(
                        QStringLiteral("Il file non è un CSV: alla riga %1 contiene dati binari.")
                            .arg(mRiga));
                }
                ++i;
            }
            campo.append(d + inizio, i - inizio);
        }
        if (i < n && d[i] == sep) {
            ++i;
            continue;
        }
        if (i < n) {
            fineRiga(i);
        }
        record.campi.resize(campi);
        return true;
    }
}

bool LettoreCsv::prossimo(RecordLetto& letto) {
    RecordCsv& r = mRecord;
    // The texts of the last record let go, so that reading fills them without new memory.
    for (QString& t : letto.campi) {
        t = QString();
    }
    do {
        if (!leggiRecord(r)) {
            return false;
        }
    } while (vuoto(r.campi));
    if (r.campi.size() > mCampiIntestazione && !vuoto(r.campi, mCampiIntestazione)) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 ci sono %2 campi, ma l'intestazione ne ha %3.")
                .arg(r.riga)
                .arg(r.campi.size())
                .arg(mCampiIntestazione));
    }
    // The first column of a destination with something in it; blanks only if all are so.
    auto primo = [&](int destinazione) {
        const QList<int>& candidate = mColonne[static_cast<size_t>(destinazione)];
        for (const int c : candidate) {
            if (c < r.campi.size() && !QStringView(r.campi[c]).trimmed().isEmpty()) {
                return r.campi[c];
            }
        }
        return candidate.isEmpty() ? QString() : r.campi.value(candidate.front());
    };
    letto.posizione = r.riga;
    RigaRubrica& riga = letto.campi;
    riga[0] = mColonne[Nome].isEmpty() && mColonne[SecondoNome].isEmpty()
                  ? primo(Cognome)
                  : UnisciNonVuoti({primo(Cognome), primo(Nome), primo(SecondoNome)});
    const QString ditta = primo(Ditta);
    bool nomeDaDitta = false;
    if (riga[0].trimmed().isEmpty()) {
        riga[0] = primo(NomeIntero);
    }
    if (riga[0].trimmed().isEmpty()) {
        riga[0] = ditta;
        nomeDaDitta = true;
    }
    riga[1] = primo(Attivita);
    letto.lasciati.clear();
    if (nomeDaDitta && riga[1].trimmed().compare(ditta.trimmed(), Qt::CaseInsensitive) == 0) {
        riga[1].clear(); // the firm's name, written once
    } else if (riga[1].trimmed().isEmpty() && !nomeDaDitta) {
        riga[1] = ditta;
    } else if (!nomeDaDitta && !ditta.trimmed().isEmpty() &&
               !riga[1].contains(ditta.trimmed(), Qt::CaseInsensitive)) {
        // The activity has room for one of the two: the firm is named in the report.
        for (const int c : mColonne[Ditta]) {
            if (r.campi.value(c) == ditta) {
                letto.lasciati << QStringLiteral("ATTIVITA, %1: %2")
                                      .arg(mIntestazione.value(c), ditta.trimmed());
                break;
            }
        }
    }
    riga[2] = primo(Telefono);
    // The other phones of the contact: the book keeps one.
    for (const int c : mColonne[Telefono]) {
        const QString altro = r.campi.value(c).trimmed();
        if (!altro.isEmpty() && altro != riga[2].trimmed()) {
            letto.lasciati << QStringLiteral("TELEFONO, %1: %2").arg(mIntestazione.value(c), altro);
        }
    }
    // The whole address from one group (home, work...): the first with something in it.
    for (int k = 3; k <= 6; ++k) {
        riga[static_cast<size_t>(k)].clear();
    }
    letto.capLetto.clear();
    for (int g = 0; g < GruppiIndirizzo; ++g) {
        std::array<QString, PartiIndirizzo> parti;
        bool pieno = false;
        for (int p = 0; p < PartiIndirizzo; ++p) {
            parti[static_cast<size_t>(p)] = primo(indirizzo(g, p));
            pieno = pieno || (p != Paese && !parti[static_cast<size_t>(p)].isEmpty());
        }
        if (pieno) {
            riga[3] = parti[Via];
            riga[4] = parti[Cap];
            riga[5] = parti[Citta];
            riga[6] = parti[Provincia];
            if (const QString cap = CapConGliZeri(parti[Cap], parti[Paese]); cap != parti[Cap]) {
                letto.capLetto = parti[Cap];
                riga[4] = cap;
            }
            // The contact's other addresses: the book keeps one.
            for (int altro = g + 1; altro < GruppiIndirizzo; ++altro) {
                const QString testo = UnisciNonVuoti(
                    {primo(indirizzo(altro, Via)), primo(indirizzo(altro, Cap)),
                     primo(indirizzo(altro, Citta)), primo(indirizzo(altro, Provincia))});
                if (!testo.trimmed().isEmpty()) {
                    letto.lasciati << QStringLiteral("INDIRIZZO: %1").arg(testo);
                }
            }
            break;
        }
    }
    // Several values in one field, as Google writes them ("+39 333 1 ::: +39 06 2"): the first
    // is kept.
    for (size_t k = 0; k < riga.size(); ++k) {
        const qsizetype tre = riga[k].indexOf(QLatin1String(" ::: "));
        if (tre >= 0) {
            letto.lasciati << QStringLiteral("%1: %2").arg(QLatin1String(ColonneRubrica[k].nome),
                                                           riga[k].mid(tre + 5).trimmed());
            riga[k].truncate(tre);
        }
    }
    riga[7] = primo(Note);
    return true;
}
