#include "scambio/LettoreTabella.h"

namespace {

// The table as a CSV in UTF-8, every field quoted, so the CSV reader places its columns.
QByteArray comeCsv(const QStringList& colonne, const QList<QStringList>& righeTabella) {
    auto campo = [](const QString& t) {
        QString q = t;
        return QLatin1Char('"') + q.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    };
    QStringList righe;
    QStringList intestazione;
    for (const QString& c : colonne) {
        intestazione << campo(c);
    }
    righe << intestazione.join(u';');
    for (const QStringList& r : righeTabella) {
        QStringList campi;
        for (const QString& v : r) {
            campi << campo(v);
        }
        righe << campi.join(u';');
    }
    return righe.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace

LettoreTabella::LettoreTabella(const QStringList& colonne, const QList<QStringList>& righe)
    : mTesto(comeCsv(colonne, righe)), mCsv(std::make_unique<LettoreCsv>(mTesto)),
      mRighe(static_cast<int>(righe.size())) {}

bool LettoreTabella::prossimo(RecordLetto& record) {
    if (!mCsv->prossimo(record)) {
        return false;
    }
    // The report names the table's rows, not the lines of the CSV made of them.
    record.posizione = ++mLette;
    return true;
}
