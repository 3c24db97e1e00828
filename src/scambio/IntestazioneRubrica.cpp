// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/IntestazioneRubrica.h"

#include <QSet>

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>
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
    // Address destinations begin here and are reached through indirizzo(): part p of group g sits
    // at Indirizzo + g * PartiIndirizzo + p. With Indirizzo at 8, indirizzo(2, Cap) is 8 + 10 + 2
    // = 20, and the last one, indirizzo(3, Paese), is 27.
    Indirizzo, // + gruppo * 4 + parte (via, città, cap, provincia)
};

// One known header name and the destination it fills. The destination is an int, not a
// Destinazione, because address destinations lie past the enum's last value.
struct Intestazione {
    const char* nome;
    int destinazione;
};

// The five parts of an address, numbered within a group; Paese is the last, so PartiIndirizzo is
// 5. The table's entries use group 0 for names tied to no particular address, 1 for home, 2 for
// work and 3 for the other address.
constexpr int Via = 0, Citta = 1, Cap = 2, Provincia = 3, Paese = 4;
constexpr int PartiIndirizzo = 5;
// The destination of part `parte` in group `gruppo`. It is constexpr, so the constant tables below
// can be filled with it.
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
    {"nazione di residenza", indirizzo(1, Paese)},
    {"nazione di lavoro", indirizzo(2, Paese)},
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
    {"paese area geografica ab", indirizzo(1, Paese)},
    {"paese area geografica uff", indirizzo(2, Paese)},
    {"altro paese area geografica", indirizzo(3, Paese)},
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
// There is one slot for each destination: the 8 plain ones and 4 groups of 5 address parts, 28 in
// all. Every value indirizzo() gives for groups 0 to 3 is therefore a valid index into the
// constructor's list of columns.
constexpr int NumeroDestinazioni = Indirizzo + GruppiIndirizzo * PartiIndirizzo;

// Names that mean something else than others of the same normal form: compared as written.
const Intestazione IntestazioniEsatte[] = {
    // French Thunderbird's "Région" is the country, where other files' "Region" is the province.
    {"Région", indirizzo(0, Paese)},
};

// Each name of a table, with its destination and its place in the table (the earlier wins).
struct Nota {
    // Where the name's column goes: an index below NumeroDestinazioni.
    int destinazione;
    // The name's index in its table. Columns that share a destination are sorted by it, so the
    // lower rank is tried first.
    int rango;
};
// Builds the lookup from a listed name (UTF-8) to its destination and rank. QHash::insert replaces
// an existing key, so a name listed twice keeps the destination and rank of its later entry.
template <size_t N> QHash<QString, Nota> tabellaNomi(const Intestazione (&nomi)[N]) {
    QHash<QString, Nota> h;
    for (size_t i = 0; i < N; ++i) {
        h.insert(QString::fromUtf8(nomi[i].nome), {nomi[i].destinazione, static_cast<int>(i)});
    }
    return h;
}

// Reduces a header name to the form the table keys are written in. Accents are dropped after
// canonical decomposition and letters are lowered. Every run of other characters, and every step
// from a lower-case to an upper-case letter, becomes one blank between words, never at either end.
// "Città di residenza" gives "citta di residenza", "Paese/area geografica (ab.)" gives "paese area
// geografica ab", and "PostalCode" gives "postal code".
QString formaNormale(const QString& nome) {
    const QString scomposto = nome.normalized(QString::NormalizationForm_D);
    QString esito;
    bool spazio = false;
    bool minuscola = false;
    for (const QChar c : scomposto) {
        // Decomposition turns "à" into "a" followed by a combining accent; skipping the accent
        // leaves the bare letter.
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        // Names written as one word in CamelCase ("PostalCode") are the same words apart.
        if (c.isUpper() && minuscola) {
            // Only a lower-case letter followed by an upper-case one splits the word: "ZIP" stays
            // "zip", while "HomeZIP" becomes "home zip".
            spazio = true;
        }
        minuscola = c.isLower();
        if (c.isLetterOrNumber()) {
            // The pending blank is written only before a later letter or digit, and never first.
            // Leading and trailing separators therefore vanish, and a run of them gives a single
            // blank.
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

// Three or four digits between blanks: a postcode a spreadsheet stored as a number.
bool cifreDaCompletare(QStringView cap) {
    // Blanks around the digits are ignored here. "184" and " 0184" qualify; "00184", "84" and
    // "184A" do not.
    const QStringView c = cap.trimmed();
    return c.size() >= 3 && c.size() <= 4 &&
           std::all_of(c.cbegin(), c.cend(), [](QChar k) { return k.isDigit(); });
}

} // namespace

// Pads a 3- or 4-digit postcode with leading zeros to five digits when the address looks Italian.
// Any other postcode comes back exactly as given, blanks included.
QString CapConGliZeri(const QString& cap, const QString& paese, const QString& provincia) {
    static const QStringList italia{"italia", "italy", "it", "ita", "italien", "italie"};
    // The provinces' codes, with those of the Sardinian provinces old address books still hold.
    static const QSet<QString> province{
        "AG", "AL", "AN", "AO", "AP", "AQ", "AR", "AT", "AV", "BA", "BG", "BI", "BL", "BN",
        "BO", "BR", "BS", "BT", "BZ", "CA", "CB", "CE", "CH", "CI", "CL", "CN", "CO", "CR",
        "CS", "CT", "CZ", "EN", "FC", "FE", "FG", "FI", "FM", "FR", "GE", "GO", "GR", "IM",
        "IS", "KR", "LC", "LE", "LI", "LO", "LT", "LU", "MB", "MC", "ME", "MI", "MN", "MO",
        "MS", "MT", "NA", "NO", "NU", "OG", "OR", "OT", "PA", "PC", "PD", "PE", "PG", "PI",
        "PN", "PO", "PR", "PT", "PU", "PV", "PZ", "RA", "RC", "RE", "RG", "RI", "RM", "RN",
        "RO", "SA", "SI", "SO", "SP", "SR", "SS", "SU", "SV", "TA", "TE", "TN", "TO", "TP",
        "TR", "TS", "TV", "UD", "VA", "VB", "VC", "VE", "VI", "VR", "VS", "VT", "VV"};
    // Only an Italian address lost its zeros: Zürich's 8001 stays 8001.
    const bool italiano = paese.trimmed().isEmpty()
                              ? province.contains(provincia.trimmed().toUpper())
                              : italia.contains(formaNormale(paese));
    // Italian means one of two things. With no country, the province must be a code from the set,
    // with case and outer blanks ignored. With a country, it must be one of the listed names once
    // in normal form, so " ITALIA " counts. "184" with country "Italia", or with province "rm" and
    // no country, gives "00184"; with both empty it stays "184".
    if (!cifreDaCompletare(cap) || !italiano) {
        return cap;
    }
    // The padded result is trimmed, so " 184 " becomes "00184".
    return cap.trimmed().rightJustified(5, u'0');
}

// Maps each column of the header to a destination in one pass, then orders each destination's
// columns by rank. mDiretta is set last because colonneDirette reads the finished mColonne.
IntestazioneRubrica::IntestazioneRubrica(const QStringList& nomi, const QString& seNessuna) {
    static const QHash<QString, Nota> noti = tabellaNomi(Intestazioni);
    static const QHash<QString, Nota> esatti = tabellaNomi(IntestazioniEsatte);
    for (const QString& nome : nomi) {
        // Kept trimmed, one per column, so the report can name a column by its header as written.
        mIntestazione << nome.trimmed();
    }
    // Indexed by destination. Each pair puts the table rank first, so sorting orders the columns
    // by preference, and by position where ranks tie.
    std::vector<QList<std::pair<int, int>>> colonne(NumeroDestinazioni); // (rank, column)
    int riconosciute = 0;
    // A city, postcode, province or country named for no address in particular belongs to the
    // street before it: "Adresse privée, Ville, ..., Adresse professionnelle, Ville".
    int gruppoVia = 0;
    for (int c = 0; c < nomi.size(); ++c) {
        const QString scritto = nomi[c].trimmed();
        std::optional<Nota> nota;
        // The exact list is tried first, on the trimmed name as written. "Région" thus goes to the
        // country before its normal form "region" could send it to the province.
        if (const auto e = esatti.constFind(scritto); e != esatti.cend()) {
            nota = *e;
        } else if (const auto n = noti.constFind(formaNormale(scritto)); n != noti.cend()) {
            nota = *n;
        }
        if (!nota) {
            // An unknown non-blank header is kept for the report; a blank header is dropped
            // without a word.
            if (!scritto.isEmpty()) {
                mNonImportati << scritto;
            }
            continue;
        }
        int destinazione = nota->destinazione;
        if (destinazione >= Indirizzo) {
            const int gruppo = (destinazione - Indirizzo) / PartiIndirizzo;
            const int parte = (destinazione - Indirizzo) % PartiIndirizzo;
            // A street sets the current group. A group-0 city, postcode, province or country then
            // follows the last street seen; before any street it stays in group 0. With "Adresse
            // privée, Ville, Adresse professionnelle, Ville", the first Ville goes to indirizzo(1,
            // Citta) and the second to indirizzo(2, Citta). Parts named for a group keep that
            // group and do not change the current one.
            if (parte == Via) {
                gruppoVia = gruppo;
            } else if (gruppo == 0) {
                destinazione = indirizzo(gruppoVia, parte);
            }
        }
        // Several columns may share a destination, as two phones do; all of them are kept.
        colonne[static_cast<size_t>(destinazione)].append({nota->rango, c});
        ++riconosciute;
    }
    // When no column is recognized, the header is handed to IngressoNonValido with `seNessuna`.
    if (riconosciute == 0) {
        IngressoNonValido(seNessuna);
    }
    // After sorting, mColonne holds one list per destination: its columns, best first, or an empty
    // list when no column fills it.
    for (auto& l : colonne) {
        std::sort(l.begin(), l.end());
        QList<int> soloColonne;
        for (const auto& [rango, c] : l) {
            soloColonne << c;
        }
        mColonne.push_back(soloColonne);
    }
    mDiretta = colonneDirette();
}

// Tells whether rows can be copied column to column with no merging. Each book column must come
// from at most one file column, and no column may fill any other destination. Header "Cognome,
// Telefono, Note" gives {0, -1, 1, -1, -1, -1, -1, 2}; adding "Nome", a second phone or a country
// gives no direct map.
std::optional<std::array<int, NumeroColonneRubrica>> IntestazioneRubrica::colonneDirette() const {
    // The destination behind each of the book's eight columns, in book order: surname, activity,
    // phone, then street, postcode, city and province from group 0, then notes.
    constexpr int libro[NumeroColonneRubrica] = {Cognome,
                                                 Attivita,
                                                 Telefono,
                                                 indirizzo(0, Via),
                                                 indirizzo(0, Cap),
                                                 indirizzo(0, Citta),
                                                 indirizzo(0, Provincia),
                                                 Note};
    std::array<int, NumeroColonneRubrica> diretta{};
    size_t usate = 0;
    for (size_t k = 0; k < diretta.size(); ++k) {
        const QList<int>& da = mColonne[static_cast<size_t>(libro[k])];
        if (da.size() > 1) {
            return std::nullopt;
        }
        diretta[k] = da.isEmpty() ? -1 : da.front();
        usate += static_cast<size_t>(da.size());
    }
    size_t tutte = 0;
    for (const QList<int>& da : mColonne) {
        tutte += static_cast<size_t>(da.size());
    }
    // A column counted in mColonne but not in `usate` fills a destination outside `libro`.
    if (usate != tutte) {
        return std::nullopt; // names, a firm, a country or a second address to place
    }
    return diretta;
}

// The quick path for a row of UTF-8 fields: the views from `campi` go straight into `letto` and no
// QString is made. It returns false, with `letto` untouched, whenever the row needs riempi's work
// or there is no direct map.
bool IntestazioneRubrica::riempiDiretta(const std::vector<std::string_view>& campi, int posizione,
                                        RecordLetto& letto) const {
    if (!mDiretta) {
        return false;
    }
    std::array<std::string_view, NumeroColonneRubrica> t;
    for (size_t k = 0; k < t.size(); ++k) {
        const int c = (*mDiretta)[k];
        // A column missing from a short row reads as empty.
        if (c >= 0 && static_cast<size_t>(c) < campi.size()) {
            t[k] = campi[static_cast<size_t>(c)];
        }
    }
    if (SoloSpazi(t[0])) {
        return false; // without a surname
    }
    // The last field, the notes, is not checked, because riempi fills the notes after its " ::: "
    // split. Any colon in another field sends the row to riempi, which can split several values.
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].find(':') != std::string_view::npos) {
            return false; // maybe several values
        }
    }
    // A postcode a spreadsheet took for a number, told by the same rule over its letters.
    const std::string_view cap = t[4];
    // The postcode's bytes are widened one by one into UTF-16 below, which is right only for
    // ASCII. Any byte with the high bit set therefore leaves the row to riempi.
    if (std::any_of(cap.cbegin(), cap.cend(), [](char c) { return c & 0x80; })) {
        return false;
    }
    const QVarLengthArray<char16_t, 16> lettere(cap.cbegin(), cap.cend());
    // Whether a postcode needs zeros depends on the country and province, which the direct map
    // cannot hold. Such a row goes to riempi, which decides through CapConGliZeri.
    if (cifreDaCompletare(QStringView(lettere.data(), lettere.size()))) {
        return false;
    }
    if (SoloSpazi(t[1])) {
        t[1] = {}; // a blank activity is none
    }
    letto.posizione = posizione;
    // inUtf8 tells the importer to read testiUtf8 rather than campi. capLetto and lasciati are
    // cleared because the importer reuses one record for every row.
    letto.inUtf8 = true;
    letto.capLetto.clear();
    letto.lasciati.clear();
    letto.testiUtf8 = t;
    return true;
}

// The full path over QString fields. It fills the eight book columns from each destination's
// ranked columns: it merges names, chooses one phone and one address, and lists in
// `letto.lasciati` whatever the book has no room for.
void IntestazioneRubrica::riempi(const QStringList& campi, int posizione,
                                 RecordLetto& letto) const {
    // The first column of a destination with something in it; blanks only if all are so.
    auto primo = [&](int destinazione) {
        // Candidates come best first, and a blank-only value is passed over while a later column
        // holds text. `c < campi.size()` skips columns a short row lacks. When every candidate is
        // blank, the first one's text is returned, blanks and all; a destination with no column
        // gives a null string.
        const QList<int>& candidate = mColonne[static_cast<size_t>(destinazione)];
        for (const int c : candidate) {
            if (c < campi.size() && !QStringView(campi[c]).trimmed().isEmpty()) {
                return campi[c];
            }
        }
        return candidate.isEmpty() ? QString() : campi.value(candidate.front());
    };
    letto.posizione = posizione;
    letto.inUtf8 = false;
    RigaRubrica& riga = letto.campi;
    // With no first-name or second-name column, the surname column is taken alone; otherwise the
    // three are joined by UnisciNonVuoti. A blank result falls back to the full name, and then to
    // the firm.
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
    // The activity has three cases. A firm standing in as the name is not repeated as the
    // activity. With no activity, the firm becomes the activity unless it equals the name, case
    // and outer blanks ignored: Cognome "Rossi Srl" with Ditta "rossi srl" leaves the activity
    // empty. When both are filled and the activity does not contain the firm, the firm is
    // reported.
    if (nomeDaDitta && riga[1].trimmed().compare(ditta.trimmed(), Qt::CaseInsensitive) == 0) {
        riga[1].clear(); // the firm's name, written once
    } else if (riga[1].trimmed().isEmpty() && !nomeDaDitta) {
        // A firm's card names it twice, as the contact and as its firm: written once.
        if (ditta.trimmed().compare(riga[0].trimmed(), Qt::CaseInsensitive) != 0) {
            riga[1] = ditta;
        }
    } else if (!nomeDaDitta && !ditta.trimmed().isEmpty() &&
               !riga[1].contains(ditta.trimmed(), Qt::CaseInsensitive)) {
        // The activity has room for one of the two: the firm is named in the report.
        for (const int c : mColonne[Ditta]) {
            // primo returned the column's text unchanged, so the first firm column holding exactly
            // that text is the one the report names.
            if (campi.value(c) == ditta) {
                letto.lasciati << QStringLiteral("ATTIVITA, %1: %2")
                                      .arg(mIntestazione.value(c), ditta.trimmed());
                break;
            }
        }
    }
    riga[2] = primo(Telefono);
    // The other phones of the contact: the book keeps one.
    for (const int c : mColonne[Telefono]) {
        // Each other phone column with text that differs from the kept phone, outer blanks
        // ignored, is reported under its header. With Telefono "06 2" and Cellulare "333 1",
        // "telefono" ranks before "cellulare": "06 2" is kept and "TELEFONO, Cellulare: 333 1" is
        // reported. The same number in two columns is not reported.
        const QString altro = campi.value(c).trimmed();
        if (!altro.isEmpty() && altro != riga[2].trimmed()) {
            letto.lasciati << QStringLiteral("TELEFONO, %1: %2").arg(mIntestazione.value(c), altro);
        }
    }
    // The whole address from one group (home, work...): the first with something in it.
    for (int k = 3; k <= 6; ++k) {
        // Cleared first, so a row whose groups are all empty keeps no address left from the
        // record's previous use.
        riga[static_cast<size_t>(k)].clear();
    }
    letto.capLetto.clear();
    for (int g = 0; g < GruppiIndirizzo; ++g) {
        std::array<QString, PartiIndirizzo> parti;
        bool pieno = false;
        for (int p = 0; p < PartiIndirizzo; ++p) {
            parti[static_cast<size_t>(p)] = primo(indirizzo(g, p));
            // A country alone does not make a group full. A part holding only blanks does, since
            // isEmpty looks only at length.
            pieno = pieno || (p != Paese && !parti[static_cast<size_t>(p)].isEmpty());
        }
        if (pieno) {
            riga[3] = parti[Via];
            riga[4] = parti[Cap];
            riga[5] = parti[Citta];
            riga[6] = parti[Provincia];
            // When the postcode was padded, the text as read goes to capLetto for the report:
            // "184" with "Italia" stores "00184" and keeps "184" in capLetto.
            if (const QString cap = CapConGliZeri(parti[Cap], parti[Paese], parti[Provincia]);
                cap != parti[Cap]) {
                letto.capLetto = parti[Cap];
                riga[4] = cap;
            }
            // The contact's other addresses: the book keeps one.
            for (int altro = g + 1; altro < GruppiIndirizzo; ++altro) {
                // Only the groups after the chosen one are reported; those before it held nothing
                // but perhaps a country.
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
    // is kept. Most fields hold no colon, which is quicker to tell.
    for (size_t k = 0; k < riga.size(); ++k) {
        // Checking for a colon first spares most fields the substring search. The text before the
        // first " ::: " is kept, and everything after it, trimmed, is reported under the column's
        // name. "+39 333 1 ::: +39 06 2" keeps "+39 333 1" and reports "+39 06 2".
        const qsizetype tre = riga[k].contains(u':') ? riga[k].indexOf(QLatin1String(" ::: ")) : -1;
        if (tre >= 0) {
            letto.lasciati << QStringLiteral("%1: %2").arg(QLatin1String(ColonneRubrica[k].nome),
                                                           riga[k].mid(tre + 5).trimmed());
            riga[k].truncate(tre);
        }
    }
    // The notes are filled after the split, so their colons and any " ::: " stay as written.
    riga[7] = primo(Note);
}
