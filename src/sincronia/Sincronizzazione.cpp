// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/Sincronizzazione.h"

#include "store/Errore.h"
#include "store/TestoCampi.h"

#include <QSet>
#include <QStringDecoder>
#include <QUuid>
#include <utility>

namespace {

// Used both as the number of hrefs per multiget REPORT in esegui and as the number of new rows per
// transaction and sending round in inviaRigheNuove.
constexpr int SchedePerRichiesta = 100;
// Every column marked as changed. It is used when a whole card enters the book, so each of its
// texts is checked against its column's length.
constexpr ColonneCambiate Tutte{true, true, true, true, true, true, true, true};

// A text of a card or row as the report quotes it: one line, not longer than a line.
QString citato(const QString& testo) {
    constexpr qsizetype Massimo = 80;
    // Backquotes go back to apostrophes and whitespace runs collapse into one space. For example,
    // a 100-character text becomes its first 77 characters plus "...", which is 80 in all.
    QString t = QString(testo).replace(u'`', u'\'').simplified();
    if (t.size() > Massimo) {
        t = t.left(Massimo - 3) + QLatin1String("...");
    }
    return t;
}

QString nomeDi(const RigaRubrica& riga) {
    // Column 0 is the one the report uses as the name of a row or card.
    return QStringLiteral("\"%1\"").arg(citato(riga[0]));
}

QByteArray xmlTesto(const QString& testo) {
    // Escapes the characters that are special in XML text, so a token or href cannot break the
    // request body.
    return testo.toHtmlEscaped().toUtf8();
}

// The texts of a row as one key, for finding equal rows.
QString chiave(const RigaRubrica& riga) {
    QString k;
    for (const QString& t : riga) {
        // The 0x1F separator keeps the boundaries between texts, so ("ab","c") and ("a","bc") give
        // different keys, unless a text itself holds that character.
        k += t + QChar(0x1F);
    }
    return k;
}

} // namespace

QString EsitoSincronia::testo() const {
    QString t;
    // A dry run lists every planned action before the counts.
    if (prova) {
        t += QStringLiteral("Prova: nulla è stato cambiato.\n");
        for (const QString& a : azioni) {
            t += QStringLiteral("  %1\n").arg(a);
        }
    }
    t += QStringLiteral("Schede ricevute: %1\n").arg(ricevute);
    t += QStringLiteral("Righe inviate: %1\n").arg(inviate);
    t += QStringLiteral("Unite (cambiate da entrambe le parti): %1\n").arg(unite);
    t += QStringLiteral("Collegate (uguali da entrambe le parti): %1\n").arg(collegate);
    t += QStringLiteral("Eliminate nella rubrica (nel cestino): %1\n").arg(eliminateNelLibro);
    t += QStringLiteral("Eliminate sul server (nel cestino): %1\n").arg(eliminateSulServer);
    const auto elenco = [&t](const QString& titolo, const QStringList& voci) {
        t += QStringLiteral("%1: %2\n").arg(titolo).arg(voci.size());
        for (const QString& v : voci) {
            t += QStringLiteral("  %1\n").arg(v);
        }
    };
    elenco(QStringLiteral("Rifiutate dal server"), rifiutate);
    elenco(QStringLiteral("Conflitti"), conflitti);
    elenco(QStringLiteral("Testi più lunghi della colonna (tenuti interi)"), lunghi);
    elenco(QStringLiteral("Schede saltate"), saltate);
    if (!doppioni.isEmpty()) {
        elenco(QStringLiteral("Probabili doppioni (non uniti)"), doppioni);
    }
    if (!rimandate.isEmpty()) {
        elenco(QStringLiteral("Rimandate alla prossima sincronizzazione"), rimandate);
    }
    if (guardia) {
        t += QStringLiteral("Nessuna eliminazione fatta: questa sincronizzazione eliminerebbe "
                            "molti indirizzi. Se è voluto, ripetere con "
                            "--consenti-eliminazioni.\n");
    }
    t += QStringLiteral("Richieste al server: %1\n").arg(richieste);
    if (!conflitti.isEmpty()) {
        t += QStringLiteral("Per risolvere i conflitti: --vince locale (vale la rubrica) o "
                            "--vince server.\n");
    }
    return t;
}

int EsitoSincronia::codice() const {
    // Work left undone (the guard, refusals, postponements) gives 1, even when there are also
    // conflicts. Conflicts alone give 3, and a clean run gives 0.
    if (guardia || !rifiutate.isEmpty() || !rimandate.isEmpty()) {
        return 1;
    }
    return conflitti.isEmpty() ? 0 : 3;
}

Sincronizzazione::Sincronizzazione(StatoSincronia& stato, ServerCardDav& server,
                                   OpzioniSincronia opzioni)
    : mStato(stato), mServer(server), mOpzioni(opzioni) {}

Sincronizzazione::Cambi Sincronizzazione::leggiCambi(const QString& token) {
    const auto corpo = [](const QString& t) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:sync-collection "
               "xmlns:D=\"DAV:\"><D:sync-token>" +
               xmlTesto(t) +
               "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
               "</D:sync-collection>";
    };
    Cambi cambi;
    int stato = 0;
    Multistato m;
    // An empty token skips straight to the full listing below.
    if (!token.isEmpty()) {
        m = mServer.interroga("REPORT", mRubrica, corpo(token), "1", &stato);
        // An old or unknown token (403, 409): the whole listing instead.
    }
    if (!m.valido) {
        // completo tells leggiServer that the listing is whole, so any linked card missing from it
        // counts as deleted.
        cambi.completo = true;
        m = mServer.interroga("REPORT", mRubrica, corpo({}), "1", &stato);
    }
    if (!m.valido) {
        // A server without sync tokens: its listing with ETags.
        m = mServer.interroga(
            "PROPFIND", mRubrica,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\"><D:prop>"
            "<D:getetag/><D:resourcetype/></D:prop></D:propfind>",
            "1", &stato);
        // PROPFIND gives no token. Clearing it means an empty token is saved, and the next run
        // lists everything again.
        m.token.clear();
    }
    if (!m.valido) {
        // stato is the status of the last of the three attempts.
        Fallisci(CodiceErrore::Generico, QStringLiteral("Sincronizzazione"),
                 QStringLiteral("Il server non dà l'elenco delle schede della rubrica %1 (%2).")
                     .arg(mRubrica.toString(),
                          stato == 207 ? QStringLiteral("la sua risposta non si legge")
                                       : QStringLiteral("risposta HTTP %1").arg(stato)));
    }
    const QString percorso = mRubrica.path();
    for (const VoceDav& v : m.voci) {
        const QString href = mServer.risolvi(v.href).path();
        // Hrefs are resolved against the base, so relative and absolute forms compare equal to the
        // collection's path.
        if (href == percorso || href.endsWith(u'/')) {
            continue; // the address book itself, or a folder in it
        }
        // In a sync-collection report, 404 or 410 marks a deleted member. 2xx marks a present one,
        // and any other status is ignored. The keys are still raw hrefs here; leggiServer makes
        // them canonical.
        if (v.stato == 404 || v.stato == 410) {
            cambi.eliminate.insert(v.href);
        } else if (v.stato / 100 == 2) {
            cambi.presenti.insert(v.href, v.etag);
        }
    }
    cambi.token = m.token;
    return cambi;
}

Sincronizzazione::Lotto Sincronizzazione::leggiSchede(const QStringList& hrefs,
                                                      const QByteArray& versione) {
    QByteArray corpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<C:addressbook-multiget "
                       "xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>"
                       "<D:getetag/>";
    // Without a version the server returns each card in its stored form. With one, it is asked for
    // a conversion; comeConservate uses this to reach the stored form when the first reply was
    // converted.
    corpo += versione.isEmpty()
                 ? QByteArray("<C:address-data/>")
                 : "<C:address-data content-type=\"text/vcard\" version=\"" + versione + "\"/>";
    corpo += "</D:prop>";
    for (const QString& href : hrefs) {
        corpo += "<D:href>" + xmlTesto(href) + "</D:href>";
    }
    corpo += "</C:addressbook-multiget>";
    const Multistato m = mServer.interroga("REPORT", mRubrica, corpo, "1");
    if (!m.valido) {
        // One card the reply cannot carry (a NUL, text that is not UTF-8, a character a server
        // cannot convert) spoils the whole lot: each card is asked for on its own.
        return versione.isEmpty() ? leggiUnaAUna(hrefs) : Lotto();
    }
    Lotto lotto;
    for (const VoceDav& v : m.voci) {
        // Only the response's own 404 or 410 means the card is gone. stato could come from a
        // propstat instead.
        if (v.statoRisposta == 404 || v.statoRisposta == 410) {
            lotto.sparite.insert(percorso(v.href));
        } else if (v.stato / 100 == 2 && !v.dati.isEmpty()) {
            prendi(lotto, percorso(v.href), v.etag, v.dati);
        }
    }
    // Only the first pass checks for conversions, so the versioned second pass never recurses.
    if (versione.isEmpty()) {
        comeConservate(lotto);
    }
    return lotto;
}

namespace {

// How SabreDAV (inside Nextcloud and Baikal) marks a card it converted to the vCard version
// asked for, 3.0 when none is: its own PRODID. A card the book edits is sent back as it is
// stored, not as the conversion, which would rewrite what the phone wrote.
constexpr QByteArrayView MarchioConversione("PRODID:-//Sabre//Sabre VObject ");

} // namespace

void Sincronizzazione::comeConservate(Lotto& lotto) {
    QHash<QByteArray, QStringList> daChiedere; // by the other version
    for (auto it = lotto.schede.cbegin(); it != lotto.schede.cend(); ++it) {
        // A card carrying the conversion mark is asked for again in the other version: 3.0 when
        // its version starts with 4, and 4.0 otherwise. A reply without the mark is the stored
        // form and replaces the converted text.
        if (it->testo.contains(MarchioConversione)) {
            const QByteArray versione = SchedaVCard::leggi(it->testo).versione();
            daChiedere[versione.startsWith('4') ? "3.0" : "4.0"] << it.key();
        }
    }
    for (auto it = daChiedere.cbegin(); it != daChiedere.cend(); ++it) {
        const Lotto altra = leggiSchede(it.value(), it.key());
        for (auto s = altra.schede.cbegin(); s != altra.schede.cend(); ++s) {
            // Hrefs that are not in this lot, and replies that are still converted, are left
            // alone.
            if (lotto.schede.contains(s.key()) && !s->testo.contains(MarchioConversione)) {
                lotto.schede[s.key()] = *s;
            }
        }
    }
}

Sincronizzazione::Lotto Sincronizzazione::leggiUnaAUna(const QStringList& hrefs) {
    Lotto lotto;
    for (const QString& href : hrefs) {
        const RispostaHttp r = mServer.invia("GET", mServer.risolvi(href));
        if (r.stato == 404 || r.stato == 410) {
            lotto.sparite.insert(href);
            continue;
        }
        if (r.stato != 200) {
            // Neither a card, nor gone, nor unreadable: esegui reports it as postponed and holds
            // back the token.
            continue; // postponed by the caller
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Decoded only to test that the body is valid UTF-8. It is the raw bytes that are kept.
        const QString testo = utf8(r.corpo);
        if (utf8.hasError() || r.corpo.contains('\0')) {
            mEsito.saltate << QStringLiteral("%1: non è testo UTF-8 leggibile").arg(href);
            // Unreadable cards are reported here and marked illeggibili, so esegui neither
            // postpones them nor holds back the token for them.
            lotto.illeggibili.insert(href);
            continue;
        }
        prendi(lotto, href, r.etag, r.corpo);
    }
    comeConservate(lotto);
    return lotto;
}

void Sincronizzazione::prendi(Lotto& lotto, const QString& href, const QByteArray& etag,
                              const QByteArray& testo) {
    // Too large a card is recorded as unreadable instead of being stored, so the same rule holds
    // for the multiget and for the one-by-one GET.
    if (testo.size() > SchedaVCard::Massima) {
        mEsito.saltate << QStringLiteral("%1: supera i %2 MB, non è la scheda di un indirizzo")
                              .arg(href)
                              .arg(SchedaVCard::Massima >> 20);
        lotto.illeggibili.insert(href);
        return;
    }
    lotto.schede.insert(href, {etag, testo});
}

QString Sincronizzazione::percorso(const QString& href) const {
    // Every href key used in a run goes through here, so each href has one percent-encoded form.
    // For example, "/a b.vcf" and "/a%20b.vcf" both become "/a%20b.vcf".
    return mServer.risolvi(href).path(QUrl::FullyEncoded);
}

QString Sincronizzazione::hrefNuovo(const QString& uid) const {
    // In the form every href takes here: percent-encoded, as servers list them.
    QString percorso = mRubrica.path(QUrl::FullyEncoded);
    if (!percorso.endsWith(u'/')) {
        percorso += u'/';
    }
    // The file name is the card's uid plus ".vcf", inside the address book's collection.
    return percorso + uid + QLatin1String(".vcf");
}

bool Sincronizzazione::eliminaScheda(const QString& href, const QByteArray& etag,
                                     const QString& nome) {
    ServerCardDav::Intestazioni condizione;
    // Without a known ETag the delete is unconditional.
    if (!etag.isEmpty()) {
        condizione << std::pair<QByteArray, QByteArray>("If-Match", etag);
    }
    const RispostaHttp r = mServer.invia("DELETE", mServer.risolvi(href), {}, condizione);
    // A card that is already gone (404) counts as deleted.
    if (r.stato / 100 == 2 || r.stato == 404) {
        return true;
    }
    // 412 means the card changed after the ETag that was sent. It is postponed rather than
    // reported as refused.
    if (r.stato == 412) {
        mEsito.rimandate
            << QStringLiteral("%1: la scheda è cambiata sul server nel frattempo").arg(nome);
    } else {
        mEsito.rifiutate << QStringLiteral("%1: %2").arg(nome).arg(r.stato);
    }
    return false;
}

namespace {

// A row whose rowid was given to another row: still the linked one when it keeps its surname or
// half of its texts.
bool stessaRiga(const RigaRubrica& base, const RigaRubrica& riga) {
    int uguali = 0;
    for (size_t c = 0; c < riga.size(); ++c) {
        // For example, with 8 columns and 4 equal texts, 4*2 >= 8 holds. With 3 equal texts the
        // row matches only if column 0 is equal.
        uguali += riga[c] == base[c] ? 1 : 0;
    }
    return riga[0] == base[0] || uguali * 2 >= static_cast<int>(riga.size());
}

QString cifre(const QString& telefono) {
    QString c;
    for (const QChar ch : telefono) {
        if (ch.isDigit()) {
            c += ch;
        }
    }
    return c;
}

} // namespace

void Sincronizzazione::cestinaSovrascritta(const Legame& legame, const QByteArray& scheda,
                                           const RigaRubrica& riga, const RigaRubrica& sulServer) {
    // The bin keeps the losing side. That is the book's row when the server wins, and the server's
    // row when the book wins.
    if (mOpzioni.vince == Vincitore::Server) {
        mStato.cestina(QStringLiteral("sovrascritta nella rubrica (--vince server)"), legame.href,
                       legame.uid, scheda, riga);
    } else {
        mStato.cestina(QStringLiteral("sovrascritta sul server (--vince locale)"), legame.href,
                       legame.uid, scheda, sulServer);
    }
}

void Sincronizzazione::lunghi(const RigaRubrica& riga, const ColonneCambiate& colonne) {
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        const int n = LunghezzaCaratteri(riga[c]);
        // Only columns the merge wrote are checked. The text is stored whole anyway; it is only
        // reported.
        if (colonne[c] && n > ColonneRubrica[c].lunghezzaMassima) {
            mEsito.lunghi << QStringLiteral("%1, %2: %3 caratteri")
                                 .arg(nomeDi(riga), QLatin1String(ColonneRubrica[c].nome))
                                 .arg(n);
        }
    }
}

void Sincronizzazione::unisci(const Legame& l, qint64 id, const RigaRubrica& attuale,
                              const QByteArray& testo, const QByteArray& etag) {
    const bool prova = mOpzioni.prova;
    const SchedaVCard scheda = SchedaVCard::leggi(testo);
    if (!scheda.valida()) {
        mEsito.saltate << QStringLiteral("%1: %2").arg(l.href, scheda.errore());
        return;
    }
    const RigaRubrica sulServer = scheda.riga();
    // A three-way merge: baseLibro and baseScheda hold what the two sides agreed on at the last
    // sync, so a column that changed on only one side takes that side.
    const Fusione f =
        Fusione::unisci(l.baseLibro, attuale, l.baseScheda, sulServer, mOpzioni.vince);
    for (const Conflitto& c : f.conflitti) {
        mEsito.conflitti << QStringLiteral("%1, %2: nella rubrica \"%3\", sul server \"%4\"")
                                .arg(nomeDi(attuale), QLatin1String(ColonneRubrica[c.colonna].nome),
                                     citato(c.locale), citato(c.server));
    }
    // Only when --vince settled conflicts does the losing side go to the bin before it is
    // overwritten.
    if (f.risolta() && !prova) {
        cestinaSovrascritta(l, testo, attuale, sulServer);
    }
    if (f.cambiaLibro()) {
        mEsito.azioni << QStringLiteral("Rubrica: aggiornare %1").arg(nomeDi(attuale));
        // aggiornaRiga is given the row as it was read, and fails if the row changed since. In
        // that case nothing is saved, so the link and its bases stay as they were and the merge is
        // done again next run.
        if (!prova && !mStato.aggiornaRiga(id, attuale, f.libro)) {
            mEsito.rimandate
                << QStringLiteral("%1: cambiata nel frattempo nella rubrica").arg(nomeDi(attuale));
            return;
        }
        ++mEsito.ricevute;
        lunghi(f.libro, f.perLibro);
    }
    mEsito.unite += f.cambiaLibro() && f.cambiaScheda() ? 1 : 0;
    Legame nuovo = l;
    nuovo.etag = etag;
    nuovo.scheda = testo;
    nuovo.nuova = false;
    // id may differ from l.riga when trovaRighe found the row under another id.
    nuovo.riga = id;
    nuovo.baseLibro = f.baseLibro;
    nuovo.baseScheda = f.baseScheda;
    if (f.cambiaScheda()) {
        Legame inviato = nuovo;
        SchedaVCard aggiornata = scheda;
        aggiornata.applica(f.libro, f.perScheda);
        inviato.scheda = aggiornata.testo();
        // The card is sent later by inviaTutte, conditioned on this ETag.
        mInvii << Invio{inviato, inviato.scheda, etag};
        // Until the card is sent, the row's change stays a change.
        for (int c = 0; c < NumeroColonneRubrica; ++c) {
            if (f.perScheda[c]) {
                // The link saved now keeps the old bases for the columns being sent. If the PUT
                // fails, the next run still sees the book's change. On success, inviaTutte saves
                // the link from inviato, whose bases are the merged ones.
                nuovo.baseLibro[c] = l.baseLibro[c];
                nuovo.baseScheda[c] = sulServer[c];
            }
        }
    }
    if (!prova) {
        mStato.salvaLegame(nuovo);
    }
}

void Sincronizzazione::inviaTutte(bool ancora) {
    // A dry run only reports the sends, and empties the queue.
    if (mOpzioni.prova) {
        for (const Invio& invio : std::exchange(mInvii, {})) {
            mEsito.azioni
                << QStringLiteral("Server: inviare %1").arg(nomeDi(invio.legame.baseLibro));
            ++mEsito.inviate;
        }
        return;
    }
    QSet<QString> riprese; // cards merged again once already
    // riprendi can queue a new Invio through unisci, so the queue is drained until nothing is
    // left.
    while (!mInvii.isEmpty()) {
        for (const Invio& invio : std::exchange(mInvii, {})) {
            const QString nome = nomeDi(invio.legame.baseLibro);
            mEsito.azioni << QStringLiteral("Server: inviare %1").arg(nome);
            const auto condizione = invio.etag.isEmpty()
                                        ? std::pair<QByteArray, QByteArray>("If-None-Match", "*")
                                        : std::pair<QByteArray, QByteArray>("If-Match", invio.etag);
            const RispostaHttp r = mServer.invia("PUT", mServer.risolvi(invio.legame.href),
                                                 invio.scheda, {condizione});
            if (r.stato / 100 == 2) {
                ++mEsito.inviate;
                Legame l = invio.legame;
                // When the server sends no ETag, an empty one is saved, so the next listing
                // differs from it and the card is fetched again.
                l.etag = r.etag;
                // A server may file a new card under a name of its own, and say where.
                if (const QString dove = percorso(QString::fromUtf8(r.location));
                    !r.location.isEmpty() && dove != l.href) {
                    mStato.togliLegame(l.href);
                    l.href = dove;
                }
                mStato.salvaLegame(l);
            } else if (r.stato == 412 && ancora && !invio.etag.isEmpty() &&
                       !riprese.contains(invio.legame.href) && riprendi(invio)) {
                riprese.insert(invio.legame.href); // merged again with the card as it is now
            } else if (r.stato == 412) {
                mEsito.rimandate << QStringLiteral(
                                        "%1: la scheda è cambiata sul server nel frattempo")
                                        .arg(nome);
            } else {
                mEsito.rifiutate << QStringLiteral("%1: %2 %3")
                                        .arg(nome)
                                        .arg(r.stato)
                                        .arg(QString::fromUtf8(r.corpo.left(200)).simplified());
            }
        }
    }
}

bool Sincronizzazione::riprendi(const Invio& invio) {
    const RispostaHttp r = mServer.invia("GET", mServer.risolvi(invio.legame.href));
    const std::optional<Legame> legame = mStato.legame(invio.legame.href);
    // The link and row are read from the store, so the merge uses the bases as last saved. If any
    // piece is missing, false makes inviaTutte postpone the card.
    const std::optional<RigaRubrica> riga = mStato.riga(invio.legame.riga);
    if (r.stato != 200 || r.etag.isEmpty() || !legame || !riga) {
        return false;
    }
    mStato.inizia();
    // unisci, now given the fresh text and ETag, may queue a new Invio, which the loop in
    // inviaTutte sends.
    unisci(*legame, invio.legame.riga, *riga, r.corpo, r.etag);
    mStato.conferma();
    return true;
}

EsitoSincronia Sincronizzazione::esegui() {
    mEsito = EsitoSincronia();
    mEsito.prova = mOpzioni.prova;
    mGiro = Giro();
    mInvii.clear();
    mTokenRimandato = false;
    // Precondition: the state must hold a configured account.
    const ContoSincronia conto = *mStato.conto();
    mRubrica = QUrl(conto.url);

    leggiServer(conto.token);
    trovaRighe();
    // The callback runs at most once, and only in a real run that will read or delete something.
    if (!mOpzioni.prova && mOpzioni.primaDiCambiare &&
        (!mGiro.daLeggere.isEmpty() || !mGiro.cambi.eliminate.isEmpty())) {
        mOpzioni.primaDiCambiare();
    }
    // The guard is computed before any lot is applied, so allinea skips deletions from the start.
    mEsito.guardia = !mOpzioni.consentiEliminazioni && troppeEliminazioni();
    // The changed cards, a request at a time, each lot applied with its state in one transaction
    // and let go: memory does not grow with the address book.
    QSet<QString> sparite; // linked cards gone between the listing and the fetch
    // For example, 250 hrefs become lots of 100, 100 and 50, each applied in its own transaction.
    for (qsizetype inizio = 0; inizio < mGiro.daLeggere.size(); inizio += SchedePerRichiesta) {
        const QStringList hrefs = mGiro.daLeggere.mid(inizio, SchedePerRichiesta);
        const Lotto lotto = leggiSchede(hrefs);
        inizia();
        for (const QString& href : hrefs) {
            const auto scheda = lotto.schede.constFind(href);
            const auto legame = mGiro.perHref.constFind(href);
            if (scheda != lotto.schede.cend()) {
                if (legame != mGiro.perHref.cend()) {
                    allinea(*legame, &*scheda);
                } else if (const qsizetype i = legameDellaScheda(scheda->testo); i >= 0) {
                    // A card sent from here, filed by the server under a name of its own.
                    spostaLegame(i, href);
                    // The link moves to the href the server chose, and the card is then handled
                    // like any other changed linked card.
                    allinea(i, &*scheda);
                } else {
                    accogli(href, *scheda);
                }
            } else if (lotto.sparite.contains(href)) {
                if (legame != mGiro.perHref.cend()) {
                    // A card that vanished between the listing and the fetch is only noted when it
                    // is linked; an unknown one is simply skipped.
                    sparite.insert(href);
                }
            } else if (!lotto.illeggibili.contains(href)) {
                // Not handed over: the row and its link stay as they are, asked again next time.
                mEsito.rimandate << QStringLiteral("%1: il server non ha dato la scheda").arg(href);
                // Holding back the token makes the next run list from the same point and ask for
                // the card again.
                mTokenRimandato = true;
            }
        }
        conferma();
    }
    // Deletions seen only at the fetch count against the guard like the others.
    if (!sparite.isEmpty()) {
        // These deletions are then handled by the allinea loop below, under the recomputed guard.
        mGiro.cambi.eliminate.unite(sparite);
        mEsito.guardia = !mOpzioni.consentiEliminazioni && troppeEliminazioni();
    }
    inizia();
    for (qsizetype i = 0; i < mGiro.legami.size(); ++i) {
        const QString& href = mGiro.legami[i].href;
        // Links whose card was not fetched (unchanged or deleted on the server), and linked cards
        // found gone at the fetch, are aligned from the stored side alone.
        if (!mGiro.daLeggereSet.contains(href) || sparite.contains(href)) {
            allinea(i, nullptr);
        }
    }
    conferma();
    // The book's changes to the server, each saved as soon as the server has it. A card changed
    // there meanwhile is fetched and merged again, once.
    inviaTutte(true);
    inviaRigheNuove();
    eliminaSchede();
    if (!mOpzioni.prova && !mEsito.guardia && !mTokenRimandato) {
        // Saving the token only after a complete, unguarded, real run means that any skipped work
        // is listed again next time.
        mStato.salvaToken(mGiro.cambi.token);
    }
    mEsito.richieste = mServer.richieste();
    return mEsito;
}

void Sincronizzazione::inizia() {
    if (!mOpzioni.prova) {
        mStato.inizia();
    }
}

void Sincronizzazione::conferma() {
    if (!mOpzioni.prova) {
        mStato.conferma();
    }
}

void Sincronizzazione::leggiServer(const QString& token) {
    const Cambi grezzi = leggiCambi(token);
    Cambi& cambi = mGiro.cambi;
    cambi.completo = grezzi.completo;
    cambi.token = grezzi.token;
    for (auto it = grezzi.presenti.cbegin(); it != grezzi.presenti.cend(); ++it) {
        // Keys are made canonical so they match the links' hrefs.
        cambi.presenti.insert(percorso(it.key()), it.value());
    }
    for (const QString& href : grezzi.eliminate) {
        cambi.eliminate.insert(percorso(href));
    }
    mGiro.legami = mStato.legami();
    // Canonical hrefs are needed before perHref is built from them.
    canonizzaLegami();
    const QList<Legame>& legami = mGiro.legami;
    for (qsizetype i = 0; i < legami.size(); ++i) {
        mGiro.perHref.insert(legami[i].href, i);
        // In a complete listing, a confirmed link whose card is absent counts as deleted. A nuova
        // link was saved before its send and may never have reached the server.
        if (cambi.completo && !legami[i].nuova && !cambi.presenti.contains(legami[i].href)) {
            cambi.eliminate.insert(legami[i].href);
        }
    }
    for (auto it = cambi.presenti.cbegin(); it != cambi.presenti.cend(); ++it) {
        const auto legame = mGiro.perHref.constFind(it.key());
        // A card is read when it is unknown, its link is not yet confirmed, it has no ETag, or its
        // ETag differs from the one saved.
        if (legame == mGiro.perHref.cend() || legami[*legame].nuova || it.value().isEmpty() ||
            legami[*legame].etag != it.value()) {
            mGiro.daLeggere << it.key();
        }
    }
    // Cards new to the book in the order of their hrefs, for a report that reads the same each
    // time.
    mGiro.daLeggere.sort();
    mGiro.daLeggereSet = QSet<QString>(mGiro.daLeggere.cbegin(), mGiro.daLeggere.cend());
}

// Links an earlier version kept by a decoded path: each href in the one form, percent-encoded.
void Sincronizzazione::canonizzaLegami() {
    // The transaction opens lazily, and only if some href actually changes.
    bool cambiati = false;
    for (Legame& l : mGiro.legami) {
        const QString canonico = percorso(l.href);
        if (canonico == l.href) {
            continue;
        }
        if (!mOpzioni.prova) {
            if (!cambiati) {
                mStato.inizia();
                cambiati = true;
            }
            // The card is loaded because togliLegame and salvaLegame rewrite the link and it must
            // carry its card. It is cleared afterwards to keep memory low; allinea reloads it when
            // needed.
            l.scheda = mStato.scheda(l.href);
            mStato.togliLegame(l.href);
            l.href = canonico;
            mStato.salvaLegame(l);
            l.scheda.clear();
        } else {
            l.href = canonico;
        }
    }
    if (cambiati) {
        mStato.conferma();
    }
}

qsizetype Sincronizzazione::legameDellaScheda(const QByteArray& testo) const {
    const QString uid = SchedaVCard::leggi(testo).uid();
    if (uid.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < mGiro.legami.size(); ++i) {
        const Legame& l = mGiro.legami[i];
        // Only a link whose own href is not listed can be the moved card, so a link still in place
        // is never taken.
        if (l.uid == uid && !mGiro.cambi.presenti.contains(l.href)) {
            return i;
        }
    }
    return -1;
}

void Sincronizzazione::spostaLegame(qsizetype i, const QString& href) {
    Legame& l = mGiro.legami[i];
    if (l.scheda.isEmpty()) {
        // The card is loaded before togliLegame takes it out of the state.
        l.scheda = mStato.scheda(l.href);
    }
    mGiro.perHref.remove(l.href);
    // A moved card is no longer counted as deleted.
    mGiro.cambi.eliminate.remove(l.href);
    if (!mOpzioni.prova) {
        mStato.togliLegame(l.href);
    }
    l.href = href;
    mGiro.perHref.insert(href, i);
    if (!mOpzioni.prova) {
        mStato.salvaLegame(l);
    }
}

void Sincronizzazione::trovaRighe() {
    mGiro.righe = mStato.righe();
    const QHash<qint64, RigaRubrica>& righe = mGiro.righe;
    for (auto it = righe.cbegin(); it != righe.cend(); ++it) {
        mGiro.perTesto[chiave(it.value())] << it.key();
    }
    const QList<Legame>& legami = mGiro.legami;
    mGiro.rigaDi = QList<qint64>(legami.size(), -1);
    mGiro.intatta = QList<bool>(legami.size(), false);
    for (qsizetype i = 0; i < legami.size(); ++i) {
        const Legame& l = legami[i];
        // First pass: same id and exactly the base texts, so the row is intact.
        if (righe.contains(l.riga) && righe.value(l.riga) == l.baseLibro) {
            mGiro.rigaDi[i] = l.riga;
            mGiro.intatta[i] = true;
            mGiro.prese.insert(l.riga);
        }
    }
    for (qsizetype i = 0; i < legami.size(); ++i) {
        if (mGiro.rigaDi[i] >= 0) {
            continue;
        }
        // Second pass: the same texts under another id. The first unclaimed id wins.
        for (const qint64 id : mGiro.perTesto.value(chiave(legami[i].baseLibro))) {
            if (!mGiro.prese.contains(id)) { // renumbered by a VACUUM
                mGiro.rigaDi[i] = id;
                mGiro.intatta[i] = true;
                mGiro.prese.insert(id);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < legami.size(); ++i) {
        const Legame& l = legami[i];
        // Third pass: same id, still unclaimed, changed but similar, so the row was edited here
        // (intatta stays false).
        if (mGiro.rigaDi[i] < 0 && righe.contains(l.riga) && !mGiro.prese.contains(l.riga) &&
            stessaRiga(l.baseLibro, righe.value(l.riga))) {
            mGiro.rigaDi[i] = l.riga; // edited
            mGiro.prese.insert(l.riga);
        }
    }
    // Rows no link claims: new in the book, to be linked to an equal new card or sent.
    for (auto it = righe.cbegin(); it != righe.cend(); ++it) {
        if (!mGiro.prese.contains(it.key())) {
            // Any row not claimed by one of the three passes is free.
            mGiro.libere.insert(it.key());
        }
    }
}

bool Sincronizzazione::troppeEliminazioni() const {
    const Cambi& cambi = mGiro.cambi;
    const QList<Legame>& legami = mGiro.legami;
    int nelLibro = 0;
    int sulServer = 0;
    qsizetype collegate = 0;
    qsizetype restano = 0;
    for (qsizetype i = 0; i < legami.size(); ++i) {
        const Legame& l = legami[i];
        if (l.nuova) {
            continue;
        }
        const bool eliminata = cambi.eliminate.contains(l.href);
        // Only intact rows count, since edited ones go back to the server as new cards instead of
        // being deleted.
        nelLibro += eliminata && mGiro.intatta[i] ? 1 : 0;
        sulServer +=
            !eliminata && !mGiro.daLeggereSet.contains(l.href) && mGiro.rigaDi[i] < 0 ? 1 : 0;
        ++collegate;
        restano += eliminata ? 0 : 1;
    }
    for (auto it = cambi.presenti.cbegin(); it != cambi.presenti.cend(); ++it) {
        // New cards on the server also count among those that remain.
        restano += mGiro.perHref.contains(it.key()) ? 0 : 1;
    }
    // At least 5, and at least a tenth of the total. For example, with 1000 rows, 50 deletions
    // pass (500 < 1000) and 100 trip the guard (1000 >= 1000).
    const auto troppe = [](int n, qsizetype totale) { return n >= 5 && n * 10 >= totale; };
    // The address book as it comes back: empty while rows are linked is a server that lost it.
    return troppe(nelLibro, mGiro.righe.size()) ||
           troppe(sulServer, cambi.completo ? cambi.presenti.size() : legami.size()) ||
           (collegate > 0 && restano == 0);
}

void Sincronizzazione::allinea(qsizetype i, const SchedaServer* letta) {
    const bool prova = mOpzioni.prova;
    Legame l = mGiro.legami[i];
    const qint64 id = mGiro.rigaDi[i];
    const QHash<qint64, RigaRubrica>& righe = mGiro.righe;
    // The card as last synced, read only where it is needed.
    const auto schedaSalvata = [&]() -> const QByteArray& {
        // The lambda fills the local copy l, so a later salvaLegame of l still carries the card.
        if (l.scheda.isEmpty()) {
            l.scheda = mStato.scheda(l.href);
        }
        return l.scheda;
    };
    if (mGiro.cambi.eliminate.contains(l.href) && !l.nuova) {
        if (mEsito.guardia) {
            // Under the guard nothing is deleted and the link is kept for the next run.
            return;
        }
        if (id < 0) {
            // The row is gone on both sides, so only the link goes.
            if (!prova) {
                mStato.togliLegame(l.href);
            }
        } else if (mGiro.intatta[i]) {
            mEsito.azioni << QStringLiteral("Rubrica: eliminare %1").arg(nomeDi(righe[id]));
            if (prova) {
                ++mEsito.eliminateNelLibro;
            } else if (mStato.eliminaRiga(id, righe[id])) {
                mStato.cestina(QStringLiteral("eliminata sul server"), l.href, l.uid,
                               schedaSalvata(), righe[id]);
                mStato.togliLegame(l.href);
                ++mEsito.eliminateNelLibro;
            } else {
                mEsito.rimandate << QStringLiteral("%1: cambiata nel frattempo nella rubrica")
                                        .arg(nomeDi(righe[id]));
            }
        } else {
            // Edited here, deleted there: it goes back as a new card.
            if (!prova) {
                mStato.togliLegame(l.href);
            }
            // inviaRigheNuove sends these rows as new cards with a new uid.
            mGiro.tornateNuove << id;
        }
        return;
    }
    if (letta && id < 0) {
        // Deleted here, changed there: the row comes back.
        const SchedaVCard scheda = SchedaVCard::leggi(letta->testo);
        if (!scheda.valida()) {
            mEsito.saltate << QStringLiteral("%1: %2").arg(l.href, scheda.errore());
            return;
        }
        const RigaRubrica sulServer = scheda.riga();
        mEsito.azioni << QStringLiteral("Rubrica: ripristinare %1").arg(nomeDi(sulServer));
        ++mEsito.ricevute;
        lunghi(sulServer, Tutte);
        if (!prova) {
            // The row goes in first with riga 0; aggiungiRiga then gives it its real id.
            Legame nuovo{l.href, l.uid, letta->etag, letta->testo, 0, sulServer, sulServer, false};
            nuovo.riga = mStato.aggiungiRiga(sulServer);
            mStato.salvaLegame(nuovo);
        }
        return;
    }
    if (letta) {
        unisci(l, id, righe[id], letta->testo, letta->etag);
        return;
    }
    if (l.nuova && !mGiro.cambi.presenti.contains(l.href)) {
        // Chosen and never seen on the server: sent again at the same place.
        if (id < 0) {
            // The row is gone too, so there is nothing to send again.
            if (!prova) {
                mStato.togliLegame(l.href);
            }
            return;
        }
        Legame inviato = l;
        inviato.riga = id;
        inviato.nuova = false;
        inviato.baseLibro = righe[id];
        // The card is rebuilt from the row as it is now, keeping the uid and href saved before the
        // earlier attempt.
        const SchedaVCard scheda = SchedaVCard::nuova(righe[id], l.uid);
        inviato.scheda = scheda.testo();
        inviato.baseScheda = scheda.riga();
        mInvii << Invio{inviato, inviato.scheda, {}};
        return;
    }
    if (id < 0) {
        // Deletion on the server is queued for eliminaSchede unless the guard is on.
        if (!mEsito.guardia) {
            mGiro.eliminazioni << l;
        }
        return;
    }
    if (mGiro.intatta[i]) {
        if (l.riga != id && !prova) {
            // A renumbered row: the card is loaded so the rewritten link keeps it.
            schedaSalvata();
            l.riga = id;
            mStato.salvaLegame(l);
        }
        return;
    }
    // Edited in the book only: merged with the card as last fetched.
    unisci(l, id, righe[id], schedaSalvata(), l.etag);
}

void Sincronizzazione::accogli(const QString& href, const SchedaServer& letta) {
    const SchedaVCard scheda = SchedaVCard::leggi(letta.testo);
    if (!scheda.valida() || scheda.gruppo()) {
        mEsito.saltate << QStringLiteral("%1: %2").arg(
            href, scheda.valida() ? QStringLiteral("un gruppo") : scheda.errore());
        return;
    }
    const RigaRubrica riga = scheda.riga();
    // A card whose column 0 is blank is skipped.
    if (riga[0].trimmed().isEmpty()) {
        mEsito.saltate << QStringLiteral("%1: una scheda senza nome").arg(href);
        return;
    }
    Legame l{href, scheda.uid(), letta.etag, letta.testo, 0, riga, riga, false};
    qint64 uguale = -1;
    for (const qint64 id : mGiro.perTesto.value(chiave(riga))) {
        // An equal free row is linked instead of adding a second copy.
        if (mGiro.libere.contains(id)) {
            uguale = id;
            break;
        }
    }
    if (uguale >= 0) {
        mGiro.libere.remove(uguale);
        ++mEsito.collegate;
        l.riga = uguale;
    } else {
        mEsito.azioni << QStringLiteral("Rubrica: aggiungere %1").arg(nomeDi(riga));
        ++mEsito.ricevute;
        lunghi(riga, Tutte);
        // Names (case-folded) and phone digits of the added cards are kept so inviaRigheNuove can
        // flag probable duplicates among the book's new rows. Numbers with fewer than six digits
        // are not kept.
        mGiro.nomiNuovi.insert(riga[0].toCaseFolded(), riga[0]);
        if (cifre(riga[2]).size() >= 6) {
            mGiro.telefoniNuovi.insert(cifre(riga[2]), riga[0]);
        }
        if (!mOpzioni.prova) {
            l.riga = mStato.aggiungiRiga(riga);
        }
    }
    if (!mOpzioni.prova) {
        mStato.salvaLegame(l);
    }
}

void Sincronizzazione::inviaRigheNuove() {
    QList<qint64> nuove(mGiro.libere.cbegin(), mGiro.libere.cend());
    nuove << mGiro.tornateNuove;
    // Rows are sent in id order.
    std::sort(nuove.begin(), nuove.end());
    // A lot at a time, each row given its place on the server before it is sent, so that a run
    // stopped after the sending finds it there and makes no second card.
    for (qsizetype inizio = 0; inizio < nuove.size(); inizio += SchedePerRichiesta) {
        inizia();
        for (const qint64 id : nuove.mid(inizio, SchedePerRichiesta)) {
            const RigaRubrica& riga = mGiro.righe[id];
            // Likely duplicates are only reported; the row is still sent.
            if (mGiro.nomiNuovi.contains(riga[0].toCaseFolded())) {
                mEsito.doppioni
                    << QStringLiteral("%1 nella rubrica e sul server").arg(nomeDi(riga));
            } else if (const QString t = mGiro.telefoniNuovi.value(cifre(riga[2])); !t.isEmpty()) {
                mEsito.doppioni << QStringLiteral("%1 nella rubrica e \"%2\" sul server, "
                                                  "stesso telefono")
                                       .arg(nomeDi(riga), t);
            }
            const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const SchedaVCard scheda = SchedaVCard::nuova(riga, uid);
            // The link is saved as nuova before the send. If the run stops, allinea sends the card
            // again at the same href.
            Legame l{hrefNuovo(uid), uid, {}, scheda.testo(), id, riga, scheda.riga(), true};
            if (!mOpzioni.prova) {
                mStato.salvaLegame(l);
            }
            // The queued copy is confirmed, so a successful PUT saves the link as no longer nuova.
            l.nuova = false;
            mInvii << Invio{l, l.scheda, {}};
        }
        conferma();
        // ancora is false: a 412 on a creation is postponed, not merged again.
        inviaTutte(false);
    }
}

void Sincronizzazione::eliminaSchede() {
    for (const Legame& l : std::as_const(mGiro.eliminazioni)) {
        const QString nome = nomeDi(l.baseLibro);
        mEsito.azioni << QStringLiteral("Server: eliminare %1").arg(nome);
        if (mOpzioni.prova) {
            ++mEsito.eliminateSulServer;
        } else if (eliminaScheda(l.href, l.etag, nome)) {
            mStato.inizia();
            // The card is read for the bin before togliLegame removes it. The bin entry and the
            // unlinking share one transaction.
            mStato.cestinaScheda(l.href, l.uid, mStato.scheda(l.href), l.baseLibro);
            mStato.togliLegame(l.href);
            mStato.conferma();
            ++mEsito.eliminateSulServer;
        }
    }
}
