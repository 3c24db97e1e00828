#include "scambio/FoglioOds.h"

#include "scambio/Lettura.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
#include <zip.h>

namespace {

const QString Office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString Table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString Text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
constexpr char TipoMime[] = "application/vnd.oasis.opendocument.spreadsheet";

// A spreadsheet saves its empty tail as repeated cells and rows: beyond these, repeats are
// empty and left out.
constexpr int MassimoColonne = 256;
// A row with more text than this is no address.
constexpr qint64 MassimoRiga = qint64(4) << 20;

struct ChiudiZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};

[[noreturn]] void fallisciScrittura(const QString& file, const QString& perche) {
    Fallisci(
        CodiceErrore::Generico, QStringLiteral("Esportazione"),
        QStringLiteral("Impossibile scrivere il foglio di calcolo '%1': %2.").arg(file, perche));
}

void cella(QXmlStreamWriter& x, const QString& testo) {
    x.writeStartElement(Table, QStringLiteral("table-cell"));
    x.writeAttribute(Office, QStringLiteral("value-type"), QStringLiteral("string"));
    for (const QString& riga : testo.split(u'\n')) {
        x.writeTextElement(Text, QStringLiteral("p"), riga);
    }
    x.writeEndElement();
}

void rigaXml(QXmlStreamWriter& x, const QStringList& celle) {
    x.writeStartElement(Table, QStringLiteral("table-row"));
    for (const QString& c : celle) {
        cella(x, c);
    }
    x.writeEndElement();
}

QByteArray contenuto(const QStringList& intestazione, const QList<QStringList>& righe) {
    QByteArray xml;
    QBuffer b(&xml);
    b.open(QIODevice::WriteOnly);
    QXmlStreamWriter x(&b);
    x.writeStartDocument();
    x.writeNamespace(Office, QStringLiteral("office"));
    x.writeNamespace(Table, QStringLiteral("table"));
    x.writeNamespace(Text, QStringLiteral("text"));
    x.writeStartElement(Office, QStringLiteral("document-content"));
    x.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
    x.writeStartElement(Office, QStringLiteral("body"));
    x.writeStartElement(Office, QStringLiteral("spreadsheet"));
    x.writeStartElement(Table, QStringLiteral("table"));
    x.writeAttribute(Table, QStringLiteral("name"), QStringLiteral("Rubrica"));
    rigaXml(x, intestazione);
    for (const QStringList& r : righe) {
        rigaXml(x, r);
    }
    x.writeEndDocument();
    return xml;
}

const QByteArray Manifesto =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

} // namespace

void ScriviOds(const QString& file, const QStringList& intestazione,
               const QList<QStringList>& righe) {
    int errore = 0;
    // libzip writes a file of its own beside `file` and renames it at the end.
    std::unique_ptr<zip_t, ChiudiZip> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errore));
    if (!zip) {
        fallisciScrittura(file, QStringLiteral("il file non si può creare"));
    }
    const QByteArray xml = contenuto(intestazione, righe);
    auto aggiungi = [&](const char* nome, const QByteArray& dati, bool comprimi) {
        zip_source_t* fonte = zip_source_buffer(zip.get(), dati.constData(),
                                                static_cast<zip_uint64_t>(dati.size()), 0);
        const zip_int64_t indice =
            fonte ? zip_file_add(zip.get(), nome, fonte, ZIP_FL_ENC_UTF_8) : -1;
        if (indice < 0) {
            zip_source_free(fonte);
            fallisciScrittura(file, QString::fromUtf8(zip_strerror(zip.get())));
        }
        // The media type comes first and stored, as the format asks.
        zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(indice),
                                 comprimi ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    };
    const QByteArray mime(TipoMime);
    aggiungi("mimetype", mime, false);
    aggiungi("META-INF/manifest.xml", Manifesto, true);
    aggiungi("content.xml", xml, true);
    if (zip_close(zip.get()) != 0) {
        fallisciScrittura(file, QString::fromUtf8(zip_strerror(zip.get())));
    }
    zip.release();
}

RigheOds::RigheOds(const QString& file) : mFile(file) {
    int errore = 0;
    mZip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &errore);
    zip_stat_t stato;
    zip_stat_init(&stato);
    if (!mZip || zip_stat(mZip, "content.xml", 0, &stato) != 0 || !(stato.valid & ZIP_STAT_SIZE)) {
        if (mZip) {
            zip_discard(mZip);
        }
        IngressoNonValido(
            QStringLiteral("Il file '%1' non è un foglio di calcolo OpenDocument (.ods).")
                .arg(file));
    }
    mMisura = static_cast<qint64>(stato.size);
    try {
        mVoce = zip_fopen(mZip, "content.xml", 0);
        if (!mVoce) {
            IngressoNonValido(
                QStringLiteral("Il foglio di calcolo '%1' è danneggiato.").arg(mFile));
        }
        int ripetuta = 0;
        leggiRiga(mColonne, ripetuta);
        // The rows after it are written much as the header is.
        const qint64 fine = mXml.characterOffset();
        mStima = (mMisura - fine) / std::max<qint64>(1, fine - mInizioRigaXml);
    } catch (...) {
        chiudi();
        throw;
    }
}

RigheOds::~RigheOds() {
    chiudi();
}

void RigheOds::chiudi() {
    if (mVoce) {
        zip_fclose(mVoce);
        mVoce = nullptr;
    }
    zip_discard(mZip);
    mZip = nullptr;
}

double RigheOds::frazioneLetta() const {
    return mMisura > 0 ? std::min(1.0, double(mLetti) / double(mMisura)) : 1.0;
}

// The next piece of the unpacked sheet to the parser; false at its end.
bool RigheOds::nutri() {
    char pezzo[65536];
    const zip_int64_t letti = zip_fread(mVoce, pezzo, sizeof pezzo);
    if (letti < 0) {
        IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' è danneggiato.").arg(mFile));
    }
    if (letti == 0) {
        return false;
    }
    mLetti += letti;
    if (mLetti - mInizioRiga > MassimoRiga) {
        rigaTroppoLunga();
    }
    mXml.addData(QByteArray(pezzo, static_cast<qsizetype>(letti)));
    return true;
}

QXmlStreamReader::TokenType RigheOds::avanza() {
    for (;;) {
        const QXmlStreamReader::TokenType t = mXml.readNext();
        if (t != QXmlStreamReader::Invalid ||
            mXml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !nutri()) {
            return t;
        }
    }
}

void RigheOds::rigaTroppoLunga() const {
    IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' ha alla riga %2 più di %3 MB di "
                                     "testo: non è una rubrica.")
                          .arg(mFile)
                          .arg(mNumeroRiga + 1)
                          .arg(MassimoRiga >> 20));
}

// One cell's text as shown: its paragraphs on lines, text:s as blanks, text:tab as a tab.
QString RigheOds::testoCella() {
    QString testo;
    int paragrafi = 0;
    int profondita = 1;
    while (profondita > 0 && !mXml.atEnd()) {
        avanza();
        if (mXml.isStartElement()) {
            ++profondita;
            const bool text = mXml.namespaceUri() == Text;
            if (text && mXml.name() == QLatin1String("p")) {
                if (paragrafi++ > 0) {
                    testo += u'\n';
                }
            } else if (text && mXml.name() == QLatin1String("s")) {
                const int n = mXml.attributes().value(Text, QStringLiteral("c")).toInt();
                if (n > MassimoRiga) {
                    rigaTroppoLunga();
                }
                testo += QString(std::max(1, n), u' ');
            } else if (text && mXml.name() == QLatin1String("tab")) {
                testo += u'\t';
            } else if (text && mXml.name() == QLatin1String("line-break")) {
                testo += u'\n';
            }
        } else if (mXml.isEndElement()) {
            --profondita;
        } else if (mXml.isCharacters()) {
            testo += mXml.text();
        }
        if (testo.size() > MassimoRiga) {
            rigaTroppoLunga();
        }
    }
    return testo;
}

// The next row of the first table as written, trailing empty cells left out, and how many
// times the file says it comes; false after the table's last row.
bool RigheOds::leggiRiga(QStringList& riga, int& ripetuta) {
    riga.clear();
    while (!mFineTabella && !mXml.atEnd()) {
        mInizioRiga = mLetti;
        avanza();
        if (mXml.isEndElement() && mXml.namespaceUri() == Table &&
            mXml.name() == QLatin1String("table")) {
            mFineTabella = true; // the first table only
            break;
        }
        if (!mXml.isStartElement() || mXml.namespaceUri() != Table ||
            mXml.name() != QLatin1String("table-row")) {
            continue;
        }
        mInizioRigaXml = mXml.characterOffset();
        ripetuta = std::max(
            1, mXml.attributes().value(Table, QStringLiteral("number-rows-repeated")).toInt());
        qint64 caratteri = 0;
        while (!mXml.atEnd()) {
            avanza();
            if (mXml.isEndElement() && mXml.name() == QLatin1String("table-row")) {
                break;
            }
            if (!mXml.isStartElement()) {
                continue;
            }
            const bool cella = mXml.name() == QLatin1String("table-cell") ||
                               mXml.name() == QLatin1String("covered-table-cell");
            if (!cella) {
                continue;
            }
            const int ripetute = std::max(
                1,
                mXml.attributes().value(Table, QStringLiteral("number-columns-repeated")).toInt());
            const QString testo = testoCella();
            for (int i = 0; i < ripetute && riga.size() < MassimoColonne; ++i) {
                caratteri += testo.size();
                if (caratteri > MassimoRiga) {
                    rigaTroppoLunga();
                }
                riga << testo;
            }
        }
        mNumeroRiga += ripetuta;
        while (!riga.isEmpty() && riga.last().isEmpty()) {
            riga.removeLast();
        }
        return true;
    }
    if (mXml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' è danneggiato: il suo "
                                         "contenuto finisce a metà.")
                              .arg(mFile));
    }
    if (mXml.hasError()) {
        IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' è danneggiato: il suo "
                                         "contenuto non è XML valido alla riga %2.")
                              .arg(mFile)
                              .arg(mXml.lineNumber()));
    }
    return false;
}

bool RigheOds::prossima(QStringList& riga) {
    if (mRipetizioni > 0) {
        --mRipetizioni;
        ++mNumeroDato;
        riga = mRipetuta;
        return true;
    }
    int ripetuta = 1;
    while (leggiRiga(riga, ripetuta)) {
        if (!riga.isEmpty()) {
            mNumeroDato = mNumeroRiga - ripetuta + 1;
            // A spreadsheet repeats empty rows by the million; a full one, as many times as it
            // says, up to a thousand.
            mRipetizioni = std::min(ripetuta, 1000) - 1;
            if (mRipetizioni > 0) {
                mRipetuta = riga;
            }
            return true;
        }
    }
    return false;
}
