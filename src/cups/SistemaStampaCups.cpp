// SPDX-License-Identifier: GPL-3.0-or-later
#include "cups/SistemaStampaCups.h"

#include <QFile>
#include <QSizeF>
#include <QStringList>
#include <QTemporaryFile>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <memory>
#include <thread>

namespace {

struct ChiudiConnessione {
    void operator()(http_t* h) const { httpClose(h); }
};
using Connessione = std::unique_ptr<http_t, ChiudiConnessione>;

// A service that takes a request and then says nothing is given up after this long.
constexpr double AttesaRisposta = 4.0; // seconds

int rinuncia(http_t*, void* scaduto) {
    *static_cast<bool*>(scaduto) = true;
    return 0;
}

// A connection to the print service; `scaduto` is set when a request got no answer in time.
Connessione connetti(bool& scaduto) {
    Connessione http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  5000, nullptr));
    if (http) {
        httpSetTimeout(http.get(), AttesaRisposta, rinuncia, &scaduto);
    }
    return http;
}

QString opzione(const cups_dest_t* d, const char* nome) {
    return QString::fromUtf8(cupsGetOption(nome, d->num_options, d->options));
}

// Hundredths of a millimetre, the unit of IPP's media sizes and margins, in points.
double inPunti(int centesimiMm) {
    return centesimiMm / 2540.0 * 72.0;
}

int intero(ipp_t* collezione, const char* nome) {
    return ippGetInteger(ippFindAttribute(collezione, nome, IPP_TAG_INTEGER), 0);
}

struct Carta {
    int larghezza = 0; // hundredths of a millimetre
    int altezza = 0;
    int sinistra = 0, alto = 0, destra = 0, basso = 0;
};

// The printer's default paper as it states it ("media-col-default").
bool cartaPredefinita(http_t* http, cups_dest_t* d, cups_dinfo_t* info, Carta& c) {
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
    return c.larghezza > 0 && c.altezza > 0;
}

// The paper named by the destination's "PageSize" or "media" option (the user's own choice, or
// the printer's default by name), when it is one libcups knows. With both, PageSize is the one
// the print system's filters put the job on: it goes over a queue's "media".
bool cartaScelta(http_t* http, cups_dest_t* d, cups_dinfo_t* info, Carta& c) {
    const char* nome = cupsGetOption("PageSize", d->num_options, d->options);
    if (!nome) {
        nome = cupsGetOption("media", d->num_options, d->options);
    }
    if (!nome) {
        return false;
    }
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
    return std::abs(a.larghezza - b.larghezza) <= 100 && std::abs(a.altezza - b.altezza) <= 100;
}

void leggiCarta(http_t* http, cups_dest_t* d, StatoSistemaStampa& s) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, d);
    if (!info) {
        return;
    }
    Carta predefinita, scelta;
    const bool haPredefinita = cartaPredefinita(http, d, info, predefinita);
    const bool haScelta = cartaScelta(http, d, info, scelta);
    // The margins on A4 too, when the printer knows that paper: label sheets go on it always.
    cups_size_t a4;
    if (cupsGetDestMediaByName(http, d, info, "iso_a4_210x297mm", CUPS_MEDIA_FLAGS_DEFAULT, &a4)) {
        s.marginiA4 =
            QMarginsF(inPunti(a4.left), inPunti(a4.top), inPunti(a4.right), inPunti(a4.bottom));
    }
    cupsFreeDestInfo(info);
    const Carta* c = nullptr;
    if (haScelta && !(haPredefinita && stessaMisura(scelta, predefinita))) {
        c = &scelta;
    } else if (haPredefinita) {
        c = &predefinita;
    }
    if (!c) {
        return;
    }
    s.carta = QPageSize(QSizeF(c->larghezza / 100.0, c->altezza / 100.0), QPageSize::Millimeter,
                        QString(), QPageSize::FuzzyMatch);
    s.margini =
        QMarginsF(inPunti(c->sinistra), inPunti(c->alto), inPunti(c->destra), inPunti(c->basso));
}

// Whether the printer turns a landscape page onto its paper clockwise: its driver's description
// (PPD) says "Minus90". Queues without one turn it anticlockwise, as most drivers do.
bool orizzontaleOrario(http_t* http, const cups_dest_t* d) {
    QTemporaryFile ppd;
    if (!ppd.open()) {
        return false;
    }
    const QByteArray risorsa = "/printers/" + QByteArray(d->name) + ".ppd";
    if (cupsGetFd(http, risorsa.constData(), ppd.handle()) != HTTP_STATUS_OK) {
        return false;
    }
    ppd.seek(0);
    while (!ppd.atEnd()) {
        const QByteArray riga = ppd.readLine();
        if (riga.startsWith("*LandscapeOrientation:")) {
            return riga.mid(22).trimmed() == "Minus90";
        }
    }
    return false;
}

// What the print service says of a job: its state, and the printer's words about it.
struct StatoLavoro {
    ipp_jstate_t stato = IPP_JSTATE_PENDING;
    QStringList ragioni;
    QString messaggio;
};

bool chiediLavoro(http_t* http, int lavoro, StatoLavoro& s) {
    ipp_t* richiesta = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(richiesta, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 QByteArray("ipp://localhost/jobs/" + QByteArray::number(lavoro)).constData());
    static const char* const volute[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    ippAddStrings(richiesta, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  volute);
    ipp_t* risposta = cupsDoRequest(http, richiesta, "/");
    if (!risposta) {
        return false;
    }
    const bool letto = ippGetStatusCode(risposta) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (letto) {
        s.stato = static_cast<ipp_jstate_t>(
            ippGetInteger(ippFindAttribute(risposta, "job-state", IPP_TAG_ENUM), 0));
        ipp_attribute_t* ragioni = ippFindAttribute(risposta, "job-state-reasons", IPP_TAG_KEYWORD);
        for (int i = 0; i < ippGetCount(ragioni); ++i) {
            s.ragioni << QString::fromUtf8(ippGetString(ragioni, i, nullptr));
        }
        s.messaggio = QString::fromUtf8(ippGetString(
            ippFindAttribute(risposta, "job-printer-state-message", IPP_TAG_TEXT), 0, nullptr));
    }
    ippDelete(risposta);
    return letto;
}

// A job taken by the service may still fail at the printer in its first seconds (a device that
// does not work): watched that long, it is reported when it stops, is aborted or held, or when
// its queue stops. One still going after that is on its way.
EsitoInvio seguiLavoro(http_t* http, int lavoro, bool trattenutoApposta) {
    using namespace std::chrono;
    const auto fine = steady_clock::now() + seconds(3);
    StatoLavoro s;
    while (chiediLavoro(http, lavoro, s)) {
        const QString& perche = s.messaggio;
        switch (s.stato) {
        case IPP_JSTATE_COMPLETED:
            return {};
        case IPP_JSTATE_ABORTED:
        case IPP_JSTATE_CANCELED:
            return {EsitoInvio::Annullato, perche};
        case IPP_JSTATE_STOPPED:
            return {EsitoInvio::Fermo, perche};
        case IPP_JSTATE_HELD:
            if (trattenutoApposta) {
                return {};
            }
            return {EsitoInvio::Fermo, perche};
        default:
            if (s.ragioni.contains(QStringLiteral("printer-stopped"))) {
                return {EsitoInvio::Fermo, perche};
            }
        }
        if (steady_clock::now() >= fine) {
            break;
        }
        std::this_thread::sleep_for(milliseconds(200));
        s = StatoLavoro{};
    }
    return {};
}

} // namespace

StatoSistemaStampa SistemaStampaCups::Stato() {
    StatoSistemaStampa s;
    // The variables libcups reads for the default, in its order; PRINTER "lp" it leaves aside.
    for (const char* variabile : {"LPDEST", "PRINTER"}) {
        const QString nome = qEnvironmentVariable(variabile);
        if (!nome.isEmpty() &&
            !(nome == QLatin1String("lp") && qstrcmp(variabile, "PRINTER") == 0)) {
            s.richiesta = nome;
            s.variabile = QString::fromLatin1(variabile);
            break;
        }
    }
    bool scaduto = false;
    Connessione http = connetti(scaduto);
    if (!http) {
        // The server asked for is this machine's own, and its scheduler is not installed.
        const QString server = QString::fromUtf8(cupsServer());
        const bool locale = server.startsWith(u'/') || server == QLatin1String("localhost");
        s.servizioInstallato = !locale || QFile::exists(QStringLiteral("/usr/sbin/cupsd"));
        return s;
    }
    s.servizioAttivo = true;
    cups_dest_t* tutte = nullptr;
    const int n = cupsGetDests2(http.get(), &tutte);
    if (scaduto) {
        s.nonRisponde = true;
        return s;
    }
    for (int i = 0; i < n; ++i) {
        QString nome = QString::fromUtf8(tutte[i].name);
        if (tutte[i].instance) {
            nome += QStringLiteral("/") + QString::fromUtf8(tutte[i].instance);
        }
        s.stampanti << nome;
    }
    cupsFreeDests(n, tutte);
    // The default as the user's settings, the environment or the server set it.
    cups_dest_t* d = cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (!d) {
        s.nonRisponde = scaduto;
        return s;
    }
    // An instance of the printer ("coda/busta") keeps its name: its options are its own.
    s.predefinita = QString::fromUtf8(d->name);
    if (d->instance) {
        s.predefinita += QLatin1Char('/') + QString::fromUtf8(d->instance);
    }
    s.accettaLavori = opzione(d, "printer-is-accepting-jobs") != QStringLiteral("false");
    s.ferma = opzione(d, "printer-state").toInt() == IPP_PSTATE_STOPPED;
    leggiCarta(http.get(), d, s);
    s.orizzontaleOrario = orizzontaleOrario(http.get(), d);
    cupsFreeDests(1, d);
    s.nonRisponde = scaduto;
    return s;
}

EsitoInvio SistemaStampaCups::Invia(const QString& stampante, const QString& filePdf,
                                    const QString& nomeLavoro, const OpzioniLavoro& scelte) {
    bool scaduto = false;
    Connessione http = connetti(scaduto);
    if (!http) {
        return {EsitoInvio::ServizioSpento, {}};
    }
    cups_option_t* opzioni = nullptr;
    int nOpzioni = cupsAddOption("document-format", CUPS_FORMAT_PDF, 0, &opzioni);
    for (const auto& [nome, valore] : scelte) {
        nOpzioni = cupsAddOption(nome.constData(), valore.constData(), nOpzioni, &opzioni);
    }
    // The user's own choices for this printer or instance (lpoptions), the paper among them, as
    // lp adds them: the same set the page was laid out with.
    const QByteArray nome = stampante.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray istanza = stampante.section(QLatin1Char('/'), 1).toUtf8();
    if (cups_dest_t* d = cupsGetNamedDest(http.get(), nome.constData(),
                                          istanza.isEmpty() ? nullptr : istanza.constData())) {
        for (int i = 0; i < d->num_options; ++i) {
            if (!cupsGetOption(d->options[i].name, nOpzioni, opzioni)) {
                nOpzioni =
                    cupsAddOption(d->options[i].name, d->options[i].value, nOpzioni, &opzioni);
            }
        }
        cupsFreeDests(1, d);
    }
    const int lavoro = cupsPrintFile2(http.get(), nome.constData(), filePdf.toUtf8().constData(),
                                      nomeLavoro.toUtf8().constData(), nOpzioni, opzioni);
    const char* attesa = cupsGetOption("job-hold-until", nOpzioni, opzioni);
    const bool trattenutoApposta = attesa && std::strcmp(attesa, "no-hold") != 0;
    cupsFreeOptions(nOpzioni, opzioni);
    if (lavoro > 0) {
        return seguiLavoro(http.get(), lavoro, trattenutoApposta);
    }
    if (scaduto) {
        return {EsitoInvio::NonRisponde, {}};
    }
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return {EsitoInvio::NonAccetta, {}};
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return {EsitoInvio::ServizioSpento, {}};
    default:
        return {EsitoInvio::Altro, QString::fromUtf8(cupsLastErrorString())};
    }
}
