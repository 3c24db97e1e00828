/*
 * Talks to CUPS through libcups to answer the two questions the print layer asks. Stato gathers
 * the printers, the default destination, whether it takes jobs or is stopped, and its paper with
 * margins; Invia sends a PDF file to a named destination with the user's saved options. Each call
 * opens its own connection, closed when its Connessione goes out of scope, so nothing is kept
 * between calls. The paper comes from two sources, the printer's media-col default and the
 * destination's "media" option, and leggiCarta picks one before turning hundredths of a millimetre
 * into a QPageSize and margins in points.
 */
#include "printing/SistemaStampaCups.h"

#include <QSizeF>

#include <cstdlib>
#include <cups/cups.h>
#include <memory>

namespace {

// Deleter that lets Connessione close the connection on every return path, the early ones
// included.
struct ChiudiConnessione {
    void operator()(http_t* h) const { httpClose(h); }
};
using Connessione = std::unique_ptr<http_t, ChiudiConnessione>;

// Connects to the server, port and encryption libcups is set up for, blocking, with a 5000 ms
// timeout; a null Connessione means the service could not be reached, and Stato and Invia read it
// as not running.
Connessione connetti() {
    return Connessione(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 5000, nullptr));
}

// An absent option gives an empty string, so callers compare it with "false" or convert it with
// toInt rather than test for presence.
QString opzione(const cups_dest_t* d, const char* nome) {
    return QString::fromUtf8(cupsGetOption(nome, d->num_options, d->options));
}

// Hundredths of a millimetre, the unit of IPP's media sizes and margins, in points.
double inPunti(int centesimiMm) {
    // 2540 hundredths make one inch, 72 points: A4's width of 21000 gives about 595.3 points.
    return centesimiMm / 2540.0 * 72.0;
}

// A missing attribute gives 0 from ippGetInteger, so a margin the printer does not state reads as
// zero.
int intero(ipp_t* collezione, const char* nome) {
    return ippGetInteger(ippFindAttribute(collezione, nome, IPP_TAG_INTEGER), 0);
}

// A paper and the strips along its edges the printer cannot reach, all in IPP's hundredths of a
// millimetre.
struct Carta {
    int larghezza = 0; // hundredths of a millimetre
    int altezza = 0;
    int sinistra = 0, alto = 0, destra = 0, basso = 0;
};

// The printer's default paper as it states it ("media-col-default").
bool cartaPredefinita(http_t* http, cups_dest_t* d, cups_dinfo_t* info, Carta& c) {
    // Only a collection value carries a media-size to read; anything else counts as no stated
    // default.
    ipp_attribute_t* col = cupsFindDestDefault(http, d, info, "media-col");
    if (!col || ippGetValueTag(col) != IPP_TAG_BEGIN_COLLECTION) {
        return false;
    }
    ipp_t* media = ippGetCollection(col, 0);
    ipp_attribute_t* dimensione = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (!dimensione) {
        return false;
    }
    ipp_t* d2 = ippGetCollection(dimensione, 0);
    c.larghezza = intero(d2, "x-dimension");
    c.altezza = intero(d2, "y-dimension");
    c.sinistra = intero(media, "media-left-margin");
    c.alto = intero(media, "media-top-margin");
    c.destra = intero(media, "media-right-margin");
    c.basso = intero(media, "media-bottom-margin");
    // A collection with no usable size is refused, so leggiCarta falls back on the chosen paper or
    // on nothing.
    return c.larghezza > 0 && c.altezza > 0;
}

// The paper named by the destination's "media" option (the user's own choice, or the
// printer's default by name), when it is one libcups knows.
bool cartaScelta(http_t* http, cups_dest_t* d, cups_dinfo_t* info, Carta& c) {
    const char* nome = cupsGetOption("media", d->num_options, d->options);
    if (!nome) {
        return false;
    }
    // The name is tried as a PWG name, then as a PPD name such as "A4", then as a legacy one; a
    // name none of the three tables knows gives no paper.
    pwg_media_t* pwg = pwgMediaForPWG(nome);
    if (!pwg) {
        pwg = pwgMediaForPPD(nome);
    }
    if (!pwg) {
        pwg = pwgMediaForLegacy(nome);
    }
    if (!pwg) {
        return false;
    }
    // Size from libcups' own table; the margins stay zero when the printer does not list this
    // medium.
    c = Carta{pwg->width, pwg->length};
    cups_size_t misura;
    if (cupsGetDestMediaByName(http, d, info, pwg->pwg, CUPS_MEDIA_FLAGS_DEFAULT, &misura)) {
        c.sinistra = misura.left;
        c.alto = misura.top;
        c.destra = misura.right;
        c.basso = misura.bottom;
    }
    return true;
}

bool stessaMisura(const Carta& a, const Carta& b) {
    // 100 hundredths is 1 mm: 21000×29700 and 21000×29690 count as the same paper, 21590×27940
    // does not.
    return std::abs(a.larghezza - b.larghezza) <= 100 && std::abs(a.altezza - b.altezza) <= 100;
}

void leggiCarta(http_t* http, cups_dest_t* d, StatoSistemaStampa& s) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, d);
    // Without destination info, carta stays invalid and margini zero.
    if (!info) {
        return;
    }
    Carta predefinita, scelta;
    const bool haPredefinita = cartaPredefinita(http, d, info, predefinita);
    const bool haScelta = cartaScelta(http, d, info, scelta);
    cupsFreeDestInfo(info);
    const Carta* c = nullptr;
    // The chosen paper wins only when it differs from the default; at the same size the default is
    // kept, with the margins media-col-default states. Example: option A4 and default A4 gives
    // predefinita, option Letter and default A4 gives scelta.
    if (haScelta && !(haPredefinita && stessaMisura(scelta, predefinita))) {
        c = &scelta;
    } else if (haPredefinita) {
        c = &predefinita;
    }
    if (!c) {
        return;
    }
    // 21000×29700 becomes 210×297 mm; FuzzyMatch lets a size close to a standard one take that
    // standard's identity.
    s.carta = QPageSize(QSizeF(c->larghezza / 100.0, c->altezza / 100.0), QPageSize::Millimeter,
                        QString(), QPageSize::FuzzyMatch);
    s.margini =
        QMarginsF(inPunti(c->sinistra), inPunti(c->alto), inPunti(c->destra), inPunti(c->basso));
}

} // namespace

StatoSistemaStampa SistemaStampaCups::Stato() {
    StatoSistemaStampa s;
    // The variables libcups reads for the default, in its order; PRINTER "lp" it leaves aside.
    for (const char* variabile : {"LPDEST", "PRINTER"}) {
        const QString nome = qEnvironmentVariable(variabile);
        // PRINTER=lp with no LPDEST leaves richiesta empty, while LPDEST=lp is taken as asked.
        if (!nome.isEmpty() &&
            !(nome == QLatin1String("lp") && qstrcmp(variabile, "PRINTER") == 0)) {
            s.richiesta = nome;
            s.variabile = QString::fromLatin1(variabile);
            break;
        }
    }
    Connessione http = connetti();
    // No server: servizioAttivo stays false and every other field keeps its default.
    if (!http) {
        return s;
    }
    s.servizioAttivo = true;
    cups_dest_t* tutte = nullptr;
    const int n = cupsGetDests2(http.get(), &tutte);
    for (int i = 0; i < n; ++i) {
        // Each instance is listed as "name/instance", apart from its base printer.
        QString nome = QString::fromUtf8(tutte[i].name);
        if (tutte[i].instance) {
            nome += QStringLiteral("/") + QString::fromUtf8(tutte[i].instance);
        }
        s.stampanti << nome;
    }
    cupsFreeDests(n, tutte);
    // The default as the user's settings, the environment or the server set it.
    cups_dest_t* d = cupsGetNamedDest(http.get(), nullptr, nullptr);
    // No default: predefinita stays empty, accettaLavori true and carta invalid.
    if (!d) {
        return s;
    }
    s.predefinita = QString::fromUtf8(d->name);
    s.accettaLavori = opzione(d, "printer-is-accepting-jobs") != QStringLiteral("false");
    // The option holds IPP's numeric state; an absent one reads as 0, which is not stopped.
    s.ferma = opzione(d, "printer-state").toInt() == IPP_PSTATE_STOPPED;
    leggiCarta(http.get(), d, s);
    cupsFreeDests(1, d);
    return s;
}

EsitoInvio SistemaStampaCups::Invia(const QString& stampante, const QString& filePdf,
                                    const QString& nomeLavoro) {
    Connessione http = connetti();
    if (!http) {
        return {EsitoInvio::ServizioSpento, {}};
    }
    cups_option_t* opzioni = nullptr;
    // The format goes in first, so the loop below never copies a saved option of the same name
    // over it.
    int nOpzioni = cupsAddOption("document-format", CUPS_FORMAT_PDF, 0, &opzioni);
    // The user's own choices for this printer (lpoptions), the paper among them, as lp adds them.
    const QByteArray nome = stampante.toUtf8();
    if (cups_dest_t* d = cupsGetNamedDest(http.get(), nome.constData(), nullptr)) {
        for (int i = 0; i < d->num_options; ++i) {
            if (!cupsGetOption(d->options[i].name, nOpzioni, opzioni)) {
                nOpzioni =
                    cupsAddOption(d->options[i].name, d->options[i].value, nOpzioni, &opzioni);
            }
        }
        cupsFreeDests(1, d);
    }
    // cupsPrintFile2 gives the new job's id, 0 when the server refused it; cupsLastError then
    // tells why.
    const int lavoro = cupsPrintFile2(http.get(), nome.constData(), filePdf.toUtf8().constData(),
                                      nomeLavoro.toUtf8().constData(), nOpzioni, opzioni);
    cupsFreeOptions(nOpzioni, opzioni);
    if (lavoro > 0) {
        return {};
    }
    // Only the two refusals the windows name apart get their own Motivo; any other keeps libcups'
    // own message.
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return {EsitoInvio::NonAccetta, {}};
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return {EsitoInvio::ServizioSpento, {}};
    default:
        return {EsitoInvio::Altro, QString::fromUtf8(cupsLastErrorString())};
    }
}
