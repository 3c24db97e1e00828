// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/RigheViste.h"

#include "store/ArchivioScambio.h"

#include <algorithm>

RigheViste::RigheViste(ArchivioScambio& archivio, size_t stima, size_t inMemoria)
    : mArchivio(archivio), mInMemoria(inMemoria) {
    // Rows past inMemoria go to the archive, so the table is never sized for more than inMemoria
    // rows.
    stima = std::min(stima, inMemoria);
    mRighe.reserve(stima);
    mPosti.resize(capienza(stima));
}

// Places for at most three rows in four: a search rarely goes past the cache line it starts in.
size_t RigheViste::capienza(size_t righe) {
    size_t n = 64;
    // The size stays a power of two so a mask picks the slot; for 100 rows, 128 gives 384 < 404,
    // so 256 is taken.
    while (n * 3 < (righe + 1) * 4) {
        n *= 2;
    }
    return n;
}

bool RigheViste::vista(size_t h, const Uguale& uguale) const {
    const auto impronta = static_cast<quint32>(h >> 32);
    const size_t maschera = mPosti.size() - 1;
    // Probing ends at the first free slot, as rows are never removed; the high 32 bits spare most
    // calls to uguale.
    for (size_t i = h & maschera; mPosti[i].numero != 0; i = (i + 1) & maschera) {
        if (mPosti[i].impronta == impronta && uguale(mRighe[mPosti[i].numero - 1].id)) {
            return true;
        }
    }
    // A row can be in the archive only once memory has filled.
    return mRighe.size() >= mInMemoria && mArchivio.cercaRigaVista(static_cast<quint64>(h), uguale);
}

void RigheViste::aggiungi(size_t h, qint64 id) {
    if (mRighe.size() >= mInMemoria) {
        mArchivio.ricordaRigaVista(static_cast<quint64>(h), id);
        return;
    }
    if (mPosti.size() * 3 < (mRighe.size() + 1) * 4) {
        // Doubling changes the mask, so every row is placed again.
        mPosti.assign(mPosti.size() * 2, Posto{});
        for (size_t k = 0; k < mRighe.size(); ++k) {
            metti(mRighe[k].hash, k);
        }
    }
    mRighe.push_back({h, id});
    metti(h, mRighe.size() - 1);
}

void RigheViste::metti(size_t h, size_t k) {
    const size_t maschera = mPosti.size() - 1;
    size_t i = h & maschera;
    // A free slot always exists: the table is at most three quarters full.
    while (mPosti[i].numero != 0) {
        i = (i + 1) & maschera;
    }
    mPosti[i] = {static_cast<quint32>(h >> 32), static_cast<quint32>(k + 1)};
}
