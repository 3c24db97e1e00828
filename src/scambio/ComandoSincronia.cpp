// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/ComandoSincronia.h"

#include "scambio/UscitaComando.h"

#include "sincronia/AvvisoDesktop.h"
#include "sincronia/Portachiavi.h"
#include "sincronia/RegistroSincronia.h"
#include "sincronia/ServerCardDav.h"
#include "sincronia/Sincronizzazione.h"
#include "sincronia/StatoSincronia.h"
#include "store/BloccoLibro.h"
#include "store/CopieAutomatiche.h"
#include "store/Errore.h"

#include <QCryptographicHash>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Thrown for a mistake in the command line itself. EseguiSincronizza answers it with the usage
// error, not with the refusal code that failures raised through rifiuta get.
struct UsoSbagliato {
    QString messaggio;
};

// Every refusal of this command goes through here with the generic code. Callers go on as if the
// condition held, since the attribute promises no return.
[[noreturn]] void rifiuta(const QString& descrizione) {
    Fallisci(CodiceErrore::Generico, QStringLiteral("Sincronizzazione"), descrizione);
}

// The parsed command line. configura, cestino, scollega and stato each pick a mode, and at most
// one is allowed; with none of them the command syncs.
struct Opzioni {
    QString configura;
    QString utente;
    QString comandoPassword;
    QString impronta;
    QString archivio;
    bool cestino = false;
    // Zero means "list the trash"; leggiOpzioni lets only values above zero through, so zero never
    // names an entry.
    qint64 ripristina = 0;
    bool scollega = false;
    bool notifica = false; // a run of the timer: trouble is told on the desktop
    bool stato = false;
    OpzioniSincronia sincronia;
};

// Arguments are read left to right, and a repeated option keeps its last value. The checks after
// the loop decide which options may go together.
Opzioni leggiOpzioni(const QStringList& argomenti) {
    Opzioni o;
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        const QString& a = argomenti[i];
        // Consumes the next argument by advancing i, so the loop skips it. An option given as the
        // last argument, such as a bare "--utente", throws instead of reading past the end.
        const auto valore = [&]() {
            if (i + 1 >= argomenti.size()) {
                throw UsoSbagliato{QStringLiteral("Manca il valore dell'opzione %1.").arg(a)};
            }
            return argomenti[++i];
        };
        if (a == QLatin1String("--configura")) {
            o.configura = valore();
        } else if (a == QLatin1String("--utente")) {
            o.utente = valore();
        } else if (a == QLatin1String("--comando-password")) {
            o.comandoPassword = valore();
        } else if (a == QLatin1String("--impronta")) {
            o.impronta = valore();
        } else if (a == QLatin1String("--archivio")) {
            o.archivio = valore();
        } else if (a == QLatin1String("--prova")) {
            o.sincronia.prova = true;
        } else if (a == QLatin1String("--consenti-eliminazioni")) {
            o.sincronia.consentiEliminazioni = true;
        } else if (a == QLatin1String("--vince")) {
            const QString v = valore();
            if (v == QLatin1String("locale")) {
                o.sincronia.vince = Vincitore::Locale;
            } else if (v == QLatin1String("server")) {
                o.sincronia.vince = Vincitore::Server;
            } else {
                throw UsoSbagliato{
                    QStringLiteral("--vince vuole locale oppure server, non \"%1\".").arg(v)};
            }
        } else if (a == QLatin1String("--cestino")) {
            o.cestino = true;
        } else if (a == QLatin1String("--ripristina")) {
            // Text such as "tre" fails the conversion; zero and negatives are refused too, so zero
            // stays free to mean "no restore".
            bool numero = false;
            o.ripristina = valore().toLongLong(&numero);
            if (!numero || o.ripristina <= 0) {
                throw UsoSbagliato{QStringLiteral("--ripristina vuole il numero di una voce "
                                                  "del cestino.")};
            }
        } else if (a == QLatin1String("--scollega")) {
            o.scollega = true;
        } else if (a == QLatin1String("--notifica")) {
            o.notifica = true;
        } else if (a == QLatin1String("--stato")) {
            o.stato = true;
        } else {
            throw UsoSbagliato{QStringLiteral("Opzione sconosciuta per sincronizza: %1").arg(a)};
        }
    }
    if (!o.configura.isEmpty() && o.utente.isEmpty()) {
        throw UsoSbagliato{QStringLiteral("--configura vuole anche --utente NOME.")};
    }
    // Account details have no use outside --configura, so giving them alone is a mistake rather
    // than something silently ignored.
    if (o.configura.isEmpty() &&
        (!o.utente.isEmpty() || !o.comandoPassword.isEmpty() || !o.impronta.isEmpty())) {
        throw UsoSbagliato{
            QStringLiteral("--utente, --comando-password e --impronta valgono con --configura.")};
    }
    if (o.ripristina > 0 && !o.cestino) {
        throw UsoSbagliato{QStringLiteral("--ripristina vale con --cestino.")};
    }
    // Counts the modes chosen: "--cestino --stato" gives 2 and is refused; "--cestino --ripristina
    // 4" gives 1.
    const int modi = (o.configura.isEmpty() ? 0 : 1) + (o.cestino ? 1 : 0) + (o.scollega ? 1 : 0) +
                     (o.stato ? 1 : 0);
    if (modi > 1) {
        throw UsoSbagliato{QStringLiteral("--configura, --cestino, --scollega e --stato vanno "
                                          "usati uno alla volta.")};
    }
    // Only a real plain sync reaches registra with its report, and --prova skips the register
    // entirely.
    if (o.notifica && (modi > 0 || o.sincronia.prova)) {
        throw UsoSbagliato{QStringLiteral("--notifica vale per una sincronizzazione.")};
    }
    return o;
}

// How to get an account's password, kept in the user's own settings, never in the book: a book
// that comes from elsewhere brings no command to run and no certificate to trust.
class AccessoConto {
  public:
    // The settings group is the first 32 hex digits of the SHA-256 of url, newline and user. Two
    // books linked to the same address book with the same user therefore share one group.
    AccessoConto(const QString& url, const QString& utente)
        : mImpostazioni(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("taccuvelo"),
                        QStringLiteral("sincronia")),
          mGruppo(QString::fromLatin1(
              QCryptographicHash::hash((url + u'\n' + utente).toUtf8(), QCryptographicHash::Sha256)
                  .toHex()
                  .left(32))) {}

    // Empty when the password lives in the keyring instead; serverDi and scollega choose by this.
    QString comando() { return valore(QStringLiteral("comando-password")); }
    // The keyring's name for the account's password.
    QString chiave() const { return QStringLiteral("sincronia-") + mGruppo; }
    // The fingerprint saved by salva, as bytes for ServerCardDav; empty when none was given.
    QByteArray impronta() { return valore(QStringLiteral("impronta")).toLatin1(); }

    // Both keys are always written, so reconfiguring without --comando-password clears a command
    // saved before, and the keyring becomes the source. sync puts the file on disk at once.
    void salva(const QString& comando, const QString& impronta) {
        mImpostazioni.beginGroup(mGruppo);
        mImpostazioni.setValue(QStringLiteral("comando-password"), comando);
        mImpostazioni.setValue(QStringLiteral("impronta"), impronta);
        mImpostazioni.endGroup();
        mImpostazioni.sync();
    }

    // Removes the whole group, command and fingerprint; the keyring entry is taken out separately
    // by scollega.
    void dimentica() {
        mImpostazioni.remove(mGruppo);
        mImpostazioni.sync();
    }

  private:
    // Reads inside the account's group; an absent key gives an empty string.
    QString valore(const QString& chiave) {
        mImpostazioni.beginGroup(mGruppo);
        const QString v = mImpostazioni.value(chiave).toString();
        mImpostazioni.endGroup();
        return v;
    }

    // The per-user INI settings named "taccuvelo"/"sincronia", shared by every book on this
    // account.
    QSettings mImpostazioni;
    QString mGruppo;
};

// The first line the user's password command prints.
QString passwordDaComando(const QString& comando) {
    QProcess processo;
    // Separate channels keep whatever the command prints on stderr out of the password.
    processo.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input comes from the null device, so the command cannot read the terminal or wait
    // on it.
    processo.setStandardInputFile(QProcess::nullDevice());
    // Run through /bin/sh -c so the saved command may hold pipes, quoting and arguments.
    processo.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), comando});
    // Waits up to 120000 ms, two minutes. A timeout, a crash or a nonzero exit kills any process
    // still running and refuses.
    if (!processo.waitForFinished(120000) || processo.exitStatus() != QProcess::NormalExit ||
        processo.exitCode() != 0) {
        processo.kill();
        rifiuta(QStringLiteral("Il comando della password non è riuscito (%1).").arg(comando));
    }
    const QByteArray uscita = processo.readAllStandardOutput();
    // Only the first line counts, and every carriage return is dropped: output "abc\r\nxyz" gives
    // "abc". Output with no newline is taken whole.
    const qsizetype fine = uscita.indexOf('\n');
    return QString::fromUtf8(fine < 0 ? uscita : uscita.left(fine)).remove(u'\r');
}

// Asked once on the terminal, without echo (or read as a line when the input is no terminal).
QString passwordDaTerminale(const QString& domanda) {
    // The prompt goes to stderr, keeping standard output for the command's report.
    Scrivi(stderr, domanda);
    termios prima{};
    // Echo is turned off only when stdin is a terminal whose settings can be read; from a pipe the
    // line is read as it comes.
    const bool terminale = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &prima) == 0;
    if (terminale) {
        termios senzaEco = prima;
        senzaEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed ahead before the prompt.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &senzaEco);
    }
    std::string riga;
    // At end of input the line, and so the password, is empty.
    std::getline(std::cin, riga);
    if (terminale) {
        // The saved settings come back whatever was read. The newline stands in for the Enter the
        // terminal did not echo.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &prima);
        Scrivi(stderr, QStringLiteral("\n"));
    }
    return QString::fromStdString(riga).remove(u'\r');
}

// Reached when the keyring cannot keep the password; the message points to a password command
// instead.
[[noreturn]] void senzaPortachiavi() {
    rifiuta(QStringLiteral("Il portachiavi del desktop non è disponibile. Usare "
                           "--configura con --comando-password, un comando che stampi la "
                           "password (per esempio \"pass show rubrica\" o \"secret-tool lookup "
                           "servizio rubrica\")."));
}

// A PROPFIND body for the given properties, with prefix D bound to DAV: and C to the CardDAV
// namespace, as the property strings passed in expect.
QByteArray propfind(const char* proprieta) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\" "
                      "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>") +
           proprieta + "</D:prop></D:propfind>";
}

// PROPFIND that follows redirects (as /.well-known/carddav gives); `url` is where it ended.
Multistato proprieta(ServerCardDav& server, QUrl& url, const QByteArray& corpo,
                     const QByteArray& profondita) {
    // At most five redirects are followed; a longer chain gives the same empty result as an answer
    // that is not 207.
    for (int rinvii = 0; rinvii < 5; ++rinvii) {
        const RispostaHttp r = server.invia("PROPFIND", url, corpo, {{"Depth", profondita}});
        // Only a 3xx that carries a Location is followed; the target is resolved against the
        // current url, so a relative "/dav/" works.
        if (r.stato >= 300 && r.stato < 400 && !r.location.isEmpty()) {
            const QUrl verso = url.resolved(QUrl(QString::fromUtf8(r.location)));
            // The password goes with every request: never to another server.
            if (verso.scheme() != url.scheme() || verso.host() != url.host() ||
                verso.port() != url.port()) {
                rifiuta(QStringLiteral("Il server %1 rimanda a un altro server (%2): indicare a "
                                       "--configura l'indirizzo di quello.")
                            .arg(url.host(), verso.toString()));
            }
            // The caller's url moves along, so later hrefs are resolved against the place that
            // actually answered.
            url = verso;
            continue;
        }
        // Only a 207 Multi-Status is parsed; any other status yields an empty result, which
        // callers find without entries.
        return r.stato == 207 ? LeggiMultistato(r.corpo) : Multistato();
    }
    return {};
}

// The address book's own URL, from its URL or the server's.
QUrl trovaRubrica(ServerCardDav& server, const QUrl& indirizzo) {
    // One request asks both whether the address is itself an address book and, if not, whose
    // principal it is.
    const QByteArray tipo = propfind("<D:resourcetype/><D:current-user-principal/>");
    QUrl url = indirizzo;
    Multistato m = proprieta(server, url, tipo, "0");
    // The address already names a book: its URL after redirects is what gets linked.
    if (m.valido && !m.voci.isEmpty() && m.voci.first().rubrica) {
        return url;
    }
    QString principale = m.valido && !m.voci.isEmpty() ? m.voci.first().principale : QString();
    if (principale.isEmpty()) {
        url = indirizzo.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
        m = proprieta(server, url, tipo, "0");
        principale = m.valido && !m.voci.isEmpty() ? m.voci.first().principale : QString();
    }
    if (principale.isEmpty()) {
        rifiuta(QStringLiteral("All'indirizzo %1 non risponde un server CardDAV.")
                    .arg(indirizzo.toString()));
    }
    // The principal's href is resolved against where the answer came from, which may be a redirect
    // target.
    url = url.resolved(QUrl(principale));
    m = proprieta(server, url, propfind("<C:addressbook-home-set/>"), "0");
    const QString casa = m.valido && !m.voci.isEmpty() ? m.voci.first().casa : QString();
    if (casa.isEmpty()) {
        rifiuta(QStringLiteral("Il server non dice dove tiene le rubriche di questo utente."));
    }
    url = url.resolved(QUrl(casa));
    // Depth 1 lists the home collection's children with their type and display name, so every book
    // appears in one answer.
    m = proprieta(server, url, propfind("<D:resourcetype/><D:displayname/>"), "1");
    QList<QUrl> rubriche;
    QStringList elenco;
    for (const VoceDav& v : std::as_const(m.voci)) {
        if (v.rubrica) {
            rubriche << url.resolved(QUrl(v.href));
            // The book would be linked there, and the password sent at every sync.
            if (!ServerCardDav::stessoServer(rubriche.last(), indirizzo)) {
                rifiuta(QStringLiteral("Il server %1 rimanda a un altro server (%2): indicare a "
                                       "--configura l'indirizzo di quello.")
                            .arg(indirizzo.host(), rubriche.last().toString()));
            }
            // Each book is listed for the message as "  URL (name)", with the name part left out
            // when the server gives none.
            elenco << QStringLiteral("  %1%2").arg(
                rubriche.last().toString(),
                v.nome.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(v.nome));
        }
    }
    if (rubriche.isEmpty()) {
        rifiuta(QStringLiteral("Sul server non c'è nessuna rubrica per questo utente: crearne "
                               "una (per esempio dal sito del server) e ripetere."));
    }
    // More than one book links nothing. The user repeats with the chosen book's URL, which the
    // first request then accepts as a book.
    if (rubriche.size() > 1) {
        rifiuta(QStringLiteral("Sul server ci sono più rubriche:\n%1\nRipetere --configura con "
                               "l'indirizzo di quella da sincronizzare.")
                    .arg(elenco.join(u'\n')));
    }
    return rubriche.first();
}

int configura(const Opzioni& o) {
    // An address without a scheme, such as "host/dav", has no host and is refused as not an
    // address.
    const QUrl indirizzo(o.configura);
    if (!indirizzo.isValid() || indirizzo.host().isEmpty()) {
        throw UsoSbagliato{QStringLiteral("\"%1\" non è un indirizzo.").arg(o.configura)};
    }
    // A password written in the address would be kept in the book and printed back.
    if (!indirizzo.userInfo().isEmpty()) {
        throw UsoSbagliato{QStringLiteral(
            "L'indirizzo non deve contenere nome utente o password: indicare il nome con "
            "--utente, la password la chiede il comando (o --comando-password).")};
    }
    // Checked before any password is asked or sent.
    if (!ServerCardDav::indirizzoAmmesso(indirizzo)) {
        rifiuta(QStringLiteral("L'indirizzo %1 non è sicuro: la password viaggerebbe in chiaro. "
                               "Usare un indirizzo https://.")
                    .arg(o.configura));
    }
    StatoSincronia stato(o.archivio);
    // A password command is also run here, so a command that fails is found before anything is
    // saved.
    const QString pw =
        o.comandoPassword.isEmpty()
            ? passwordDaTerminale(
                  QStringLiteral("Password di %1 per %2: ").arg(o.utente, indirizzo.host()))
            : passwordDaComando(o.comandoPassword);
    ServerCardDav server(indirizzo, o.utente, pw, o.impronta.toLatin1());
    const QUrl rubrica = trovaRubrica(server, indirizzo);
    // The settings are keyed by the book's found URL, not the address typed, because serverDi
    // later looks them up from the linked account's url.
    AccessoConto accesso(rubrica.toString(), o.utente);
    // The keyring gets the password only when no command supplies it. If that fails, nothing has
    // been linked or saved yet.
    if (QString errore;
        o.comandoPassword.isEmpty() && !Portachiavi::scrivi(accesso.chiave(), pw, errore)) {
        senzaPortachiavi();
    }
    // The book is linked only after the server answered and the password was stored.
    stato.collega({rubrica.toString(), o.utente, {}});
    accesso.salva(o.comandoPassword, o.impronta);
    Scrivi(stdout, QStringLiteral("Rubrica collegata: %1 (utente %2).\nLa prima "
                                  "sincronizzazione: taccuvelo-scambio sincronizza\n")
                       .arg(rubrica.toString(), o.utente));
    return Fatto;
}

// Every mode except --configura starts here and refuses a book that has no account.
ContoSincronia contoDi(StatoSincronia& stato) {
    const std::optional<ContoSincronia> conto = stato.conto();
    if (!conto) {
        rifiuta(QStringLiteral("Questa rubrica non è collegata a nessun server: prima "
                               "taccuvelo-scambio sincronizza --configura URL --utente NOME."));
    }
    return *conto;
}

// The password comes from the saved command when there is one, otherwise from the keyring. A
// missing keyring entry asks for --configura again.
ServerCardDav serverDi(const ContoSincronia& conto) {
    AccessoConto accesso(conto.url, conto.utente);
    QString pw;
    if (!accesso.comando().isEmpty()) {
        pw = passwordDaComando(accesso.comando());
    } else {
        QString errore;
        const std::optional<QString> letta = Portachiavi::leggi(accesso.chiave(), errore);
        if (!letta) {
            rifiuta(QStringLiteral("La password di %1 per %2 non si trova nel portachiavi del "
                                   "desktop: ripetere --configura.")
                        .arg(conto.utente, QUrl(conto.url).host()));
        }
        pw = *letta;
    }
    return ServerCardDav(QUrl(conto.url), conto.utente, pw, accesso.impronta());
}

// The columns in which two rows differ.
ColonneCambiate colonneDiverse(const RigaRubrica& a, const RigaRubrica& b) {
    // Zero-initialised, then each column is true when the two texts differ: rows that differ only
    // in column 2 give only that flag.
    ColonneCambiate diverse{};
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        diverse[c] = a[c] != b[c];
    }
    return diverse;
}

// Texts a settled conflict overwrote go back into the row and its card, both still linked.
int ripristinaSovrascritta(StatoSincronia& stato, const ContoSincronia& conto,
                           const VoceCestino& voce, const Legame& legame) {
    const QHash<qint64, RigaRubrica> righe = stato.righe();
    // The row must still exist and equal what the last sync left, so a local edit made since then
    // is never overwritten.
    if (!righe.contains(legame.riga) || righe.value(legame.riga) != legame.baseLibro) {
        rifiuta(QStringLiteral("La riga è cambiata dall'ultima sincronizzazione: sincronizzare "
                               "prima, poi ripristinare."));
    }
    SchedaVCard scheda = SchedaVCard::leggi(legame.scheda);
    // The card kept at the last sync changes only in the columns where the trashed texts differ,
    // so the rest of its content stays as the server had it.
    scheda.applica(voce.riga, colonneDiverse(scheda.riga(), voce.riga));
    ServerCardDav server = serverDi(conto);
    // Row, link and trash change in one transaction opened before the PUT; every refusal after
    // this rolls it back.
    stato.inizia();
    // The same comparison again inside the transaction catches a change made after the check
    // above.
    if (!stato.aggiornaRiga(legame.riga, legame.baseLibro, voce.riga)) {
        stato.annulla();
        rifiuta(QStringLiteral("La riga è cambiata nel frattempo: riprovare."));
    }
    // If-Match with the saved etag: the server takes the card only if it has not changed since the
    // last sync.
    const RispostaHttp r = server.invia("PUT", server.risolvi(legame.href), scheda.testo(),
                                        {{"If-Match", legame.etag}});
    if (r.stato / 100 != 2) {
        stato.annulla();
        rifiuta(QStringLiteral("Il server non riprende la scheda (%1): sincronizzare prima, poi "
                               "ripristinare.")
                    .arg(r.stato));
    }
    // The new link records the server's new etag, the card sent, and both sides as their new
    // bases.
    Legame l = legame;
    l.etag = r.etag;
    l.scheda = scheda.testo();
    l.baseLibro = voce.riga;
    l.baseScheda = scheda.riga();
    stato.salvaLegame(l);
    // The trash entry goes in the same transaction, committed only after the server took the card.
    stato.togliDalCestino(voce.numero);
    stato.conferma();
    Scrivi(stdout, QStringLiteral("Ripristinato \"%1\" nella rubrica e sul server.\n")
                       .arg(QString(voce.riga[0]).replace(u'`', u'\'')));
    return Fatto;
}

int cestino(const Opzioni& o) {
    StatoSincronia stato(o.archivio);
    const ContoSincronia conto = contoDi(stato);
    const QList<VoceCestino> voci = stato.cestino();
    // Without --ripristina the trash is only listed: number, date, reason and name.
    if (o.ripristina == 0) {
        if (voci.isEmpty()) {
            Scrivi(stdout, QStringLiteral("Il cestino è vuoto.\n"));
        }
        for (const VoceCestino& v : voci) {
            Scrivi(stdout, QStringLiteral("%1  %2  %3  \"%4\"\n")
                               .arg(v.numero)
                               .arg(v.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")), v.motivo,
                                    QString(v.riga[0]).replace(u'`', u'\'')));
        }
        return Fatto;
    }
    // The number is looked up among the current entries; a number already restored is no longer
    // there.
    const auto voce = std::find_if(voci.cbegin(), voci.cend(),
                                   [&](const VoceCestino& v) { return v.numero == o.ripristina; });
    if (voce == voci.cend()) {
        rifiuta(QStringLiteral("Nel cestino non c'è la voce %1.").arg(o.ripristina));
    }
    if (voce->href.isEmpty()) {
        // A row a window deleted: back in the book; this run's sync sends it.
        stato.ripristina(*voce);
        Scrivi(stdout, QStringLiteral("Ripristinato nella rubrica \"%1\": la prossima "
                                      "sincronizzazione lo porta sul server.\n")
                           .arg(QString(voce->riga[0]).replace(u'`', u'\'')));
        return Fatto;
    }
    // The card is still linked, so this entry holds texts a settled conflict overwrote, not a
    // deletion.
    if (const std::optional<Legame> legato = stato.legame(voce->href)) {
        return ripristinaSovrascritta(stato, conto, *voce, *legato);
    }
    // Deleted: the card as it was, with the row's texts; then the row, linked to it.
    SchedaVCard scheda = SchedaVCard::leggi(voce->scheda);
    // The trashed card text cannot be read, so a new card is built from the row and its uid.
    if (!scheda.valida()) {
        scheda = SchedaVCard::nuova(voce->riga, voce->uid);
    }
    // The card as it was: only the columns the row holds otherwise are written into it.
    scheda.applica(voce->riga, colonneDiverse(scheda.riga(), voce->riga));
    ServerCardDav server = serverDi(conto);
    const RispostaHttp r =
        server.invia("PUT", server.risolvi(voce->href), scheda.testo(), {{"If-None-Match", "*"}});
    // Nothing local has changed yet, so a refusal here leaves the book as it was; the message
    // carries the first 200 bytes of the server's answer on one line.
    if (r.stato / 100 != 2) {
        rifiuta(QStringLiteral("Il server non riprende la scheda (%1): %2")
                    .arg(r.stato)
                    .arg(QString::fromUtf8(r.corpo.left(200)).simplified()));
    }
    stato.inizia();
    Legame l{voce->href, voce->uid, r.etag, scheda.testo(), 0, voce->riga, scheda.riga(), false};
    // The new row's id, from aggiungiRiga, fills the link, which was built with 0 there.
    l.riga = stato.aggiungiRiga(voce->riga);
    stato.salvaLegame(l);
    stato.togliDalCestino(voce->numero);
    stato.conferma();
    Scrivi(stdout, QStringLiteral("Ripristinato \"%1\" nella rubrica e sul server.\n")
                       .arg(QString(voce->riga[0]).replace(u'`', u'\'')));
    return Fatto;
}

int scollega(const Opzioni& o) {
    StatoSincronia stato(o.archivio);
    if (const std::optional<ContoSincronia> conto = stato.conto()) {
        AccessoConto accesso(conto->url, conto->utente);
        // Only a password kept in the keyring is removed from it; a password command is left alone
        // and only forgotten in the settings.
        if (accesso.comando().isEmpty()) {
            Portachiavi::togli(accesso.chiave());
        }
        accesso.dimentica();
    }
    // Runs even when no account is linked, so unlinking twice is harmless.
    stato.scollega();
    Scrivi(stdout, QStringLiteral("La rubrica non è più collegata al server; i suoi indirizzi "
                                  "restano come sono.\n"));
    return Fatto;
}

// The first `n` lines of a list, and how many more.
QString primeRighe(const QStringList& righe, qsizetype n = 3) {
    // Five lines with n of 3 give the first three, then "e altre 2".
    QString testo = righe.mid(0, n).join(u'\n');
    if (righe.size() > n) {
        testo += QStringLiteral("\ne altre %1").arg(righe.size() - n);
    }
    return testo;
}

// What a run that did not end in step leaves to the user, and the one command that settles it;
// empty when it ended in step.
std::pair<QString, QString> situazione(const UltimaSincronia& e) {
    if (!e.errore.isEmpty()) {
        // The password remedy is chosen whenever the error text mentions "password", which covers
        // both the keyring message and a failing password command.
        const QString rimedio =
            e.errore.contains(QLatin1String("password"))
                ? QStringLiteral("Per dare di nuovo la password: taccuvelo-scambio sincronizza "
                                 "--configura URL --utente NOME")
                : QStringLiteral("La prossima sincronizzazione riprova da sola; lo stato: "
                                 "taccuvelo-scambio sincronizza --stato");
        return {QStringLiteral("Taccuvelo: la sincronizzazione non è riuscita"),
                e.errore + u'\n' + rimedio};
    }
    QStringList parti;
    if (!e.conflitti.isEmpty()) {
        parti << QStringLiteral("Cambiati in modo diverso nella rubrica e sul server:\n%1\n"
                                "Per scegliere: taccuvelo-scambio sincronizza --vince locale "
                                "(oppure --vince server)")
                     .arg(primeRighe(e.conflitti));
    }
    if (e.guardia) {
        parti << QStringLiteral("Molte eliminazioni trattenute. Per lasciarle fare: "
                                "taccuvelo-scambio sincronizza --consenti-eliminazioni");
    }
    // Postponed and refused changes are listed together under one heading.
    if (!e.rimandate.isEmpty() || !e.rifiutate.isEmpty()) {
        parti << QStringLiteral("Rimandate alla prossima volta:\n%1\nI dettagli: "
                                "taccuvelo-scambio sincronizza --stato")
                     .arg(primeRighe(e.rimandate + e.rifiutate));
    }
    // Nothing pending: an empty pair, which registra and statoSincronia read as "in step".
    if (parti.isEmpty()) {
        return {};
    }
    // The title names conflicts when there are any, otherwise the generic pending one.
    return {e.conflitti.isEmpty() ? QStringLiteral("Taccuvelo: la sincronizzazione ha lasciato "
                                                   "qualcosa in sospeso")
                                  : QStringLiteral("Taccuvelo: conflitti nella sincronizzazione"),
            parti.join(QLatin1String("\n\n"))};
}

// The run's outcome kept for --stato; with --notifica, a situation not told yet goes on the
// desktop (nothing breaks without one: the journal keeps the report, and it is told later).
void registra(const Opzioni& o, const UltimaSincronia& e) {
    RegistroSincronia registro(o.archivio);
    // The outcome is saved whether or not it is notified, so --stato always sees the last run.
    registro.salva(e);
    if (!o.notifica) {
        return;
    }
    // Title and text together are what giaAvvisata and avvisata receive. The notification is
    // recorded only when AvvisaDesktop reports success.
    const auto [titolo, testo] = situazione(e);
    if (titolo.isEmpty()) {
        registro.nienteDaAvvisare();
    } else if (const QString tutta = titolo + u'\n' + testo;
               !registro.giaAvvisata(tutta) && AvvisaDesktop(titolo, testo)) {
        registro.avvisata(tutta); // not told, it is told at the next run
    }
}

int sincronizza(const Opzioni& o) {
    StatoSincronia stato(o.archivio);
    const ContoSincronia conto = contoDi(stato);
    ServerCardDav server = serverDi(conto);
    // A copy, because the hook below is added to the options for this run only.
    OpzioniSincronia opzioni = o.sincronia;
    // A copy of the book before the server's changes come into it; without one the sync goes on.
    opzioni.primaDiCambiare = [&o] {
        if (!CopieAutomatiche::attive()) {
            return;
        }
        // A failed copy is written to stderr and swallowed, so the sync still goes on.
        try {
            CopieAutomatiche(o.archivio).fai();
        } catch (const ErroreTaccuvelo& e) {
            Scrivi(stderr, QStringLiteral("taccuvelo-scambio: copia automatica non fatta: %1\n")
                               .arg(e.record().descrizione));
        }
    };
    const EsitoSincronia esito = Sincronizzazione(stato, server, opzioni).esegui();
    Scrivi(stdout, esito.testo());
    // Trial runs leave the register untouched, so --stato and notifications reflect real runs
    // only.
    if (!o.sincronia.prova) {
        // The third field, the error text, stays empty: this run did not fail.
        registra(o, {QDateTime::currentDateTime(),
                     esito.codice(),
                     {},
                     esito.conflitti,
                     esito.rimandate,
                     esito.rifiutate,
                     esito.guardia});
    }
    return esito.codice();
}

// What the last run left, for the user who saw a notification.
int statoSincronia(const Opzioni& o) {
    StatoSincronia stato(o.archivio);
    const ContoSincronia conto = contoDi(stato);
    // Header: archive path, server URL and user.
    QString testo = QStringLiteral("Rubrica: %1\nServer: %2 (utente %3)\n")
                        .arg(o.archivio, conto.url, conto.utente);
    const std::optional<UltimaSincronia> ultima = RegistroSincronia(o.archivio).ultima();
    if (!ultima) {
        testo += QStringLiteral("Ultima sincronizzazione: nessuna da questo computer.\n");
    } else {
        const QString quando = ultima->quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        const auto [titolo, dettagli] = situazione(*ultima);
        // "In step" or "pending" follows situazione: an empty title means nothing is left to do.
        testo += titolo.isEmpty()
                     ? QStringLiteral("Ultima sincronizzazione: %1, al passo.\n").arg(quando)
                     : QStringLiteral("Ultima sincronizzazione: %1, con qualcosa in sospeso.\n")
                           .arg(quando);
        if (!ultima->errore.isEmpty()) {
            testo += QStringLiteral("Non riuscita: %1\n").arg(ultima->errore);
        }
        // Each list prints its count, then one indented entry per line: two conflicts give
        // "Conflitti: 2" and two lines.
        const auto elenco = [&testo](const QString& nome, const QStringList& righe) {
            testo += QStringLiteral("%1: %2\n").arg(nome).arg(righe.size());
            for (const QString& r : righe) {
                testo += QStringLiteral("  ") + r + u'\n';
            }
        };
        elenco(QStringLiteral("Conflitti"), ultima->conflitti);
        elenco(QStringLiteral("Rimandate"), ultima->rimandate + ultima->rifiutate);
        if (ultima->guardia) {
            testo += QStringLiteral("Eliminazioni trattenute: sì (--consenti-eliminazioni)\n");
        }
        if (!titolo.isEmpty()) {
            testo += QStringLiteral("Che fare:\n") + dettagli + u'\n';
        }
    }
    // The trash count is given even when no run was ever registered.
    testo +=
        QStringLiteral("Nel cestino: %1 (taccuvelo-scambio cestino)\n").arg(stato.cestino().size());
    Scrivi(stdout, testo);
    return Fatto;
}

} // namespace

int EseguiSincronizza(const QStringList& argomenti, const QString& archivioPredefinito) {
    Opzioni o;
    try {
        // Usage errors are answered before any file is opened or locked.
        o = leggiOpzioni(argomenti);
    } catch (const UsoSbagliato& e) {
        return UsoSbagliatoDetto(e.messaggio);
    }
    if (o.archivio.isEmpty()) {
        o.archivio = archivioPredefinito;
    }
    // --stato is answered without taking the lock, so it works while a sync holds it.
    if (o.stato) {
        try {
            return statoSincronia(o);
        } catch (const ErroreTaccuvelo& e) {
            Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
            return Rifiutato;
        }
    }
    // One sync at a time per book; the lock of a run that was killed is taken over.
    QLockFile blocco(BloccoSincronia(o.archivio));
    // With 0 a lock is never stale by age alone; a lock file whose process no longer runs is still
    // taken over.
    blocco.setStaleLockTime(0);
    // Does not wait: a second run gives up at once.
    if (!blocco.tryLock(0)) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: un'altra sincronizzazione di questa "
                                      "rubrica è in corso.\n"));
        return Rifiutato;
    }
    try {
        // At most one mode is set, as leggiOpzioni made sure, so the order of these tests only
        // routes.
        if (!o.configura.isEmpty()) {
            return configura(o);
        }
        if (o.cestino) {
            return cestino(o);
        }
        if (o.scollega) {
            return scollega(o);
        }
        return sincronizza(o);
    } catch (const UsoSbagliato& e) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.messaggio));
        return UsoErrato;
    } catch (const ErroreTaccuvelo& e) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
        // Only failures of a real plain sync are registered, so a failed --configura or trash
        // command never shows up in --stato as a failed sync.
        if (o.configura.isEmpty() && !o.cestino && !o.scollega && !o.sincronia.prova) {
            // With --notifica, registra also tells this failure on the desktop.
            registra(o, {QDateTime::currentDateTime(),
                         Rifiutato,
                         e.record().descrizione,
                         {},
                         {},
                         {},
                         false});
        }
        return Rifiutato;
    }
}
