// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CopieAutomatiche.h"

#include "store/CopiaLibro.h"
#include "store/Errore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <algorithm>
#include <utility>

namespace {

// The format is 17 characters wide with fixed-width fields, so sorting the names alphabetically
// also sorts them by their moment.
constexpr auto Formato = "yyyy-MM-dd-HHmmss";

// A fresh settings object is returned on each call: INI format, per-user scope, with "taccuvelo"
// as both organization and application.
QSettings impostazioni() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("taccuvelo"),
                     QStringLiteral("taccuvelo"));
}

} // namespace

// For a book at "/d/Rubrica.mdb", the folder is "/d/copie" and the base is "Rubrica".
CopieAutomatiche::CopieAutomatiche(const QString& libro)
    : mLibro(libro), mCartella(QFileInfo(libro).absolutePath() + QLatin1String("/copie")),
      mBase(QFileInfo(libro).completeBaseName()) {}

bool CopieAutomatiche::attive() {
    return impostazioni().value(QStringLiteral("copie/automatiche"), true).toBool();
}

// Only the first call after a reset gives true, and that same call sets the flag. Later failures
// stay silent until fallimentoSuperato removes the key.
bool CopieAutomatiche::daDireFallimento() {
    QSettings s = impostazioni();
    if (s.value(QStringLiteral("copie/fallimentoDetto"), false).toBool()) {
        return false;
    }
    s.setValue(QStringLiteral("copie/fallimentoDetto"), true);
    return true;
}

void CopieAutomatiche::fallimentoSuperato() {
    QSettings s = impostazioni();
    if (s.contains(QStringLiteral("copie/fallimentoDetto"))) {
        s.remove(QStringLiteral("copie/fallimentoDetto"));
    }
}

// A name counts only at the exact length base + "-" + 17 + ".mdb", which is 29 characters for
// "Rubrica". A name such as "Rubrica-vecchia.mdb", or one of the right length that is not a
// moment, gives an invalid QDateTime.
QDateTime CopieAutomatiche::momentoDi(const QString& nome) const {
    const QString prefisso = mBase + u'-';
    const QString suffisso = QStringLiteral(".mdb");
    const qsizetype lunghezza = QLatin1String(Formato).size();
    if (!nome.startsWith(prefisso) || !nome.endsWith(suffisso) ||
        nome.size() != prefisso.size() + lunghezza + suffisso.size()) {
        return {};
    }
    return QDateTime::fromString(nome.mid(prefisso.size(), lunghezza), QLatin1String(Formato));
}

// The wildcard also matches other names that begin with the base. momentoDi drops those, so later
// removal never touches them.
QStringList CopieAutomatiche::copie() const {
    QStringList nomi;
    const QStringList tutti =
        QDir(mCartella).entryList({mBase + QLatin1String("-*.mdb")}, QDir::Files, QDir::Name);
    for (const QString& nome : tutti) {
        if (momentoDi(nome).isValid()) {
            nomi << nome;
        }
    }
    return nomi; // the moment in the name sorts them
}

bool CopieAutomatiche::fattaIl(const QDate& giorno) const {
    const QStringList nomi = copie();
    return std::any_of(nomi.cbegin(), nomi.cend(),
                       [&](const QString& n) { return momentoDi(n).date() == giorno; });
}

// mkpath also succeeds when the folder already exists. If CopiaLibro throws, ruota is not reached
// and no older copy is removed.
QString CopieAutomatiche::fai(const QDateTime& ora) {
    if (!QDir().mkpath(mCartella)) {
        Fallisci(CodiceErrore::Generico, QStringLiteral("Copie"),
                 QStringLiteral("Impossibile creare la cartella delle copie '%1'.").arg(mCartella));
    }
    const QString copia =
        mCartella + u'/' + mBase + u'-' + ora.toString(QLatin1String(Formato)) + ".mdb";
    CopiaLibro(mLibro, copia);
    ruota();
    return copia;
}

void CopieAutomatiche::ruota() {
    const QStringList nomi = copie(); // oldest first
    // The first copy of each day, the newest day first.
    QStringList primeDeiGiorni;
    QSet<QDate> giorni;
    for (const QString& nome : nomi) {
        const QDate giorno = momentoDi(nome).date();
        if (!giorni.contains(giorno)) {
            giorni.insert(giorno);
            // The names arrive oldest first, so the first one seen for a day is that day's first
            // copy. Prepending leaves the newest day at the front.
            primeDeiGiorni.prepend(nome);
        }
    }
    QSet<QString> tenute;
    if (!nomi.isEmpty()) {
        // The newest copy is kept even when it is not the first of its day.
        tenute.insert(nomi.last());
    }
    // Beyond the daily ones, the weeks: an older day of a week already met takes its place.
    QHash<QPair<int, int>, QString> primaDellaSettimana;
    for (qsizetype i = 0; i < primeDeiGiorni.size(); ++i) {
        const QString& nome = primeDeiGiorni[i];
        // The first Giornaliere entries are the 7 most recent days that have a copy.
        if (i < Giornaliere) {
            tenute.insert(nome);
            continue;
        }
        int anno = 0;
        // The key is the ISO week together with its own year, so a week that spans the new year
        // stays one week.
        const int numero = momentoDi(nome).date().weekNumber(&anno);
        const QPair<int, int> settimana(anno, numero);
        // Walking from newer to older days, a week already held has its copy replaced by the older
        // day, so what stays is the week's first copy. New weeks are taken only until Settimanali
        // (4) are held.
        if (primaDellaSettimana.contains(settimana) || primaDellaSettimana.size() < Settimanali) {
            primaDellaSettimana[settimana] = nome;
        }
    }
    for (const QString& nome : std::as_const(primaDellaSettimana)) {
        tenute.insert(nome);
    }
    // Only names listed by copie() are candidates, so files named otherwise are never removed.
    for (const QString& nome : nomi) {
        if (!tenute.contains(nome)) {
            QFile::remove(mCartella + u'/' + nome);
        }
    }
}
