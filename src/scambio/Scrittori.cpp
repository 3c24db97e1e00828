// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/Scrittori.h"

#include "vcard/Piegatura.h"

namespace {

// A vCard text value: backslash, comma, semicolon and line breaks escaped.
void aggiungiValore(std::string_view testo, std::string& riga) {
    for (size_t i = 0; i < testo.size(); ++i) {
        const char c = testo[i];
        switch (c) {
        case '\\':
            riga += "\\\\";
            break;
        case ',':
            riga += "\\,";
            break;
        case ';':
            riga += "\\;";
            break;
        case '\r':
            if (i + 1 < testo.size() && testo[i + 1] == '\n') {
                ++i;
            }
            riga += "\\n";
            break;
        case '\n':
            riga += "\\n";
            break;
        case '`':
            riga += '\'';
            break;
        default:
            riga += c;
        }
    }
}

void proprieta(const char* nome, std::initializer_list<std::string_view> campi, std::string& riga,
               std::string& uscita) {
    riga.assign(nome);
    riga += ':';
    bool primo = true;
    for (std::string_view c : campi) {
        if (!primo) {
            riga += ';';
        }
        primo = false;
        aggiungiValore(c, riga);
    }
    PiegaRiga(riga, uscita);
}

// Only a phone number: a sign, then digits (one at least), blanks and . / ( ) -. No
// spreadsheet finds a reference or a function in it, and other address books would keep an
// apostrophe before it as part of the number.
bool soloTelefono(std::string_view t) {
    bool cifra = false;
    for (const char c : t.substr(1)) {
        if (c >= '0' && c <= '9') {
            cifra = true;
        } else if (std::string_view(" ./()-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return cifra;
}

// A spreadsheet takes a field that begins so for a formula; an apostrophe before it keeps it
// text (OWASP's advice against CSV injection), and this program's import takes it off again.
bool comeFormula(std::string_view t) {
    if (t.empty()) {
        return false;
    }
    if (t[0] == '+' || t[0] == '-') {
        return !soloTelefono(t);
    }
    return t[0] == '=' || t[0] == '@' || t[0] == '\t' || t[0] == '\r';
}

} // namespace

void ScriviVCard(const TestiRigaUtf8& r, bool versione4, std::string& uscita) {
    thread_local std::string riga;
    uscita += versione4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    proprieta("FN", {r[0]}, riga, uscita);
    // The book keeps surname and name in one text and cannot tell them apart: all of it is
    // the family name.
    proprieta("N", {r[0], {}, {}, {}, {}}, riga, uscita);
    if (!r[1].empty()) {
        proprieta("TITLE", {r[1]}, riga, uscita);
    }
    if (!r[2].empty()) {
        // The number as typed: text, which 4.0 must say, of type voice.
        proprieta(versione4 ? "TEL;VALUE=text;TYPE=voice" : "TEL;TYPE=VOICE", {r[2]}, riga, uscita);
    }
    if (!r[3].empty() || !r[4].empty() || !r[5].empty() || !r[6].empty()) {
        proprieta("ADR", {{}, {}, r[3], r[5], r[6], r[4], {}}, riga, uscita);
    }
    if (!r[7].empty()) {
        proprieta("NOTE", {r[7]}, riga, uscita);
    }
    uscita += "END:VCARD\r\n";
}

void ScriviIntestazioneCsv(char separatore, std::string& uscita) {
    uscita += "\xEF\xBB\xBF";
    for (size_t c = 0; c < ColonneRubrica.size(); ++c) {
        if (c > 0) {
            uscita += separatore;
        }
        uscita += ColonneRubrica[c].nome;
    }
    uscita += "\r\n";
}

void ScriviRigaCsv(const TestiRigaUtf8& r, char separatore, std::string& uscita) {
    for (size_t c = 0; c < r.size(); ++c) {
        if (c > 0) {
            uscita += separatore;
        }
        // Every field quoted: a spreadsheet that keeps quoted fields as text keeps "00184" and
        // "+39 06 1234" as they are.
        const std::string_view t = r[c];
        uscita += '"';
        if (comeFormula(t)) {
            uscita += '\'';
        }
        for (const char ch : t) {
            if (ch == '"') {
                uscita += "\"\"";
            } else {
                uscita += ch == '`' ? '\'' : ch;
            }
        }
        uscita += '"';
    }
    uscita += "\r\n";
}
