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

// One cell's text as shown: its paragraphs on lines, text:s as blanks, text:tab as a tab.
QString testoCella(QXmlStreamReader& x) {
    QString testo;
    int paragrafi = 0;
    int profondita = 1;
    while (profondita > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            ++profondita;
            if (x.namespaceUri() == Text && x.name() == QLatin1String("p")) {
                if (paragrafi++ > 0) {
                    testo += u'\n';
                }
            } else if (x.namespaceUri() == Text && x.name() == QLatin1String("s")) {
                const int n = x.attributes().value(Text, QStringLiteral("c")).toInt();
                testo += QString(std::max(1, n), u' ');
            } else if (x.namespaceUri() == Text && x.name() == QLatin1String("tab")) {
                testo += u'\t';
            } else if (x.namespaceUri() == Text && x.name() == QLatin1String("line-break")) {
                testo += u'\n';
            }
        } else if (x.isEndElement()) {
            --profondita;
        } else if (x.isCharacters()) {
            testo += x.text();
        }
    }
    return testo;
}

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

FoglioLetto LeggiOds(const QString& file) {
    int errore = 0;
    std::unique_ptr<zip_t, ChiudiZip> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &errore));
    zip_file_t* voce = zip ? zip_fopen(zip.get(), "content.xml", 0) : nullptr;
    if (!voce) {
        IngressoNonValido(
            QStringLiteral("Il file '%1' non è un foglio di calcolo OpenDocument (.ods).")
                .arg(file));
    }
    QByteArray xml;
    char pezzo[65536];
    zip_int64_t letti = 0;
    while ((letti = zip_fread(voce, pezzo, sizeof pezzo)) > 0) {
        xml.append(pezzo, static_cast<qsizetype>(letti));
    }
    zip_fclose(voce);
    if (letti < 0) {
        IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' è danneggiato.").arg(file));
    }
    FoglioLetto foglio;
    QXmlStreamReader x(xml);
    bool primaRiga = true;
    int tabelle = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.namespaceUri() == Table && x.name() == QLatin1String("table")) {
            if (tabelle++ > 0) {
                break; // the first table only
            }
        }
        if (!x.isStartElement() || x.namespaceUri() != Table ||
            x.name() != QLatin1String("table-row")) {
            continue;
        }
        const int righeRipetute = std::max(
            1, x.attributes().value(Table, QStringLiteral("number-rows-repeated")).toInt());
        QStringList riga;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("table-row")) {
                break;
            }
            if (!x.isStartElement()) {
                continue;
            }
            const bool cella = x.name() == QLatin1String("table-cell") ||
                               x.name() == QLatin1String("covered-table-cell");
            if (!cella) {
                continue;
            }
            const int ripetute = std::max(
                1, x.attributes().value(Table, QStringLiteral("number-columns-repeated")).toInt());
            const QString testo = testoCella(x);
            for (int i = 0; i < ripetute && riga.size() < MassimoColonne; ++i) {
                riga << testo;
            }
        }
        while (!riga.isEmpty() && riga.last().isEmpty()) {
            riga.removeLast();
        }
        if (primaRiga) {
            foglio.colonne = riga;
            primaRiga = false;
        } else if (!riga.isEmpty()) {
            for (int i = 0; i < righeRipetute && i < 1000; ++i) {
                foglio.righe << riga;
            }
        }
    }
    if (x.hasError()) {
        IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' è danneggiato: %2.")
                              .arg(file, x.errorString()));
    }
    return foglio;
}
