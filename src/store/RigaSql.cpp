// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/RigaSql.h"

#include "store/Connessione.h"

#include <QStringList>
#include <sqlite3.h>

// With prefix "c", %1 takes the prefix and %2 the index, giving "c0, c1, ..." up to
// NumeroColonneRubrica - 1.
QString NomiColonneRiga(const char* prefisso) {
    QStringList nomi;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        nomi << QStringLiteral("%1%2").arg(QLatin1String(prefisso)).arg(c);
    }
    return nomi.join(u", ");
}

// Each comma becomes " TEXT," and the last name gets " TEXT", giving "c0 TEXT, c1 TEXT, ...". This
// relies on the prefix holding no comma.
QString ColonneRigaTesto(const char* prefisso) {
    return NomiColonneRiga(prefisso).replace(QLatin1String(","), QLatin1String(" TEXT,")) +
           QLatin1String(" TEXT");
}

QString TestiRigaUguali(const char* prefisso) {
    QStringList condizioni;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        // IFNULL makes a NULL column compare as '', so an empty bound text matches it. The marks
        // follow column order, as LegaRiga binds them.
        condizioni << QStringLiteral("IFNULL(%1%2, '') = ?").arg(QLatin1String(prefisso)).arg(c);
    }
    return condizioni.join(QLatin1String(" AND "));
}

QString TestoColonna(sqlite3_stmt* q, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
    // SQLite returns a null pointer for a NULL column, and that gives a null QString. The byte
    // count is read after sqlite3_column_text, so it measures the text form.
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(q, i)) : QString();
}

QByteArray ByteColonna(sqlite3_stmt* q, int i) {
    const auto* t = static_cast<const char*>(sqlite3_column_blob(q, i));
    // A NULL value or a zero-length blob both come back as an empty QByteArray.
    return t ? QByteArray(t, sqlite3_column_bytes(q, i)) : QByteArray();
}

RigaRubrica RigaDa(sqlite3_stmt* q, int prima) {
    RigaRubrica r;
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        r[c] = TestoColonna(q, prima + c);
    }
    return r;
}

void LegaRiga(Istruzione& q, int primo, const RigaRubrica& riga) {
    for (int c = 0; c < NumeroColonneRubrica; ++c) {
        q.legaTesto(primo + c, riga[c]);
    }
}

void LegaByte(Istruzione& q, int indice, const QByteArray& byte) {
    // SQLITE_TRANSIENT has SQLite copy the bytes now, so `byte` need not outlive the statement.
    sqlite3_bind_blob(q.get(), indice, byte.constData(), static_cast<int>(byte.size()),
                      SQLITE_TRANSIENT);
}
