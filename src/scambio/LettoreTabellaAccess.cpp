#include "scambio/LettoreTabellaAccess.h"

namespace {

// The table as a CSV in UTF-8, every field quoted, so the CSV reader places its columns.
QByteArray comeCsv(const FileAccess::Tabella& tabella) {
    auto campo = [](const QString& t) {
        QString q = t;
        return QLatin1Char('"') + q.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    };
    QStringList righe;
    QStringList intestazione;
    for (const QString& c : tabella.colonne) {
        intestazione << campo(c);
    }
    righe << intestazione.join(u';');
    for (const QStringList& r : tabella.righe) {
        QStringList campi;
        for (const QString& v : r) {
            campi << campo(v);
        }
        righe << campi.join(u';');
    }
    return righe.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace

LettoreTabellaAccess::LettoreTabellaAccess(const FileAccess::Tabella& tabella)
    : mCsv(std::make_unique<LettoreCsv>(comeCsv(tabella))),
      mRighe(static_cast<int>(tabella.righe.size())) {}

bool LettoreTabellaAccess::prossimo(RecordLetto& record) {
    if (!mCsv->prossimo(record)) {
        return false;
    }
    // The report names the table's rows, not the lines of the CSV made of them.
    record.posizione = ++mLette;
    return true;
}
