// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ConversioneAccess.h"

#include "access/LetturaAccess.h"
#include "store/ColonneRubrica.h"
#include "store/Errore.h"
#include "store/LibroNuovo.h"
#include "store/TestoCampi.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

const std::array<const char*, 5> ColonneMittente{"Mittente", "Indirizzo", "Cap", "Citta",
                                                 "Provincia"};

[[noreturn]] void fallisci(qint32 numero, const QString& descrizione) {
    Fallisci(numero, QStringLiteral("Access"), descrizione);
}

// For each of `volute`, the column of `tabella` with its name (any case), or -1.
template <size_t N>
std::array<int, N> posizioni(const QStringList& colonne, const std::array<const char*, N>& volute) {
    std::array<int, N> p{};
    for (size_t i = 0; i < N; ++i) {
        p[i] = -1;
        for (int c = 0; c < colonne.size(); ++c) {
            if (colonne[c].compare(QLatin1String(volute[i]), Qt::CaseInsensitive) == 0) {
                p[i] = c;
                break;
            }
        }
    }
    return p;
}

std::array<const char*, NumeroColonneRubrica> nomiRubrica() {
    std::array<const char*, NumeroColonneRubrica> n{};
    for (size_t i = 0; i < n.size(); ++i) {
        n[i] = ColonneRubrica[i].nome;
    }
    return n;
}

// A name beside `percorso` that no file has yet, for keeping the Access file.
QString nomeLibero(const QString& percorso) {
    QString nome = percorso + QStringLiteral(".access");
    for (int n = 2; QFileInfo::exists(nome); ++n) {
        nome = percorso + QStringLiteral(".access-%1").arg(n);
    }
    return nome;
}

// The rows of "Rubrica", then the first of "Mittente" when the file has one.
void convertiRighe(LetturaAccess& access, LibroNuovo& libro, EsitoConversione& esito) {
    // A row at a time: the old book may be large.
    access.prossimaTabella();
    const auto colonne = posizioni(access.colonne(), nomiRubrica());
    QStringList r;
    QStringList valori;
    while (access.prossima(r)) {
        valori.clear();
        for (size_t c = 0; c < colonne.size(); ++c) {
            const QString v = colonne[c] < 0 ? QString() : r.value(colonne[c]);
            valori << (c == ColonnaNote ? TestoNote(v) : TestoRiga(v));
        }
        libro.aggiungiRiga(valori);
        ++esito.righe;
    }
    if (!access.prossimaTabella()) {
        return;
    }
    const auto posti = posizioni(access.colonne(), ColonneMittente);
    QStringList mittente;
    if (access.prossima(mittente)) {
        valori.clear();
        for (const int c : posti) {
            valori << TestoRiga(c < 0 ? QString() : mittente.value(c));
        }
        libro.impostaMittente(valori);
        esito.mittente = true;
    }
    // The rest is read too, so that the whole file is known sound.
    while (access.prossimaTabella()) {
    }
}

} // namespace

EsitoConversione ConvertiLibroAccess(const QString& percorso) {
    LetturaAccess access(percorso, {QStringLiteral("Rubrica"), QStringLiteral("Mittente")});
    const QStringList tabelle = access.tabelle();
    if (!access.haTabella(QStringLiteral("Rubrica"))) {
        fallisci(CodiceErrore::TabellaMancante,
                 QStringLiteral("Il database di Access '%1' non ha la tabella Rubrica: %2. Non "
                                "è stato convertito.")
                     .arg(percorso, tabelle.isEmpty() ? QStringLiteral("non contiene tabelle")
                                                      : QStringLiteral("contiene le tabelle ") +
                                                            tabelle.join(QStringLiteral(", "))));
    }
    EsitoConversione esito;
    const QString nuovo = percorso + QStringLiteral(".conversione");
    QFile::remove(nuovo); // what an interrupted conversion left
    try {
        {
            LibroNuovo libro(nuovo);
            convertiRighe(access, libro, esito);
            libro.concludi(esito.righe);
        }
        // The Access file keeps its bytes under a second name, then the new book takes its
        // place in one step.
        esito.conservato = nomeLibero(percorso);
        if (::link(QFile::encodeName(percorso).constData(),
                   QFile::encodeName(esito.conservato).constData()) != 0 &&
            !QFile::copy(percorso, esito.conservato)) {
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Impossibile conservare il database di Access come '%1'.")
                         .arg(esito.conservato));
        }
        if (std::rename(QFile::encodeName(nuovo).constData(),
                        QFile::encodeName(percorso).constData()) != 0) {
            QFile::remove(esito.conservato);
            fallisci(CodiceErrore::Generico,
                     QStringLiteral("Impossibile mettere il nuovo database al posto di '%1'.")
                         .arg(percorso));
        }
    } catch (const ErroreTaccuvelo& e) {
        QFile::remove(nuovo);
        RecordErrore r = e.record();
        r.origine = QStringLiteral("Access");
        r.descrizione += QStringLiteral(" Il database di Access non è stato modificato.");
        throw ErroreTaccuvelo(r);
    }
    return esito;
}
