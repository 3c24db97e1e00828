// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/LettoreVCard.h"

#include "scambio/FileABlocchi.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

using vcard::iniziaCon;
using vcard::spazio;
using vcard::uguale;

LettoreVCard::LettoreVCard(FileABlocchi& file) : mFile(file) {
    mFile.aggiungi(mDati);
    if (mDati.startsWith("\xEF\xBB\xBF")) {
        mPos = 3;
    }
    // About how many cards: "BEGIN:VCARD" as writers put it (in any case when none is written
    // so), counted in the first megabyte and in proportion beyond it.
    constexpr std::string_view inizio("BEGIN:VCARD");
    constexpr size_t Campione = size_t(1) << 20;
    const std::string_view testo(mDati.constData() + mPos,
                                 static_cast<size_t>(mDati.size() - mPos));
    const std::string_view campione = testo.substr(0, Campione);
    qint64 schede = 0;
    for (size_t i = campione.find(inizio); i != std::string_view::npos;
         i = campione.find(inizio, i + 1)) {
        ++schede;
    }
    if (schede == 0) {
        for (size_t i = 0; i + inizio.size() <= campione.size(); ++i) {
            schede += uguale(QByteArrayView(campione.substr(i, inizio.size())), inizio.data());
        }
    }
    mStima = static_cast<int>(schede * (mFile.misura() - mPos) /
                              std::max<qint64>(1, static_cast<qint64>(campione.size())));
}

double LettoreVCard::frazioneLetta() const {
    return mFile.misura() == 0 ? 1.0 : double(mBase + mPos) / double(mFile.misura());
}

// The bytes read keep the next card whole, from its BEGIN:VCARD line to the END:VCARD that
// closes it (cards inside it counted), read from the file as needed; what is before it goes.
void LettoreVCard::caricaScheda() {
    mBase += mPos;
    mDati.remove(0, mPos);
    mPos = 0;
    mProssimoLf = nullptr;
    qsizetype k = 0;
    int profondita = 0;
    bool iniziata = false;
    for (;;) {
        const char* d = mDati.constData();
        const qsizetype n = mDati.size();
        qsizetype e = k;
        while (e < n && d[e] != '\n' && d[e] != '\r') {
            ++e;
        }
        // A line is taken when its end is read (a CR with the byte after it).
        if (e + 1 >= n) {
            if (n > MassimoScheda) {
                IngressoNonValido(QStringLiteral("La scheda alla riga %1 supera i %2 MB: non è "
                                                 "la scheda di un indirizzo.")
                                      .arg(mNumero + 1)
                                      .arg(MassimoScheda >> 20));
            }
            if (mFile.aggiungi(mDati)) {
                mProssimoLf = nullptr;
                continue;
            }
            if (e >= n) {
                return;
            }
        }
        QByteArrayView riga(d + k, e - k);
        k = e + (d[e] == '\r' && e + 1 < n && d[e + 1] == '\n' ? 2 : 1);
        if (!riga.isEmpty() && (riga.front() == ' ' || riga.front() == '\t')) {
            continue; // the fold of a line before
        }
        riga = riga.trimmed();
        if (iniziaCon(riga, "BEGIN:VCARD")) {
            ++profondita;
            iniziata = true;
        } else if (iniziaCon(riga, "END:VCARD")) {
            --profondita;
        } else if (!iniziata && !riga.isEmpty()) {
            return; // not a card: the reading says where
        }
        if (iniziata && profondita <= 0) {
            return;
        }
    }
}

// The next line as written, without its end (CR LF, LF or CR).
QByteArrayView LettoreVCard::rigaFisica() {
    const char* d = mDati.constData();
    const char* inizio = d + mPos;
    const char* fineDati = d + mDati.size();
    // The line ends at its first CR or LF. The next LF is kept between lines, so that a file
    // whose lines end in CR alone is not searched to its end for each of them.
    if (mProssimoLf < inizio) {
        const auto* lf = static_cast<const char*>(std::memchr(inizio, '\n', fineDati - inizio));
        mProssimoLf = lf ? lf : fineDati;
    }
    const auto* cr = static_cast<const char*>(std::memchr(inizio, '\r', mProssimoLf - inizio));
    const char* fine = cr ? cr : mProssimoLf;
    const char* dopo = fine;
    if (dopo < d + mDati.size() && *dopo == '\r') {
        ++dopo;
    }
    if (dopo < d + mDati.size() && *dopo == '\n') {
        ++dopo;
    }
    mPos = dopo - d;
    ++mNumero;
    return QByteArrayView(inizio, fine - inizio);
}

// Physical lines to a logical one: a line starting with a blank or a tab goes on the one before,
// without that blank; a quoted-printable value ending in "=" goes on in the next line.
bool LettoreVCard::rigaLogica(RigaLogica& riga) {
    if (mPos >= mDati.size()) {
        return false;
    }
    riga.testo = rigaFisica();
    riga.riga = mNumero;
    riga.nelFile = true;
    bool qp = vcard::QuotedPrintable(riga.testo);
    const auto unisci = [&](QByteArrayView seguito) {
        if (riga.nelFile) {
            mUnione.resize(0); // keeps its memory for the next line
            mUnione.append(riga.testo);
            riga.nelFile = false;
        }
        mUnione.append(seguito);
        riga.testo = mUnione;
    };
    for (;;) {
        const bool continuaQp = qp && riga.testo.endsWith('=');
        if (continuaQp) {
            riga.testo.chop(1);
            if (!riga.nelFile) {
                mUnione.chop(1);
            }
        }
        if (mPos >= mDati.size()) {
            return true;
        }
        const char prossimo = mDati.at(mPos);
        if (continuaQp) {
            unisci(rigaFisica());
        } else if (prossimo == ' ' || prossimo == '\t') {
            unisci(rigaFisica().sliced(1));
            qp = qp || vcard::QuotedPrintable(riga.testo);
        } else {
            return true;
        }
    }
}

bool LettoreVCard::prossimo(RecordLetto& record) {
    caricaScheda();
    std::optional<SchedaInRiga> scheda;
    int inizioScheda = 0;
    int annidate = 0;
    RigaLogica riga;
    while (rigaLogica(riga)) {
        const QByteArrayView pulita =
            !riga.testo.isEmpty() && !spazio(riga.testo.front()) && !spazio(riga.testo.back())
                ? riga.testo
                : riga.testo.trimmed();
        if (pulita.isEmpty()) {
            continue;
        }
        const bool inizio = iniziaCon(pulita, "BEGIN:VCARD");
        const bool fine = !inizio && iniziaCon(pulita, "END:VCARD");
        if (!scheda) {
            if (!inizio) {
                IngressoNonValido(
                    QStringLiteral("Il file non è un vCard: alla riga %1 manca \"BEGIN:VCARD\".")
                        .arg(riga.riga));
            }
            scheda.emplace(mIgnorate);
            inizioScheda = riga.riga;
            continue;
        }
        if (inizio) {
            ++annidate; // a card inside a card (vCard 2.1 AGENT): not an address of the book
            continue;
        }
        if (fine) {
            if (annidate > 0) {
                --annidate;
                continue;
            }
            record.posizione = ++mSchede;
            record.inUtf8 = true;
            scheda->riempi(record.utf8);
            record.lasciati.clear();
            scheda->lasciati(record.lasciati);
            std::copy(record.utf8.cbegin(), record.utf8.cend(), record.testiUtf8.begin());
            return true;
        }
        if (annidate == 0) {
            scheda->aggiungi(riga.riga, riga.testo, riga.nelFile);
        }
    }
    if (scheda) {
        IngressoNonValido(
            QStringLiteral("La scheda che inizia alla riga %1 non è chiusa da \"END:VCARD\".")
                .arg(inizioScheda));
    }
    if (mSchede == 0) {
        IngressoNonValido(QStringLiteral("Il file non contiene nessuna scheda vCard."));
    }
    return false;
}

QStringList LettoreVCard::nonImportati() const {
    QStringList nomi;
    for (const QByteArray& nome : mIgnorate.nomi()) {
        nomi << QString::fromLatin1(nome);
    }
    nomi.sort();
    return nomi;
}
