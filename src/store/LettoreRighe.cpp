// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LettoreRighe.h"

#include "store/Connessione.h"

#include <sqlite3.h>

// The bytes are read as UTF-8 whatever the column's type, so a number gives the text SQLite made
// of it and a column without a value gives an empty text, since `leggi` leaves its bytes empty.
QString TestoDi(const ValoreLetto& v) {
    return QString::fromUtf8(v.byte.data(), static_cast<qsizetype>(v.byte.size()));
}

LettoreRighe::~LettoreRighe() {
    chiudi();
}

void LettoreRighe::collega(sqlite3* db, const QString& percorso) {
    chiudi();
    mDb = db;
    mPercorso = percorso;
    const int rc = sqlite3_prepare_v3(mDb, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                                      &mVersione, nullptr);
    if (rc != SQLITE_OK) {
        FallisciMotore(mDb, mPercorso, rc);
    }
}

void LettoreRighe::usa(sqlite3_stmt* lettura, const QString& tabella, int colonne) {
    // The rows kept were read through the old statement, perhaps of another table, so every entry
    // is forgotten along with it.
    sqlite3_finalize(mLettura);
    mLettura = lettura;
    mTabella = tabella;
    mColonne = colonne;
    dimenticaTutte();
}

void LettoreRighe::chiudi() {
    sqlite3_finalize(mLettura);
    sqlite3_finalize(mVersione);
    mLettura = nullptr;
    mVersione = nullptr;
    mDb = nullptr;
    dimenticaTutte();
}

bool LettoreRighe::leggi(qint64 rowid, RigaLetta& r) const {
    sqlite3_reset(mLettura);
    sqlite3_bind_int64(mLettura, 1, rowid);
    const int rc = sqlite3_step(mLettura);
    r.rowid = rowid;
    r.presente = rc == SQLITE_ROW;
    // The statement is reset before throwing, so the next read can bind it again.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(mLettura);
        FallisciMotore(mDb, mPercorso, rc, mTabella);
    }
    for (int c = 0; c < MassimoColonneLette; ++c) {
        ValoreLetto& v = r.valori[static_cast<size_t>(c)];
        // A missing row, and the slots past the table's column count, read as SQLITE_NULL with no
        // bytes, so every slot of the array always describes a value.
        v.tipo = r.presente && c < mColonne ? sqlite3_column_type(mLettura, c) : SQLITE_NULL;
        v.byte.clear();
        v.intero = 0;
        v.reale = 0;
        if (v.tipo == SQLITE_INTEGER) {
            v.intero = sqlite3_column_int64(mLettura, c);
        } else if (v.tipo == SQLITE_FLOAT) {
            v.reale = sqlite3_column_double(mLettura, c);
        }
        if (v.tipo == SQLITE_BLOB) {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(mLettura, c));
            v.byte.assign(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(mLettura, c)));
        } else if (v.tipo != SQLITE_NULL) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(mLettura, c));
            v.byte.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(mLettura, c)));
        }
    }
    sqlite3_reset(mLettura);
    return r.presente;
}

const RigaLetta& LettoreRighe::conservata(qint64 rowid) const {
    // A step that fails gives -2. The first call always finds a change, because the known version
    // starts at -1.
    const int rc = sqlite3_step(mVersione);
    const qint64 versione = rc == SQLITE_ROW ? sqlite3_column_int64(mVersione, 0) : -2;
    sqlite3_reset(mVersione);
    if (versione != mVersioneNota) {
        dimenticaTutte();
        mVersioneNota = versione;
    }
    // An entry holding the rowid is returned and marked as most recently used. Otherwise the row
    // goes into an entry that is not valid or, when all 64 are valid, into the one used longest
    // ago.
    Voce* scelta = &mVoci[0];
    for (Voce& v : mVoci) {
        if (v.valida && v.riga.rowid == rowid) {
            v.uso = ++mUsi;
            return v.riga;
        }
        if (!v.valida || (scelta->valida && v.uso < scelta->uso)) {
            scelta = &v;
        }
    }
    // The entry stays invalid while it is read, so a read that throws leaves no half-filled row
    // marked valid.
    scelta->valida = false;
    leggi(rowid, scelta->riga);
    scelta->valida = true;
    scelta->uso = ++mUsi;
    return scelta->riga;
}

void LettoreRighe::dimentica(qint64 rowid) const {
    for (Voce& v : mVoci) {
        if (v.valida && v.riga.rowid == rowid) {
            v.valida = false;
        }
    }
}

void LettoreRighe::dimenticaTutte() const {
    for (Voce& v : mVoci) {
        v.valida = false;
    }
}
