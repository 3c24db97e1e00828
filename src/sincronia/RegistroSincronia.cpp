// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/RegistroSincronia.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>

namespace {

// Each call makes its own QSettings, kept as an INI file in the user's scope. The file is written
// back when that object is destroyed at the end of the calling method.
QSettings impostazioni() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("taccuvelo"),
                     QStringLiteral("sincronia"));
}

} // namespace

// When the book exists its canonical path is used, which resolves links, so two paths to one file
// share a group; otherwise its absolute path is used. The SHA-256 hex is cut to 32 characters and
// prefixed with "libro-", so no path character ever enters an INI key.
RegistroSincronia::RegistroSincronia(const QString& libro) {
    const QFileInfo info(libro);
    const QString percorso = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    mGruppo =
        QStringLiteral("libro-") +
        QString::fromLatin1(QCryptographicHash::hash(percorso.toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(32));
}

// Every field is written under the book's group: the date as ISO text, the lists as string lists.
void RegistroSincronia::salva(const UltimaSincronia& e) {
    QSettings s = impostazioni();
    s.beginGroup(mGruppo);
    s.setValue(QStringLiteral("quando"), e.quando.toString(Qt::ISODate));
    s.setValue(QStringLiteral("codice"), e.codice);
    s.setValue(QStringLiteral("errore"), e.errore);
    s.setValue(QStringLiteral("conflitti"), e.conflitti);
    s.setValue(QStringLiteral("rimandate"), e.rimandate);
    s.setValue(QStringLiteral("rifiutate"), e.rifiutate);
    s.setValue(QStringLiteral("guardia"), e.guardia);
    s.endGroup();
}

std::optional<UltimaSincronia> RegistroSincronia::ultima() {
    QSettings s = impostazioni();
    s.beginGroup(mGruppo);
    // A saved run always has "quando", so its absence means no run has been recorded for this
    // book. Date text that does not parse gives an invalid QDateTime.
    if (!s.contains(QStringLiteral("quando"))) {
        return std::nullopt;
    }
    UltimaSincronia e;
    e.quando = QDateTime::fromString(s.value(QStringLiteral("quando")).toString(), Qt::ISODate);
    e.codice = s.value(QStringLiteral("codice")).toInt();
    e.errore = s.value(QStringLiteral("errore")).toString();
    e.conflitti = s.value(QStringLiteral("conflitti")).toStringList();
    e.rimandate = s.value(QStringLiteral("rimandate")).toStringList();
    e.rifiutate = s.value(QStringLiteral("rifiutate")).toStringList();
    e.guardia = s.value(QStringLiteral("guardia")).toBool();
    return e;
}

namespace {

// Only the full SHA-256 hex of the situation is stored, never its text.
QString impronta(const QString& situazione) {
    return QString::fromLatin1(
        QCryptographicHash::hash(situazione.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// False when nothing has been stored, since an empty value never equals a 64-character hex digest.
bool RegistroSincronia::giaAvvisata(const QString& situazione) {
    QSettings s = impostazioni();
    s.beginGroup(mGruppo);
    return s.value(QStringLiteral("avvisata")).toString() == impronta(situazione);
}

void RegistroSincronia::avvisata(const QString& situazione) {
    QSettings s = impostazioni();
    s.beginGroup(mGruppo);
    s.setValue(QStringLiteral("avvisata"), impronta(situazione));
}

// With the key gone, giaAvvisata is false for every situation until avvisata is called again.
void RegistroSincronia::nienteDaAvvisare() {
    QSettings s = impostazioni();
    s.beginGroup(mGruppo);
    s.remove(QStringLiteral("avvisata"));
}
