#include "scambio/TabellaAccess.h"

#include <algorithm>

TabellaAccess::TabellaAccess(const QString& file, const QString& nome)
    : mFile(file), mRighe(mFile, nome) {}

bool TabellaAccess::prossima(QStringList& riga) {
    if (!mRighe.prossima(riga)) {
        return false;
    }
    ++mLette;
    return true;
}

double TabellaAccess::frazioneLetta() const {
    const qint64 righe = mRighe.numeroRighe();
    return righe > 0 ? std::min(1.0, double(mLette) / double(righe)) : 1.0;
}
